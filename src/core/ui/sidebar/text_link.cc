/*
 * Renders the text twice with one font, once per colour, and gives both bitmaps to a button as its
 * images. The caller owns the result but sees only its Layer2D base, so the click action is passed
 * in here.
 */
#include "src/core/ui/sidebar/text_link.h"

#include "src/core/ui/sidebar/button.h"
#include "src/core/ui/sidebar/panel_text.h"
#include "src/core/ui/sidebar/text_bitmaps.h"

namespace lumetra {

std::unique_ptr<Layer2D> MakeTextLink(const std::u16string& text, int font_size,
                                      const Color& link_color, const Color& pressed_color,
                                      std::function<void()> action) {
  FtFont* font = UiFont(font_size);
  auto link = std::make_unique<Button>();
  link->SetImages(
      BitmapImage(RenderTextBitmap(text, font, link_color)),
      BitmapImage(RenderTextBitmap(text, font, pressed_color)));
  link->click_action = std::move(action);
  return link;
}

}  // namespace lumetra
