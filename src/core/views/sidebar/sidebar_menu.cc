/*
 * Stacks pairs of header and section, one pair per category, and animates the sections open and
 * shut. SetLayout, SetExpanded and Reset only set flags and animation targets; layout turns them
 * into heights, positions and a common width. While a height or the width is moving, update keeps
 * asking for another layout and redraw, so each pass reads the next value. Layout also publishes
 * the width it is heading for and tells the wall that its visible area changed. The first layout
 * after joining a window jumps straight to the final state.
 */
#include "src/core/views/sidebar/sidebar_menu.h"

#include <algorithm>
#include <cmath>

#include "src/core/app/in_memory_property_group.h"
#include "src/core/app/shared_service_mgr.h"
#include "src/core/app/string_utils.h"
#include "src/core/render/window.h"
#include "src/core/toolkit/uiparts/ui_parts.h"
#include "src/core/views/hud_layer.h"
#include "src/core/views/ui_controller.h"
#include "src/core/views/wall_layer.h"

namespace lumetra {

namespace {

constexpr float kBackgroundCap = 35;
constexpr float kHighlightFadeSeconds = 0.15f;

}  // namespace

SidebarMenu::SidebarMenu(UIController* owner)
    : controller(owner),
      background(UIParts::Instance().GetPart("sidebar.bg"), kBackgroundCap, kBackgroundCap,
                 kBackgroundCap, kBackgroundCap) {
  LayoutManager* manager = owner ? owner->GetLayoutManager() : nullptr;
  SidebarMenuController* menu_controller = owner ? owner->GetSidebarMenuController() : nullptr;
  for (int32_t i = 0; i < kHeaderCount; ++i) {
    auto header = std::make_unique<SidebarMenuHeader>();
    auto body = std::make_unique<SidebarMenuSection>(manager);
    // The header is linked to its section and menu before SetupHeader receives it, so the setup
    // can already reach both.
    header->section = body.get();
    header->menu = this;
    AddChild(header.get());
    AddChild(body.get());
    if (menu_controller)
      menu_controller->SetupHeader(i, header.get());
    headers.push_back(std::move(header));
    sections.push_back(std::move(body));
  }
  sectionHeights.resize(kHeaderCount);
  // Starts at zero without animation; the first layout sets the real width.
  width.SetTarget(0, false, 0);
}

// The vectors own the headers and sections, so they are detached from the layer tree before being
// freed.
SidebarMenu::~SidebarMenu() {
  for (auto& header : headers)
    header->RemoveFromParent();
  for (auto& body : sections)
    body->RemoveFromParent();
}

// The last header closes off the menu when nothing shows below it, either because it is collapsed
// or because its section is empty. Otherwise it takes the middle style, as its section continues
// the menu.
void SidebarMenu::UpdateLastHeaderStyle(bool expanded) {
  SidebarMenuHeader& last = *headers.back();
  const bool empty = sections.back()->IsEmpty();
  last.SetStyle(!expanded || empty ? SidebarMenuHeader::kStyleBottom
                                   : SidebarMenuHeader::kStyleMiddle);
}

// Only the expansion of the previous header is undone here; its highlight, subtitle and section
// contents are not touched. If the category is unchanged, the same header is collapsed and at once
// expanded again within this call.
void SidebarMenu::SetLayout(const Layout& layout) {
  if (selectedIndex >= 0 && selectedIndex < kHeaderCount) {
    SidebarMenuHeader& old = *headers[selectedIndex];
    old.expanded = false;
    old.expandFade.SetTarget(0, true, kAnimationSeconds);
    if (selectedIndex == kHeaderCount - 1)
      old.SetStyle(SidebarMenuHeader::kStyleBottom);
  }
  selectedIndex = SidebarMenuController::CategoryIndex(layout.category);
  // Without a matching category nothing new opens, and the previous section simply closes.
  if (selectedIndex == SidebarMenuController::kNoCategory) {
    SetNeedsLayout();
    return;
  }
  SidebarMenuHeader& header = *headers[selectedIndex];
  header.SetHighlighted(true);
  // An empty header text leaves the earlier subtitle standing.
  if (!layout.list.header.text.IsEmpty())
    header.SetSubtitle(layout.list.header.text.title);
  // Must precede UpdateLastHeaderStyle, which asks the section whether it is empty.
  sections[selectedIndex]->SetLayout(layout);
  header.expanded = true;
  header.expandFade.SetTarget(1, true, kAnimationSeconds);
  if (selectedIndex == kHeaderCount - 1)
    UpdateLastHeaderStyle(true);
  SetNeedsLayout();
}

void SidebarMenu::Reset() {
  for (int32_t i = 0; i < kHeaderCount; ++i) {
    SidebarMenuHeader& header = *headers[i];
    header.SetHighlighted(false);
    header.expanded = false;
    header.expandFade.SetTarget(0, true, kAnimationSeconds);
    header.SetSubtitle(std::u16string());
    sections[i]->Clear();
  }
  headers.back()->SetStyle(SidebarMenuHeader::kStyleBottom);
  SetNeedsLayout();
}

// Leaves selectedIndex alone, so a section can be open without being the selected one. An index
// out of range is ignored.
void SidebarMenu::SetExpanded(int32_t index, bool expanded) {
  if (index < 0 || index >= kHeaderCount)
    return;
  SidebarMenuHeader& header = *headers[index];
  header.expanded = expanded;
  header.expandFade.SetTarget(expanded ? 1 : 0, true, kAnimationSeconds);
  if (index == kHeaderCount - 1)
    UpdateLastHeaderStyle(expanded);
}

void SidebarMenu::UnhighlightPlacesHeader() {
  SidebarMenuHeader& places = *headers[2];
  places.highlighted = false;
  // A fade already running towards 0 is left to finish; restarting it on repeated calls would
  // prolong it.
  if (places.highlightFade.to != 0 || !places.highlightFade.IsRunning())
    places.highlightFade.SetTarget(0, true, kHighlightFadeSeconds);
}

// A fixed share of the window's width in whole units, capped at kMaxWidth, which also serves while
// there is no window.
float SidebarMenu::GetMaxWidth() const {
  if (!window)
    return kMaxWidth;
  return std::min(std::floor(kWidthFraction * window->bounds.width), kMaxWidth);
}

bool SidebarMenu::IsAnyHeaderHighlighted() const {
  for (const auto& header : headers) {
    if (header->highlighted)
      return true;
  }
  return false;
}

// Gives 1 at rest or with a highlighted header, so draw dims the background only while the width
// is changing and nothing is highlighted.
float SidebarMenu::BackgroundProgress() {
  if (IsAnyHeaderHighlighted())
    return 1;
  return width.IsRunning() ? width.Progress() : 1;
}

bool SidebarMenu::FadeLayerShown() const {
  WallLayer* wall = controller ? controller->GetWallLayer() : nullptr;
  return wall && !wall->fadeLayer.hidden;
}

bool SidebarMenu::clipsHits() {
  return FadeLayerShown();
}

// While the wall's fade layer shows, the menu claims no point at all, and clipsHits turns true
// under the same condition.
bool SidebarMenu::containsPoint(float x, float y) {
  return !FadeLayerShown() && Layer2D::containsPoint(x, y);
}

void SidebarMenu::attachedToWindow(Window* /*window*/) {
  // Makes the next layout set its values without animation, so the menu does not grow from nothing
  // each time it joins a window.
  firstLayout = true;
  SetNeedsLayout();
}

void SidebarMenu::update(Window* target) {
  bool moving = width.IsRunning();
  for (const AnimatedFloat& height : sectionHeights)
    moving = moving || height.IsRunning();
  if (moving) {
    SetNeedsLayout();
    target->redraw_needed = true;
  }
  if (HudLayer* hud = controller ? controller->GetHudLayer() : nullptr) {
    // With the HUD at 1 and the fade layer at 0.25, the menu ends at 0.75. FadeLayerShown is true
    // only with a wall present, so the wall can be used directly below.
    opacity = static_cast<float>(hud->visibility);
    if (FadeLayerShown())
      opacity *= 1 - controller->GetWallLayer()->fadeLayer.opacity;
  }
}

// The first loop over the pairs measures and sets animation targets; the second places everything
// at the current animated values. They are separate because the common width is known only after
// every header and open section has been measured.
void SidebarMenu::layout() {
  const float max_width = GetMaxWidth();
  // Set before any section is measured, since getSize follows.
  for (const auto& body : sections)
    body->categoryMenu.maxWidth = max_width;
  float header_total = 0;
  for (const auto& header : headers) {
    float w = 0, h = 0;
    header->getSize(&w, &h);
    header_total += h;
  }
  // Each section may take all the space the headers leave; it is not divided among them. With
  // maxHeight 600 and headers of 150 in total, each gets up to 450.
  const float space = std::max(maxHeight - header_total, 0.0f);
  float y = 0;
  float running_width = 0;
  std::vector<float> header_heights(kHeaderCount);
  for (int32_t i = 0; i < kHeaderCount; ++i) {
    SidebarMenuHeader& header = *headers[i];
    SidebarMenuSection& body = *sections[i];
    float hw = 0, hh = 0;
    header.getSize(&hw, &hh);
    header_heights[i] = hh;
    running_width = std::max(running_width, hw);
    y += hh;
    body.availableHeight = space;
    float sw = 0, sh = 0;
    body.getSize(&sw, &sh);
    const float target = header.expanded ? std::min(sh, space) : 0;
    AnimatedFloat& shown = sectionHeights[i];
    // Comparing with the target, not the current value, keeps an animation under way from being
    // restarted by the layouts it causes itself.
    if (firstLayout)
      shown.SetTarget(target, false, 0);
    else if (shown.to != target)
      shown.SetTarget(target, true, kAnimationSeconds);
    const float current = shown.Value();
    const float full = std::min(sh, space);
    // The share of the section now visible: 100 of 400 gives 0.25. The test avoids dividing by
    // zero for an empty section or when no space is left.
    if (full > 0)
      body.reveal = current / full;
    if (header.expanded)
      running_width = std::max(running_width, sw);
    y += current;
  }
  // The property receives the final width once per change, not every step of the animation.
  if (running_width != width.to) {
    width.SetTarget(running_width, !firstLayout, kAnimationSeconds);
    if (InMemoryPropertyGroup* sys = SharedServiceMgr::Instance().systemProperties.get())
      sys->Set(kWidthProperty, FloatToWideString(running_width), PropertyGroup::kChangeProgram);
  }
  const float w = width.Value();
  float top = 0;
  for (int32_t i = 0; i < kHeaderCount; ++i) {
    SidebarMenuHeader& header = *headers[i];
    SidebarMenuSection& body = *sections[i];
    header.SetFrame(0, top, w, header_heights[i]);
    top += header_heights[i];
    body.position_x = 0;
    body.position_y = top;
    body.SetNeedsLayout();
    body.LayoutIfNeeded();
    const float current = sectionHeights[i].Value();
    // Comes after the section's own layout, so the animated height is the one that stands.
    body.SetBounds(LmRect{0, 0, w, current});
    top += current;
  }
  SetBounds(LmRect{0, 0, w, std::min(top, maxHeight)});
  // Cleared only now, because the heights and width above still had to see it. The header fades
  // jump to their targets for the same reason.
  if (firstLayout) {
    firstLayout = false;
    for (const auto& header : headers) {
      header->highlightFade.SetTarget(header->highlightFade.to, false, 0);
      header->expandFade.SetTarget(header->expandFade.to, false, 0);
      header->capsuleFade.SetTarget(header->capsuleFade.to, false, 0);
    }
  }
  // The menu's width is the left edge of the space the wall may use.
  if (WallLayer* wall = controller ? controller->GetWallLayer() : nullptr)
    wall->VisibleAreaChanged();
}

void SidebarMenu::draw(Window* target) {
  const float p = BackgroundProgress();
  // Opacity runs from 0.7 to 1; halfway through a width change it is 0.85. The image reaches past
  // the menu by 35 on the left, 11 above, 12 on the right and 13 below.
  target->SetAlpha(0.7f + 0.3f * p);
  target->DrawNinePartImage(background, -35, -11, bounds.width + 47, bounds.height + 24);
}

}  // namespace lumetra
