/*
 * Puts a text layer, plain or password, inside a stretched background and paints the focus border
 * and the hint around it. Keyboard focus and the typed text live in the inner layer, so draw asks
 * that layer for both. The hint is a bitmap made by SetHint and placed at the inner layer's frame.
 */
#include "src/core/toolkit/text_entry_box.h"

#include "src/core/render/ft_font.h"
#include "src/core/render/window.h"
#include "src/core/toolkit/password_text_layer.h"
#include "src/core/toolkit/text_bitmaps.h"
#include "src/core/toolkit/uiparts/ui_parts.h"

namespace lumetra {

namespace {

constexpr float kTiny = 1.1920929e-7f;
const Color kHintColor{0.45f, 0.45f, 0.45f, 1};

}  // namespace

TextEntryBox::TextEntryBox(const std::u16string& hint_text, bool password)
    : background(UIParts::Instance().GetPart("login.textfield.bg"), kBackgroundCap, false),
      focus_border(UIParts::Instance().GetPart("focus.border"), kFocusBorderInset,
                   kFocusBorderInset, kFocusBorderInset, kFocusBorderInset) {
  if (password)
    text_layer = std::make_unique<PasswordTextLayer>();
  else
    text_layer = std::make_unique<TextLayer>();
  text_layer->SetEditable();
  SetHint(hint_text);
  AddChild(text_layer.get());
}

TextEntryBox::~TextEntryBox() = default;

void TextEntryBox::SetHint(const std::u16string& hint_text) {
  if (hint_text.empty())
    return;
  hint = hint_text;
  // The bitmap keeps the width of this moment; layout does not render it again.
  const int width = bounds.width > 0 ? static_cast<int>(bounds.width) : kDefaultHintWidth;
  hint_bitmap = RenderWrappedTextBitmap(hint, FtFont::Get(FtFont::kUiFace, kHintFontSize, 0),
                                        width, kHintColor, 0);
}

void TextEntryBox::getSize(float* width, float* height) {
  *width = 0;
  *height = background.min_height;
}

void TextEntryBox::layout() {
  if (bounds.width < kTiny || bounds.height < kTiny)
    return;
  // A box of 200 by 25 gives the text 188 by 13.
  text_layer->SetFrame(bounds.x + kTextInset, bounds.y + kTextInset,
                       bounds.width - 2 * kTextInset, bounds.height - 2 * kTextInset);
}

void TextEntryBox::draw(Window* target) {
  const LmRect& r = bounds;
  // The border is drawn before the background, which then covers the part inside the box. A box of
  // 200 by 25 gets a border of 210 by 35.
  if (target->focused_layer == text_layer.get()) {
    const float o = kFocusBorderOutset;
    target->DrawNinePartImage(focus_border, r.x - o, r.y - o, r.width + 2 * o, r.height + 2 * o);
  }
  target->DrawThreePartImage(background, r.x, r.y, r.width, r.height);
  if (hint_bitmap && text_layer->GetText().empty()) {
    const LmRect text = text_layer->GetFrame();
    DrawBitmapAt(target, hint_bitmap.get(), text.x, text.y);
  }
}

}  // namespace lumetra
