/*
 * Keeps one rendered label and one pressed flag, and asks the window for a frame when either
 * changes. SetText and SetFontSize may rebuild the label, which also sets the bounds; the mouse
 * handlers move the flag, and draw picks the tint from it.
 */
#include "src/core/toolkit/text_link_button.h"

#include "src/core/render/ft_font.h"
#include "src/core/render/window.h"
#include "src/core/toolkit/text_bitmaps.h"

namespace lumetra {

TextLinkButton::TextLinkButton() = default;

TextLinkButton::~TextLinkButton() = default;

void TextLinkButton::RenderLabel() {
  // White, so the tint alone gives the colour.
  label_bitmap =
      RenderTextBitmap(text, FtFont::Get(FtFont::kUiFace, font_size, 0), Color{1, 1, 1, 1});
  if (label_bitmap)
    SetBounds(LmRect{0, 0, label_bitmap->width(), label_bitmap->height()});
}

void TextLinkButton::Redraw() {
  if (window)
    window->redraw_needed = true;
}

void TextLinkButton::SetText(const std::u16string& new_text) {
  // The bitmap test lets an unchanged text through again when no label exists yet or the last
  // rendering gave none.
  if (new_text == text && label_bitmap)
    return;
  text = new_text;
  RenderLabel();
  Redraw();
}

void TextLinkButton::SetFontSize(int size) {
  if (size == font_size)
    return;
  font_size = size;
  label_bitmap.reset();
  if (!text.empty())
    RenderLabel();
  Redraw();
}

void TextLinkButton::getSize(float* width, float* height) {
  *width = label_bitmap ? label_bitmap->width() : 0;
  *height = label_bitmap ? label_bitmap->height() : 0;
}

void TextLinkButton::draw(Window* target) {
  target->SetColor(pressed ? pressed_color : link_color);
  DrawBitmapAt(target, label_bitmap.get(), 0, 0);
}

void TextLinkButton::SetPressed(bool on) {
  if (pressed == on)
    return;
  pressed = on;
  Redraw();
}

bool TextLinkButton::mouseDown(const InputEvent& /*event*/) {
  SetPressed(true);
  return true;
}

void TextLinkButton::mouseDragged(const InputEvent& /*event*/) {
  // Dragging off the link clears the press and dragging back sets it again, so the last drag
  // decides whether mouseUp runs the action.
  SetPressed(window && window->hovered_layer == this);
}

void TextLinkButton::mouseUp(const InputEvent& /*event*/) {
  if (!pressed)
    return;
  // Released first: the action may close the panel that owns the link.
  pressed = false;
  Redraw();
  // Runs a local copy, so the callable outlives the link if the action destroys it; an empty
  // action is skipped.
  if (std::function<void()> action = click_action)
    action();
}

void TextLinkButton::mouseEntered() {
  if (window)
    window->SetCursor(kCursorHand);
}

void TextLinkButton::mouseExited() {
  if (window)
    window->SetCursor(kCursorArrow);
}

}  // namespace lumetra
