#pragma once

// One thumbnail of the detail view's thumbstrip. Not a layer: the strip
// places, draws and hit-tests its cells itself. A cell asks for its
// thumbnail only when it is first drawn, shows a dark placeholder until the
// picture arrives, then fades it in and grows it to the picture's shape
// inside its slot.
//
// Threading: the application thread only.

#include <cstdint>

#include "src/core/app/lm_rect.h"
#include "src/core/app/signals.h"
#include "src/core/feeds/content_item.h"
#include "src/core/render/image_loader.h"
#include "src/core/toolkit/animated_float.h"
#include "src/core/toolkit/animated_point.h"

namespace lumetra {

class UIController;
class Window;

class ThumbstripCell : public has_slots {
 public:
  static constexpr float kSizeSeconds = 0.5f;
  static constexpr float kFadeSeconds = 0.5f;
  // The placeholder's share of the slot.
  static constexpr float kPlaceholderShare = 0.8f;

  ThumbstripCell(UIController* controller, ContentItemPtr item);
  ~ThumbstripCell() override;
  ThumbstripCell(const ThumbstripCell&) = delete;
  ThumbstripCell& operator=(const ThumbstripCell&) = delete;

  void SetSize(float width, float height);
  void Draw(Window* window);
  void thumbnailLoaded(ImageLoaderBase* loader);
  // The drawn rectangle now: the drawn size centred on the slot centre.
  LmRect DrawnRect();

  UIController* const controller;
  const ContentItemPtr item;
  float centre_x = 0;
  float centre_y = 0;
  float slot_width = 0;
  float slot_height = 0;
  AnimatedFloat fade;
  AnimatedPoint drawnSize;
  ImageLoader loader;
  int32_t slot_number = 0;

 private:
  // The bitmap's size scaled into the slot.
  void FittedSize(float& width, float& height) const;
};

}  // namespace lumetra
