/*
 * Keeps a row of extra buttons, placed left to right, and publishes the bar's two heights as
 * system properties. GetButton and RemoveAllButtons change the row and ask for a new layout pass,
 * in which layout computes the positions afresh.
 */
#include "src/core/ui/lower_nav_layer.h"

#include <cmath>

#include "src/core/app/localization_manager.h"
#include "src/core/app/shared_service_mgr.h"
#include "src/core/app/string_utils.h"

namespace lumetra {

LowerNavLayer::LowerNavLayer(UIController* controller) : owner(controller) {
  bounds = LmRect{0, 0, 0, kWallHeight};
  badgeTile.set_tooltip(GetLocalizedString("tooltip.contact-orvella"));
  badgeTile.SetBounds(LmRect{0, 0, kBadgeWidth, kFullScreenHeight});
  if (InMemoryPropertyGroup* sys = SharedServiceMgr::Instance().systemProperties.get()) {
    sys->Set(u"sys.fullscreen-lower-toolbar-height", FloatToWideString(kFullScreenHeight),
             PropertyGroup::kChangeProgram);
    sys->Set(u"sys.wall-lower-toolbar-height", FloatToWideString(kWallHeight),
             PropertyGroup::kChangeProgram);
  }
}

LowerNavLayer::~LowerNavLayer() = default;

Button* LowerNavLayer::GetButton(int32_t index) {
  const int32_t count = static_cast<int32_t>(extraButtons.size());
  if (index < 0 || index > count)
    return nullptr;
  // With two buttons, index 2 appends a third, while 3 gives null. The vector owns the button
  // through a pointer, so addresses handed out earlier stay valid as it grows.
  if (index == count) {
    extraButtons.push_back(std::make_unique<Button>());
    AddChild(extraButtons.back().get());
    SetNeedsLayout();
  }
  return extraButtons[static_cast<size_t>(index)].get();
}

void LowerNavLayer::RemoveAllButtons() {
  // Each button leaves the bar as it is destroyed.
  extraButtons.clear();
  SetNeedsLayout();
}

void LowerNavLayer::layout() {
  // Centres on whole pixels: height 43 gives a middle of 22, and a button 20 high then sits at 12.
  const float m = std::floor((bounds.height + 1) * 0.5f);
  float x = 0;
  for (const std::unique_ptr<Button>& button : extraButtons) {
    button->position_x = x;
    button->position_y = std::floor(m - button->bounds.height * 0.5f + 0.5f);
    x += button->bounds.width;
  }
}

}  // namespace lumetra
