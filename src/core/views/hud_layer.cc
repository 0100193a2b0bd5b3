/*
 * Places the bars, side menu and panels over the window and slides the bars in and out.
 * SetToolbarsHidden sets the wanted state and starts an animation; update samples it into
 * visibility each frame, and PositionToolbars turns that one value into positions and opacities.
 * Pointer activity brings the bars back, and idle time in detail mode hides them. GetContentArea
 * tells callers which rectangle the bars and the side menu leave free.
 */
#include "src/core/views/hud_layer.h"

#include <algorithm>
#include <cmath>

#include "src/core/app/application_thread.h"
#include "src/core/app/settings_override.h"
#include "src/core/app/shared_service_mgr.h"
#include "src/core/render/frame_clock.h"
#include "src/core/render/window.h"
#include "src/core/toolkit/drag_pane.h"
#include "src/core/views/content_layer.h"
#include "src/core/views/ui_controller.h"
#include "src/core/views/wall_layer.h"

namespace lumetra {

namespace {

constexpr char16_t kSysToolbarsVisible[] = u"sys.toolbars-visible";
constexpr float kMinMargin = 4;
constexpr float kMaxMargin = 45;
constexpr float kMarginShare = 0.025f;
constexpr float kMinNarrowSide = 300;

// Does nothing when there are no system properties.
void SetToolbarsVisibleProperty(bool visible, PropertyGroup::ChangeMode mode) {
  if (InMemoryPropertyGroup* sys = SharedServiceMgr::Instance().systemProperties.get())
    sys->Set(kSysToolbarsVisible, visible ? u"true" : u"false", mode);
}

}  // namespace

HudLayer::HudLayer(UIController* controller)
    : owner(controller),
      sidebarMenu(controller),
      upperNav(controller),
      lowerNav(controller),
      panelContainer(controller),
      containerFocus(this, controller) {
  visibilityAnimation.SetTarget(1, false, 0);
  layoutButton.hidden = true;
  AddChild(&lowerNav);
  AddChild(&sidebarMenu);
  AddChild(&upperNav);
  AddChild(&layoutButton);
  AddChild(&statusPanel);
  AddChild(&panelContainer);
  panelContainer.Initialize();
  AddChild(&aboutPanel);
  AddChild(&tooltip);
  statusPanel.anchor_x = statusPanel.anchor_y = 0.5f;
  // SetToolbarsHidden publishes only changes, so the starting state has to be published here.
  SetToolbarsVisibleProperty(true, PropertyGroup::kChangeCopied);
}

HudLayer::~HudLayer() = default;

void HudLayer::draw(Window* target) {
  lowerNav.DrawBackground(target);
}

void HudLayer::ConnectContentLayer(ContentLayer* content) {
  content->displayChanged.connect(this, &HudLayer::ShowToolbars);
}

void HudLayer::ShowToolbars(ContentDisplayLayer* /*display*/) {
  SetToolbarsHidden(false, false);
}

// Under a sticky hide the bars stay hidden, but the idle clock still restarts.
void HudLayer::NoteActivity(double now) {
  SetToolbarsHidden(false, false);
  lastActivityTime = now;
}

void HudLayer::applyTransform(Matrix4& m) {
  if (!window)
    return;
  if (window->IsStereoActive()) {
    Matrix4::ScaleAxes(m, 0.33f, 0.33f, 1);
    const float x0 = window->view_rect.x, y0 = window->view_rect.y + 0.001f;
    // Adds a translation by (x0, y0, -1) along the axes already scaled by 0.33. It has to come
    // before the pixel scaling below, which would otherwise shrink the offset too.
    for (int j = 0; j < 4; ++j)
      m.at(3, j) += x0 * m.at(0, j) + y0 * m.at(1, j) - m.at(2, j);
    const float s = window->pixels_per_unit;
    if (s != 0 && 1 / s != 1)
      Matrix4::ScaleAxes(m, 1 / s, 1 / s, 1 / s);
    return;
  }
  ApplyWindowPixelTransform(window, m);
}

void HudLayer::update(Window* target) {
  const double now = GetFrameClock();
  const bool active = target->pointer_motion_x != 0 || target->pointer_motion_y != 0 ||
                      target->wheel_motion_x != 0 || target->wheel_motion_y != 0 ||
                      target->buttons_down[0] || target->buttons_down[1] ||
                      target->buttons_down[2];
  if (active)
    NoteActivity(now);
  // A pointer resting on either bar keeps both shown, however long it stays still.
  if (!toolbarsHidden && now - lastActivityTime >= kIdleSeconds && owner->IsDetailMode() &&
      !IsPointerOver(&upperNav) && !IsPointerOver(&lowerNav))
    SetToolbarsHidden(true, false);
  if (visibilityAnimation.IsRunning()) {
    visibility = visibilityAnimation.Value();
    PositionToolbars();
  }
  layoutButton.opacity = sidebarMenu.opacity;
}

// Reads window without a check, so the layer must be attached to one.
bool HudLayer::IsPointerOver(Layer* bar) {
  const PlanePoint p = bar->ConvertFromWindow(window->pointer_x, window->pointer_y);
  return bar->containsPoint(p.x, p.y);
}

void HudLayer::layout() {
  if (GetSettingBool(u"Hud", u"Hide", false))
    hidden = true;
  if (!window)
    return;
  width = window->bounds.width;
  height = window->bounds.height;
  PositionToolbars();
  // The panel's anchor is its middle, so this is its centre, rounded to a whole pixel: a width of
  // 1001 gives 501.
  statusPanel.position_x = std::floor(width * 0.5f + 0.5f);
  statusPanel.position_y = std::floor(height * 0.4f + 0.5f);
  panelContainer.SetFrame(0, 0, width, height);
  aboutPanel.SetFrame(0, 0, width, height);
  window->redraw_needed = true;
}

void HudLayer::SetToolbarsHidden(bool hide, bool is_sticky) {
  DCHECK_ON_APPLICATION_THREAD();
  // A sticky hide locks the bars: calls that are not sticky return here until a sticky call shows
  // them again. The flag is stored before the equality test below, so bars that are already hidden
  // can still be locked.
  if (is_sticky)
    sticky = hide;
  else if (sticky)
    return;
  if (hide == toolbarsHidden)
    return;
  toolbarsHidden = hide;
  const float target = hide ? 0.f : 1.f;
  if (visibilityAnimation.to != target) {
    // Starting from the value reached so far lets a slide reverse halfway without a jump.
    const float now_value = visibilityAnimation.Value();
    visibilityAnimation.from = now_value;
    visibilityAnimation.to = target;
    visibilityAnimation.startTime = GetFrameClock();
    visibilityAnimation.duration = kSlideSeconds;
  }
  SetNeedsLayout();
  if (WallLayer* wall = owner->GetWallLayer())
    wall->VisibleAreaChanged();
  if (window)
    window->ShowCursor(toolbarsHidden && !sticky);
  SetToolbarsVisibleProperty(!toolbarsHidden, PropertyGroup::kChangeProgram);
}

LmRect HudLayer::GetContentArea(bool narrow) {
  // Follows the wanted state, which flips at once, and not the sliding visibility.
  const bool hide = toolbarsHidden;
  const LmRect menu = sidebarMenu.GetFrame();
  const float left = hide ? 0 : menu.x + menu.width;
  const float top = hide ? 0 : upperNav.bounds.height;
  const float bottom = hide ? height : height - LowerNavLayer::kWallHeight;
  // The margin is 2.5% of the height between the bars, used on all four sides: 800 gives 20, 2000
  // would give 50 and is held to 45, and 100 would give 2.5 and is raised to 4.
  const float m = std::clamp((bottom - top) * kMarginShare, kMinMargin, kMaxMargin);
  LmRect result{m + left, m + top, width - m - (m + left), bottom - m - (m + top)};
  if (narrow && !visibleArea.IsEmpty()) {
    const LmRect r = LmRect::Intersect(visibleArea, result);
    // Both sides must exceed 300, or the full area is kept: an overlap of 600 by 300 is refused.
    if (r.width > kMinNarrowSide && r.height > kMinNarrowSide)
      result = r;
  }
  return result;
}

// An empty rectangle lifts the narrowing in GetContentArea.
void HudLayer::SetVisibleArea(const LmRect& rect) {
  if (rect == visibleArea)
    return;
  visibleArea = rect;
  if (WallLayer* wall = owner->GetWallLayer())
    wall->VisibleAreaChanged();
}

void HudLayer::PositionToolbars() {
  const float v = static_cast<float>(visibility);
  float w = 0, h = 0;
  upperNav.getSize(&w, &h);
  upperNav.position_x = upperNav.anchor_x * width;
  // Positions name the anchor point, hence the added anchor share. With h 60 and v 0.25 the bar's
  // top edge is at -45, so 15 of its height shows.
  upperNav.position_y = (v - 1) * h + upperNav.anchor_y * h;
  upperNav.SetBounds(LmRect{upperNav.bounds.x, upperNav.bounds.y, width, h});
  upperNav.opacity = v;
  lowerNav.getSize(&w, &h);
  lowerNav.position_x = lowerNav.anchor_x * width;
  // The mirror of the upper bar: at v 0 the top edge lies on the window's bottom edge, at v 1 it
  // is h above it.
  lowerNav.position_y = height - h * v + lowerNav.anchor_y * h;
  lowerNav.SetBounds(LmRect{lowerNav.bounds.x, lowerNav.bounds.y, width, h});
  lowerNav.opacity = v;
  // With both navigation buttons hidden the menu may start at the top of the window; otherwise it
  // starts 8 below the upper bar.
  const float t = upperNav.backButton.hidden && upperNav.forwardButton.hidden
                      ? 8
                      : upperNav.bounds.y + upperNav.bounds.height + 8;
  sidebarMenu.opacity = v;
  sidebarMenu.position_x = -kSidebarSlide * (1 - v);
  sidebarMenu.position_y = t;
  const float menu_height = height - (upperNav.bounds.height + 101) - t - 30;
  // This runs on every frame of a slide, so the menu is laid out again only when its height limit
  // really changes.
  if (menu_height != sidebarMenu.maxHeight) {
    sidebarMenu.maxHeight = menu_height;
    sidebarMenu.SetNeedsLayout();
  }
  layoutButton.opacity = v;
  layoutButton.position_x = lowerNav.position_x;
  layoutButton.position_y = lowerNav.position_y - layoutButton.bounds.height;
  if (window)
    window->redraw_needed = true;
}

}  // namespace lumetra
