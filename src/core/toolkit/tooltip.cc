/*
 * Splits its work over the frame: layout measures the text and discards the old bitmap, the next
 * draw renders it and fetches the capsule, and update turns a running fade into opacity. Text set
 * with SetText therefore shows only after another layout.
 */
#include "src/core/toolkit/tooltip.h"

#include <cmath>

#include "src/core/render/bitmap_image.h"
#include "src/core/render/frame_clock.h"
#include "src/core/render/ft_font.h"
#include "src/core/render/window.h"
#include "src/core/toolkit/uiparts/ui_parts.h"

namespace lumetra {

Tooltip::Tooltip() : font(FtFont::Get(FtFont::kUiFace, kFontSize, 0)) {}

Tooltip::~Tooltip() = default;

Layer* Tooltip::hitTest(float /*x*/, float /*y*/, const Matrix4& /*parent*/) {
  return nullptr;
}

void Tooltip::update(Window* target) {
  if (!fade.IsRunning())
    return;
  opacity = fade.Value();
  target->redraw_needed = true;
}

void Tooltip::layout() {
  if (text.empty())
    return;
  const TextSize size = font->MeasureText(LmRect{0, 0, kMeasureLimit, kMeasureLimit}, 0, text);
  textWidth = size.width;
  textHeight = size.height;
  SetBounds(LmRect{0, 0, textWidth, textHeight});
  background = ThreePartImage();
  textBitmap.reset();
  if (window)
    window->redraw_needed = true;
}

void Tooltip::draw(Window* target) {
  // Made on the first draw after a layout; without the atlas the text is
  // still drawn once, not every frame.
  if (!textBitmap && textWidth >= Bitmap::kMinDrawnSize && textHeight >= Bitmap::kMinDrawnSize) {
    background = ThreePartImage(UIParts::Instance().GetPart("tt.back"), kBackgroundCap, false);
    textBitmap = Bitmap::CreateBlank(textWidth, textHeight, Bitmap::kTextureOption);
    const Color white{1, 1, 1, 1};
    font->DrawString(text, textBitmap.get(), LmRect{0, 0, textWidth, textHeight}, &white,
                     kTextEllipsis);
  }
  if (!textBitmap)
    return;
  const float h = background.min_height;
  // Centres the capsule on the text and rounds down to a whole pixel: with a text height of 13 and
  // h of 24, 2 - 5.5 = -3.5 becomes -4.
  const float y0 = std::floor(kTextTop - (h - textHeight) / 2);
  // The extra width evens the margins: a text 50 wide spans 3 to 53 and the capsule -9 to 65, 12
  // on each side.
  target->DrawThreePartImage(background, -kBackgroundLeft, y0, bounds.width + kBackgroundExtra, h);
  target->DrawImage(Quad::FromRect(kTextLeft, kTextTop, textWidth, textHeight), textBitmap.get());
}

void Tooltip::Show(bool animate) {
  if (animate) {
    // Zeroed here so that a draw before the next update cannot flash at the old opacity.
    opacity = 0;
    fade.from = 0;
    fade.to = 1;
    fade.startTime = GetFrameClock();
    fade.duration = kFadeSeconds;
  } else {
    opacity = 1;
  }
  hidden = false;
}

}  // namespace lumetra
