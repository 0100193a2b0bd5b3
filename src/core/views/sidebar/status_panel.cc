/*
 * Turns a state to report into an icon, a text bitmap and a progress target of 1 or 0, which come
 * together in ShowState. That target drives the frames that follow: update asks for a layout while
 * the value moves, layout turns the value into the panel's height, and draw fades the bar by the
 * same value. While the target is 1 the window keeps being redrawn, so the bar goes on moving
 * after the panel has reached its full height. The cancel button hides the panel and sends the
 * feed controller back.
 */
#include "src/core/views/sidebar/status_panel.h"

#include <cmath>

#include "src/core/app/application_thread.h"
#include "src/core/app/localization_manager.h"
#include "src/core/render/window.h"
#include "src/core/toolkit/text_bitmaps.h"
#include "src/core/toolkit/uiparts/ui_parts.h"
#include "src/core/views/feed_controller.h"
#include "src/core/views/sidebar/panel_controller.h"
#include "src/core/views/sidebar/panel_text.h"

namespace lumetra {

namespace {

constexpr int kFontSize = 15;
constexpr int kTextWidth = 550;
constexpr Color kTextColor{0.9f, 0.9f, 0.9f, 1};
constexpr float kIconAlpha = 0.8f;
constexpr float kBackgroundCaps = 18;
constexpr float kFullyShown = 1;

// 18 + (22 - height) / 2 on a whole pixel: the row's centre line.
float RowTop(float height) {
  // A height of 15 gives floor(18 + 3.5 + 0.5) = 22; a height of 32, taller than the row, gives 13
  // and so starts above 18.
  return std::floor(18 + (22 - height) / 2 + 0.5f);
}

}  // namespace

StatusPanel::StatusPanel() {
  anchor_x = 0.5f;
  anchor_y = 0;
  UIParts& parts = UIParts::Instance();
  panel_background = NinePartImage(parts.GetPart("status.panel.bg"), kBackgroundCaps,
                                   kBackgroundCaps, kBackgroundCaps, kBackgroundCaps);
  cancel_button.SetImages(parts.GetPart("icon.close"), parts.GetPart("icon.close.dn"));
  cancel_button.set_tooltip(GetLocalizedString("core.cancel-load"));
  cancel_button.click_action = [this] { CancelClicked(); };
  AddChild(&icon);
  AddChild(&text);
  AddChild(&cancel_button);
  SetBounds(LmRect{0, 0, kWidth, kBaseHeight});
}

StatusPanel::~StatusPanel() = default;

void StatusPanel::ShowState(const char* icon_name, const std::u16string& shown,
                            float progress_target) {
  DCHECK_ON_APPLICATION_THREAD();
  icon.SetImage(UIParts::Instance().GetPart(icon_name));
  icon.opacity = kIconAlpha;
  SetText(shown);
  // A hidden panel starts in its final shape; a shown one grows or shrinks.
  progress.SetTarget(progress_target, !hidden, kProgressSeconds);
  // Has to follow SetTarget, which reads hidden to tell a first showing from a change of message.
  Show();
  SetNeedsLayout();
  RequestRedraw();
}

void StatusPanel::ShowLoading() {
  ShowState("icon.loading", GetLocalizedString("status-panel.loading-general"), 1);
}

void StatusPanel::ShowSearching(const std::u16string& query, const std::u16string& provider) {
  std::u16string shown;
  if (query.empty()) {
    shown = GetLocalizedStringWithArg("status-panel.searching", provider);
  } else {
    std::u16string cut = query;
    // A query of 24 UTF-16 units stays whole; one of 25 becomes its first 21 and three dots, which
    // makes 24 again.
    if (cut.size() > kMaxQueryLength)
      cut = cut.substr(0, kQueryCut) + u"...";
    shown = GetSearchingForText(cut, provider);
  }
  ShowState("icon.search", shown, 1);
}

void StatusPanel::ShowNoSearchResults() {
  ShowState("icon.search", GetLocalizedString("status-panel.no-search-results"), 0);
}

void StatusPanel::ShowNoItemsInFeed() {
  ShowState("icon.notfound", GetLocalizedString("status-panel.no-items-in-feed"), 0);
}

void StatusPanel::ShowNotFoundMessage(const std::u16string& shown) {
  ShowState("icon.notfound", shown, 0);
}

void StatusPanel::ShowLoadingMessage(const std::u16string& shown, bool /*start_timer*/) {
  ShowState("icon.search",
            shown.empty() ? GetLocalizedString("status-panel.loading-general") : shown, 1);
}

// Replaces only the string and its bitmap. The new bitmap may differ in size and the text's frame
// is set in layout, so ShowState asks for a layout afterwards.
void StatusPanel::SetText(const std::u16string& shown) {
  message = shown;
  text.SetImage(BitmapImage(
      RenderWrappedTextBitmap(shown, UiFont(kFontSize), kTextWidth, kTextColor, kTextEllipsis)));
}

void StatusPanel::CancelClicked() {
  Hide();
  if (UIController* controller = ControllerOf(this))
    controller->GetFeedController()->GoBack();
}

void StatusPanel::update(Window* target) {
  PanelLayer::update(target);
  const bool animating = progress.IsRunning();
  if (animating)
    SetNeedsLayout();
  // A target of 1 needs redraws even after the growth has ended, because the bar itself moves; a
  // target of 0 needs them only until the row has shrunk away.
  if (target && (animating || progress.to == kFullyShown))
    target->redraw_needed = true;
}

void StatusPanel::layout() {
  const float p = progress.Value();
  // Halfway through the animation the height is 58 + 18 * 0.5 = 67.
  SetBounds(LmRect{0, 0, kWidth, kBaseHeight + kBarRowHeight * p});
  icon.SetFrame(23, RowTop(icon.bounds.height) - 3, icon.bounds.width, icon.bounds.height);
  text.SetFrame(icon.bounds.width + 28, RowTop(text.bounds.height) - 3, text.bounds.width,
                text.bounds.height);
  cancel_button.SetFrame(bounds.width - 31, 4, kTitleButtonSize, kTitleButtonSize);
  PanelLayer::layout();
}

void StatusPanel::draw(Window* target) {
  target->SetAlpha(1);
  if (panel_background.bitmap)
    target->DrawNinePartImage(panel_background, bounds.x, bounds.y, bounds.width, bounds.height);
  // While the row is still shrinking the target is already 0 but the animation runs, so the bar
  // goes on fading out below. Once it rests, the phase is cleared and the next bar starts from the
  // beginning.
  if (progress.to != kFullyShown && !progress.IsRunning()) {
    glow_phase = 0;
    return;
  }
  const float p = progress.Value();
  target->SetAlpha(p);
  bar_style.DrawIndeterminate(target, 23, 46, bounds.width - 46, 6, p, glow_phase);
  target->SetAlpha(1);
}

}  // namespace lumetra
