/*
 * Shows a failure text with two buttons whose effect depends on retry_action. While it is set,
 * retry runs it and cancel merely closes the panel; while it is empty, both turn to the feed
 * controller. ShowFailure stores it, and either button or a new feed clears it.
 */
#include "src/core/views/sidebar/fail_panel.h"

#include "src/core/app/localization_manager.h"
#include "src/core/toolkit/text_bitmaps.h"
#include "src/core/toolkit/uiparts/ui_parts.h"
#include "src/core/views/sidebar/panel_text.h"
#include "src/core/views/ui_controller.h"

namespace lumetra {

namespace {

constexpr float kIconAlpha = 0.8f;
constexpr int kFontSize = 15;
constexpr int kTextWidth = 550;
constexpr Color kTextColor{0.9f, 0.9f, 0.9f, 1};

}  // namespace

FailPanel::FailPanel(UIController* owner) : controller(owner), focus_group(this, owner) {
  focus_group.SetWrapAround(true);
  SetStyle(kPanelStylePopup);
  icon.SetImage(UIParts::Instance().GetPart("icon.servererr"));
  icon.opacity = kIconAlpha;
  cancel_button.SetLabel(GetLocalizedString("fail-panel.cancel-button"));
  cancel_button.click_action = [this] { CancelClicked(); };
  retry_button.SetLabel(GetLocalizedString("fail-panel.retry-button"));
  retry_button.click_action = [this] { RetryClicked(); };
  AddChild(&icon);
  AddChild(&text);
  AddChild(&cancel_button);
  AddChild(&retry_button);
  if (FeedController* feeds = controller ? controller->GetFeedController() : nullptr)
    feeds->changed.connect(this, &FailPanel::FeedChanged);
  layout();
}

FailPanel::~FailPanel() = default;

void FailPanel::SetText(const std::u16string& shown) {
  shownText = shown;
  text.SetImage(BitmapImage(
      RenderWrappedTextBitmap(shown, UiFont(kFontSize), kTextWidth, kTextColor, kTextEllipsis)));
  SetNeedsLayout();
}

void FailPanel::ShowFailure(const std::u16string& reason, std::function<void()> retry) {
  SetText(reason);
  retry_action = std::move(retry);
  Show();
  BringToFront();
}

void FailPanel::FeedChanged(FeedController* /*feeds*/, FeedController::FeedEvent event) {
  if (event == FeedController::kFeedChanged || event == FeedController::kFeedUpdated ||
      event == FeedController::kFeedRedirected) {
    // A retry left over from an outdated failure would change what both buttons do the next time
    // the panel shows.
    retry_action = nullptr;
    Hide();
  }
}

void FailPanel::CancelClicked() {
  Hide();
  // Such a failure changed nothing on show: there is nothing to go back from.
  if (retry_action) {
    retry_action = nullptr;
    return;
  }
  if (controller)
    controller->GetFeedController()->GoBack();
}

void FailPanel::RetryClicked() {
  // Hiding comes first, so a retry that fails at once and shows the panel again is not hidden
  // afterwards.
  Hide();
  // The action is moved out and the member cleared before the call. A retry that calls ShowFailure
  // can then store a new action without losing it here.
  if (std::function<void()> retry = std::move(retry_action)) {
    retry_action = nullptr;
    retry();
    return;
  }
  if (controller)
    controller->GetFeedController()->Reload();
}

void FailPanel::layout() {
  const float iw = icon.bounds.width;
  const float tw = text.bounds.width, th = text.bounds.height;
  const float cw = cancel_button.bounds.width, ch = cancel_button.bounds.height;
  icon.SetFrame(12, 12, iw, icon.bounds.height);
  text.SetFrame(iw + 24, 12, tw, th);
  // The buttons are placed from the right. With an icon 40 wide, a text 200 wide and a cancel
  // button 60 wide, cancel runs from 202 to 262, which leaves 12 to the panel's width of 274;
  // retry ends 7 before cancel.
  const float cancel_x = iw + tw + 22 - cw;
  cancel_button.SetFrame(cancel_x, th + 24, cw, ch);
  retry_button.SetFrame(cancel_x - retry_button.bounds.width - 7, th + 24,
                        retry_button.bounds.width, retry_button.bounds.height);
  SetBounds(LmRect{0, 0, iw + tw + 34, th + ch + 36});
  // The base class lays out last, when the panel's bounds are final.
  PanelLayer::layout();
}

}  // namespace lumetra
