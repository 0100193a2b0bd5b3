/*
 * Draws a cached label bitmap over the image button's background. The setters store their value
 * and call UpdateLabel, which renders the bitmap again and resizes the button, so the size follows
 * each change of text or font. Setting |batching| around several setters holds that work back
 * until UpdateLabel is called afterwards.
 */
#include "src/core/toolkit/text_button.h"

#include "src/core/render/ft_font.h"
#include "src/core/render/window.h"
#include "src/core/toolkit/text_bitmaps.h"
#include "src/core/toolkit/uiparts/ui_parts.h"

namespace lumetra {

TextButton::TextButton() {
  const UIParts& parts = UIParts::Instance();
  SetBackgroundImages(ThreePartImage(parts.GetPart("button.up"), kBackgroundCap, false),
                      ThreePartImage(parts.GetPart("button.down"), kBackgroundCap, false));
}

TextButton::~TextButton() = default;

void TextButton::SetLabel(const std::u16string& text) {
  label = text;
  UpdateLabel();
}

void TextButton::SetFontSize(int size) {
  font_size = size;
  UpdateLabel();
}

void TextButton::SetLabelColor(const Color& color) {
  label_color = color;
  UpdateLabel();
}

void TextButton::SetDisabledLabelColor(const Color& color) {
  disabled_label_color = color;
  UpdateLabel();
}

void TextButton::UpdateLabel() {
  if (batching || label.empty())
    return;
  label_bitmap = RenderTextBitmap(label, FtFont::Get(FtFont::kUiFace, font_size, 0), label_color);
  const float width = label_bitmap ? label_bitmap->width() : 0;
  // A label 40 wide gives a button of 58, leaving 9 on either side. A label that rendered to
  // nothing leaves just the padding.
  SetBounds(LmRect{0, 0, width + kLabelPadding, normal_background().min_height});
  if (window)
    window->redraw_needed = true;
}

void TextButton::ClearImages() {
  Button::ClearImages();
  batching = true;
  label.clear();
  label_color = Color{1, 1, 1, 1};
  disabled_label_color = Color{0.6f, 0.6f, 0.6f, 1};
  font_size = kDefaultFontSize;
  batching = false;
  UpdateLabel();
}

void TextButton::draw(Window* target) {
  // The base class paints the background first, since the label has to lie on top of it.
  Button::draw(target);
  target->SetColor(enabled ? label_color : disabled_label_color);
  const float shift = pressed ? 1 : 0;
  DrawBitmapAt(target, label_bitmap.get(), kLabelLeft + shift, kLabelTop + shift);
}

}  // namespace lumetra
