/*
 * Turns presses and drags into a displaced nub and a moving scroll target on the wall. The buttons
 * and the nub's handlers set an offset from nubRest; Nub::update then turns that offset into a
 * scroll step on every update, so the wall keeps moving while the nub is held away from rest. A
 * far press on a button also moves the wall directly. layout() has to run first, because it finds
 * the wall and computes nubRest. Presses, drags and releases share one spring, nub.motion, which
 * update() copies into the nub's position.
 */
#include "src/core/views/wall_scroller.h"

#include <algorithm>
#include <cmath>

#include "src/core/app/localization_manager.h"
#include "src/core/render/bitmap_image.h"
#include "src/core/render/ft_font.h"
#include "src/core/render/window.h"
#include "src/core/service/stats_log.h"
#include "src/core/toolkit/uiparts/ui_parts.h"
#include "src/core/views/feed_controller.h"
#include "src/core/views/ui_controller.h"
#include "src/core/views/wall_layer.h"

namespace lumetra {

namespace {

// Below this the wall's viscosity holds it still, as it holds the wheel.
constexpr float kStillViscosity = 1.0f / (1 << 23);

float ClampNubOffset(float offset) {
  return std::clamp(offset, -WallScroller::kMaxNubOffset, WallScroller::kMaxNubOffset);
}

void LogScrollerEvent(UIController* controller, int32_t type) {
  if (StatsLog* log = controller ? controller->GetStatsLog() : nullptr)
    log->LogBackgroundEvent(type);
}

}  // namespace

WallScroller::ScrollButton::ScrollButton(WallScroller* owner, bool left)
    : scroller(owner), isLeft(left) {
  const UIParts& parts = UIParts::Instance();
  normalImage = parts.GetPart("ln.scroll.left");
  pressedImage = parts.GetPart("ln.scroll.left.dn");
  if (!left) {
    normalImage = MirroredImage(normalImage);
    pressedImage = MirroredImage(pressedImage);
  }
  SetImage(normalImage);
}

bool WallScroller::ScrollButton::mouseDown(const InputEvent& event) {
  const float s = isLeft ? -1.f : 1.f;
  float x = ConvertFromWindow(event.x, event.y).x;
  // From the seam between the two buttons, on either side.
  if (isLeft)
    x = bounds.width - x;
  // The distance from the nub's edge plus 10 pixels, rounded to a whole pixel. With a nub 20 wide,
  // a press 30 from the seam gives floor(30 - 10 + 10.5) = 30 and pulls the nub that far; a press
  // 60 away gives 60, which is past the limit of 56, and pages.
  const float c = std::floor(x - scroller->nubRest.width * 0.5f + 10.5f);
  if (c > kMaxNubOffset) {
    pressed = true;
    SetImage(pressedImage);
    scroller->ScrollWall(s * kPageUnits);
    // At 12 pixels the nub is outside the dead zone of 3, so Nub::update goes on scrolling after
    // the page step for as long as the button is held.
    scroller->MoveNub(s * kPageNudge, true);
  } else {
    // The nub jumps toward the press; its own update scrolls the wall.
    scroller->MoveNub(c * s, true);
  }
  return true;
}

void WallScroller::ScrollButton::mouseUp(const InputEvent& /*event*/) {
  SetImage(normalImage);
  // Both kinds of press leave the nub displaced, so the release sends it back in either case.
  scroller->MoveNub(0, true);
  pressed = false;
  LogScrollerEvent(scroller->controller,
                   UserActivityLog_BackgroundEvent_BackgroundEventType_kBackgroundClickDotsScrollbar);
}

void WallScroller::Nub::update(Window* /*window*/) {
  const float d = position_x - scroller->nubRest.x;
  if (std::fabs(d) <= kDeadZone)
    return;
  WallLayer* wall = scroller->wall;
  // The negated comparison also turns away a NaN viscosity, and it keeps the division below from
  // seeing zero.
  if (!wall || !(wall->viscosity >= kStillViscosity))
    return;
  // Rounds to whole units: at viscosity 1 an offset of 10 gives floor(22.5) = 22 units per update,
  // at viscosity 2 it gives 11. A negative offset scrolls the other way.
  scroller->ScrollWall(std::floor(d * kUnitsPerPixel / wall->viscosity + 0.5f));
}

void WallScroller::Nub::mouseDragged(const InputEvent& event) {
  const float ppu = window ? window->pixels_per_unit : 1;
  // The drag is scaled to pixels before it is clamped: a drag_dx of 40 at 2 pixels per unit is 80,
  // held to 56.
  const float offset = ClampNubOffset(std::floor(event.drag_dx * ppu + 0.5f));
  const PlanePoint at{scroller->nubRest.x + offset, scroller->nubRest.y};
  // Held under the pointer: a spring still running from an earlier release
  // would pull it away again.
  motion.RestAt(at);
  position_x = at.x;
  position_y = at.y;
  if (window)
    window->redraw_needed = true;
}

void WallScroller::Nub::mouseUp(const InputEvent& /*event*/) {
  scroller->MoveNub(0, true);
  LogScrollerEvent(scroller->controller,
                   UserActivityLog_BackgroundEvent_BackgroundEventType_kBackgroundDragDotsScrollbar);
}

WallScroller::WallScroller(UIController* owner)
    : controller(owner), leftButton(this, true), rightButton(this, false), nub(this) {
  nub.SetImage(UIParts::Instance().GetPart("ln.scroll.nub"));
  leftButton.set_tooltip(GetLocalizedString("tooltip.scroll-left"));
  rightButton.set_tooltip(GetLocalizedString("tooltip.scroll-right"));
  nub.set_tooltip(GetLocalizedString("tooltip.scroll-nub"));
  AddChild(&leftButton);
  AddChild(&rightButton);
  AddChild(&nub);
  // The right button shows the left one's images mirrored, so the seam falls in the middle of
  // these bounds, where layout() centres the nub.
  SetBounds(LmRect{leftButton.bounds.x, leftButton.bounds.y,
                   leftButton.bounds.width + rightButton.bounds.width, leftButton.bounds.height});
  SetNeedsLayout();
}

WallScroller::~WallScroller() = default;

void WallScroller::update(Window* target) {
  // With the spring at rest there is nothing to copy: mouseDragged and an unanimated MoveNub write
  // the position themselves.
  if (!nub.motion.IsRunning())
    return;
  const PlanePoint at = nub.motion.GetValue();
  nub.position_x = at.x;
  nub.position_y = at.y;
  target->redraw_needed = true;
}

void WallScroller::layout() {
  // Tried again on each layout until the wall is found, then kept. Until then ScrollWall and
  // Nub::update return without effect.
  if (!wall && controller)
    wall = controller->GetWallLayer();
  const LmRect left = leftButton.GetFrame();
  rightButton.position_x = left.x + left.width;
  rightButton.position_y = 0;
  const float w = nub.bounds.width, h = nub.bounds.height;
  nubRest = RoundRectToPixels(LmRect{(bounds.width - w) * 0.5f + bounds.x,
                                     (bounds.height - h) * 0.5f + bounds.y, w, h});
  nubRest.y -= 1;
  nub.position_x = nubRest.x + nub.anchor_x * nubRest.width;
  nub.position_y = nubRest.y + nub.anchor_y * nubRest.height;
  nub.SetBounds(LmRect{nub.bounds.x, nub.bounds.y, nubRest.width, nubRest.height});
  // Ends a spring that is still running; otherwise update() would carry the nub on to a target
  // computed from the old nubRest.
  nub.motion.RestAt(PlanePoint{nub.position_x, nub.position_y});
}

void WallScroller::MoveNub(float offset, bool animate) {
  const PlanePoint target{nubRest.x + ClampNubOffset(offset), nubRest.y};
  if (animate) {
    // Starts the spring from where the nub is now, so a press or release in mid-flight continues
    // from there without a jump.
    nub.motion.RestAt(PlanePoint{nub.position_x, nub.position_y});
    nub.motion.AnimateTo(target, kSpringSeconds);
  } else {
    nub.motion.RestAt(target);
    nub.position_x = target.x;
    nub.position_y = target.y;
  }
  if (window)
    window->redraw_needed = true;
}

void WallScroller::ScrollWall(float units) {
  if (!wall)
    return;
  if (FeedController* feeds = controller ? controller->GetFeedController() : nullptr)
    feeds->DeselectAll();
  // Adds to the target and not to the wall's current place, so steps that follow each other
  // quickly add up.
  wall->targetScrollX = wall->ClampScroll(wall->targetScrollX + units, true);
}

}  // namespace lumetra
