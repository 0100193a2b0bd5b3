/*
 * Runs a search field whose behaviour follows the keyboard focus: gaining it opens the provider
 * menu and selects the query, losing it closes the menu. Clicks therefore mostly just move the
 * focus. The arrow keys change the menu's selectedIndex, which Submit() uses as an index into the
 * active providers, so the menu's entries must keep that list's order. Changes to the icon or the
 * query from code ask for a new layout, because layout() derives the text's place and the hint's
 * visibility from them.
 */
#include "src/core/views/sidebar/search_layer.h"

#include <cmath>

#include "src/core/app/localization_manager.h"
#include "src/core/app/string_utils.h"
#include "src/core/feeds/search_providers.h"
#include "src/core/render/frame_clock.h"
#include "src/core/render/ft_font.h"
#include "src/core/render/window.h"
#include "src/core/render/window_controller.h"
#include "src/core/service/stats_log.h"
#include "src/core/toolkit/focus_chain.h"
#include "src/core/toolkit/uiparts/ui_parts.h"
#include "src/core/views/feed_controller.h"
#include "src/core/views/hud_layer.h"
#include "src/core/views/sidebar/panel_container.h"
#include "src/core/views/ui_controller.h"

namespace lumetra {

namespace {

constexpr Color kHintColor{1, 1, 1, 0.3f};
constexpr Color kTextColor{1, 1, 1, 1};
constexpr float kMenuGap = 10;
constexpr float kIconGap = 5;

}  // namespace

SearchLayer::SearchLayer(UIController* owner) : controller(owner), menu(this) {
  Initialize();
}

SearchLayer::~SearchLayer() {
  // The signal outlives this layer, so the connection made in Initialize() is cut before the menu
  // is destroyed.
  SearchProviders::Instance().changed.disconnect(&menu);
}

void SearchLayer::Initialize() {
  const UIParts& atlas = UIParts::Instance();
  background.SetImage(atlas.GetPart("search.bg"));
  AddChild(&background);
  FtFont* hint_font = FtFont::Get(FtFont::kUiFace, kHintFontSize, 0);
  const std::u16string hint_text = GetLocalizedString("hint.search");
  if (hint_font && !hint_text.empty()) {
    // The box is two lines high, which leaves room for a translated hint that wraps at kHintWidth.
    hint.SetImage(BitmapImage(hint_font->RenderTextBitmap(
        LmRect{0, 0, kHintWidth, 2 * hint_font->GetLineHeight()}, kHintColor, kTextWrap,
        hint_text)));
  }
  AddChild(&providerIcon);
  AddChild(&menu);
  text.SetEditable();
  text.SetTextColor(kTextColor);
  // Up and down choose providers; the one line has nowhere to go.
  text.SetKeepVerticalKeys(true);
  text.SetListener(this);
  AddChild(&text);
  leftCap.SetImages(atlas.GetPart("search.lcap"), atlas.GetPart("search.lcap.dn"));
  leftCap.set_tooltip(GetLocalizedString("tooltip.search"));
  leftCap.click_action = [this] { ToggleMenu(); };
  rightCap.SetImage(atlas.GetPart("search.rcap"));
  AddChild(&leftCap);
  AddChild(&rightCap);
  AddChild(&hint);
  SearchProviders::Instance().changed.connect(&menu, &SearchMenu::RebuildButtons);
}

void SearchLayer::SetSearchText(const std::u16string& value) {
  text.SetText(value);
  has_text = !value.empty();
  // An empty value doesn't bring the hint back here; the layout requested below does, once the
  // field has room.
  if (!value.empty())
    hint.hidden = true;
  SetNeedsLayout();
}

void SearchLayer::SelectProvider(const std::u16string& name) {
  // Stored before the lookup, so the name is kept even if no active provider matches it.
  provider = name;
  menu.SelectProvider(
      SearchProviders::FindProvider(SearchProviders::Instance().activeProviders, name));
}

void SearchLayer::SetProviderIcon(const BitmapImage& image) {
  providerIcon.SetImage(image);
  float w = image.width;
  float h = image.height;
  // Scaled down to fit, never enlarged; an image without size keeps it.
  if (w > kIconBox || h > kIconBox) {
    // The smaller ratio keeps the proportions and fits both sides: an image of 40 by 10 gets
    // min(0.5, 2) = 0.5 and becomes 20 by 5.
    const float scale = std::min(kIconBox / w, kIconBox / h);
    w *= scale;
    h *= scale;
  }
  providerIcon.SetBounds(LmRect{0, 0, w, h});
  SetNeedsLayout();
}

void SearchLayer::OpenMenu() {
  const UIParts& atlas = UIParts::Instance();
  // The cap's two images are swapped while the menu is open, so it looks pressed at rest;
  // CloseMenu() swaps them back.
  leftCap.SetImages(atlas.GetPart("search.lcap.dn"), atlas.GetPart("search.lcap"));
  menu.WantIcons();
  menu.Show();
}

void SearchLayer::CloseMenu() {
  if (menu.hidden)
    return;
  const UIParts& atlas = UIParts::Instance();
  leftCap.SetImages(atlas.GetPart("search.lcap"), atlas.GetPart("search.lcap.dn"));
  menu.Hide();
}

// Closing leaves the focus in the text. Opening moves it there first, and that focus change may
// already open the menu; the call to OpenMenu() at the end covers a text that had the focus
// before, or a window without a focus chain.
void SearchLayer::ToggleMenu() {
  if (!menu.hidden) {
    CloseMenu();
    return;
  }
  if (WindowController* owner = GetController()) {
    if (FocusChain* chain = owner->GetFocusChain())
      chain->SetFocus(&text);
  }
  OpenMenu();
}

// The text and the menu are children of this layer, so the descendant test covers focus in either.
bool SearchLayer::HoldsFocus() const {
  return window && window->focused_layer &&
         (window->focused_layer == this || window->focused_layer->IsDescendantOf(this));
}

void SearchLayer::FocusGained() {
  OpenMenu();
  text.SelectAll();
  if (controller) {
    if (PanelContainer* panels = controller->GetPanelContainer();
        panels && panels->notificationPanel)
      panels->notificationPanel->Hide();
    controller->GetStatsLog()->LogBackgroundEvent(
        UserActivityLog_BackgroundEvent_BackgroundEventType_kBackgroundSearchGainFocus);
  }
}

void SearchLayer::FocusLost() {
  CloseMenu();
  if (controller)
    controller->GetStatsLog()->LogBackgroundEvent(
        UserActivityLog_BackgroundEvent_BackgroundEventType_kBackgroundSearchLoseFocus);
}

bool SearchLayer::becomeFocus() {
  FocusGained();
  return true;
}

bool SearchLayer::resignFocus() {
  FocusLost();
  return true;
}

void SearchLayer::focusChanged(TextLayer* /*layer*/, bool gained) {
  if (gained)
    FocusGained();
  else
    FocusLost();
}

// A press on a text that already has the focus causes no focus change, so this reopens the menu,
// for example after Submit() closed it.
void SearchLayer::pressChanged(TextLayer* /*layer*/, bool pressed) {
  if (pressed)
    OpenMenu();
}

bool SearchLayer::mouseDown(const InputEvent& /*event*/) {
  if (WindowController* owner = GetController()) {
    if (FocusChain* chain = owner->GetFocusChain())
      chain->SetFocus(&text);
  }
  return true;
}

void SearchLayer::update(Window* w) {
  Layer2D::update(w);
  if (!w || !HoldsFocus())
    return;
  bool pressed_now = false;
  // Only a button that went down since the last tick counts, so holding one down or dragging out
  // of the field doesn't drop the focus.
  for (int b = 0; b < 3; ++b)
    pressed_now = pressed_now || (w->buttons_down[b] && !w->buttons_down_at_last_tick[b]);
  Layer* under = w->hovered_layer;
  // The menu is a child, so a press on one of its entries counts as inside. A press over no layer
  // at all counts as elsewhere.
  if (!pressed_now || (under && (under == this || under->IsDescendantOf(this))))
    return;
  // A press elsewhere ends the search; the menu closes with the focus.
  if (WindowController* owner = GetController()) {
    if (FocusChain* chain = owner->GetFocusChain()) {
      chain->DropFocus();
      return;
    }
  }
  // Without a focus chain the window's focus is cleared directly.
  w->SetFocusedLayer(nullptr);
}

void SearchLayer::textChanged(TextLayer* /*layer*/) {
  if (controller) {
    if (HudLayer* hud = controller->GetHudLayer())
      hud->NoteActivity(GetFrameClock());
  }
  has_text = !text.GetText().empty();
  hint.hidden = has_text;
}

void SearchLayer::MoveSelection(int32_t step) {
  const int32_t n = static_cast<int32_t>(menu.entries.size());
  if (n == 0)
    return;
  // Adding n before the remainder keeps it from going negative, so the selection wraps at both
  // ends: with 4 entries, up from 0 gives (0 + 4 - 1) % 4 = 3, and down from 3 gives 0.
  menu.ChooseIndex((menu.selectedIndex + n + step) % n, false);
}

bool SearchLayer::keyDown(const InputEvent& event) {
  switch (event.key) {
    case kKeyEnter:
      Submit();
      return true;
    case kKeyUpArrow:
      MoveSelection(-1);
      return true;
    case kKeyDownArrow:
      MoveSelection(1);
      return true;
    default:
      return false;
  }
}

// Searches with the trimmed query. A query of blanks returns before the menu is closed; otherwise
// the menu closes even when no provider can be used.
void SearchLayer::Submit() {
  const std::u16string query = Trim(text.GetText());
  if (query.empty())
    return;
  CloseMenu();
  const SearchProviders::ProviderList& providers = SearchProviders::Instance().activeProviders;
  const int32_t index = menu.selectedIndex;
  // The index comes from the menu and the list from SearchProviders, so it is checked against the
  // list before use.
  if (index < 0 || index >= static_cast<int32_t>(providers.size()) || !providers[index])
    return;
  if (FeedController* feeds = controller ? controller->GetFeedController() : nullptr)
    feeds->Search(providers[index], query);
  if (window)
    window->redraw_needed = true;
}

// Places the parts from left to right, each from the width of the one before: left cap, icon,
// text. The text and background take what is left before the right cap, at least 0 wide. The
// icon's size must be set beforehand, as the text starts after it.
void SearchLayer::layout() {
  const float W = bounds.width;
  const float H = bounds.height;
  // Until the tool bar gives the field its room it shows nothing.
  const bool placed = W > 0 && H > 0;
  for (Layer* part : {static_cast<Layer*>(&leftCap), static_cast<Layer*>(&rightCap),
                      static_cast<Layer*>(&background), static_cast<Layer*>(&providerIcon),
                      static_cast<Layer*>(&text)})
    part->hidden = !placed;
  if (!placed)
    hint.hidden = true;
  else
    hint.hidden = !text.GetText().empty();
  leftCap.position_x = 0;
  leftCap.position_y = 0;
  const float left_edge = leftCap.bounds.width;
  providerIcon.position_x = left_edge + kIconGap;
  providerIcon.position_y = std::floor((H - providerIcon.bounds.height) * 0.5f);
  const float text_left = providerIcon.position_x + providerIcon.bounds.width + kIconGap;
  const float line = text.font ? text.font->GetLineHeight() : 0;
  const float text_top = std::floor((H - line) * 0.5f + 0.5f);
  // The bounds' origin is the text's scroll: only the size is set here.
  text.position_x = text_left;
  text.position_y = text_top;
  text.SetBounds(LmRect{text.bounds.x, text.bounds.y,
                        std::max(W - rightCap.bounds.width - text_left, 0.0f), line});
  hint.position_x = text_left;
  hint.position_y = text_top + 1;
  rightCap.position_x = W - rightCap.bounds.width;
  rightCap.position_y = 0;
  background.position_x = left_edge;
  background.SetBounds(LmRect{0, 0, std::max(rightCap.position_x - left_edge, 0.0f), H});
  menu.position_x = 1;
  menu.position_y = H + bounds.y + kMenuGap;
}


}  // namespace lumetra
