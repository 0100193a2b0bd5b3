/*
 * Shows one notice at a time, an icon followed by plain or link text, and hides it again when its
 * timer fires. A show method calls Begin for the interval and icon, builds the text layers through
 * SetText or SetSegments, and ends in Finish, which fades the panel in and starts the timer. The
 * fixed_position flag then tells layout whether to centre the panel in the window or leave it
 * where PlaceAt put it. TimerFired starts the fade-out.
 */
#include "src/core/views/sidebar/notification_panel.h"

#include <algorithm>
#include <cmath>

#include "src/core/app/application_thread.h"
#include "src/core/app/thread_queue.h"
#include "src/core/render/window.h"
#include "src/core/service/stats_log.h"
#include "src/core/toolkit/text_bitmaps.h"
#include "src/core/toolkit/text_link_button.h"
#include "src/core/toolkit/uiparts/ui_parts.h"
#include "src/core/views/sidebar/panel_container.h"
#include "src/core/views/sidebar/panel_sites.h"
#include "src/core/views/sidebar/panel_text.h"
#include "src/core/views/ui_controller.h"

namespace lumetra {

namespace {

constexpr int kFontSize = 15;
constexpr Color kTextColor{0.9f, 0.9f, 0.9f, 1};
constexpr Color kLinkColor{0, 0.68f, 1, 1};
constexpr Color kLinkPressedColor{0.42f, 0.81f, 1, 1};
constexpr float kIconAlpha = 0.8f;
constexpr float kBackgroundCaps = 18;
constexpr float kMargin = 36;

// Rounds to a whole unit with halves going up: 502.5 gives 503 and -2.5 gives -2.
float HalfRound(float value) {
  return std::floor(value + 0.5f);
}

}  // namespace

NotificationPanel::NotificationPanel(UIController* owner) : controller(owner) {
  draggable = false;
  panel_background = NinePartImage(UIParts::Instance().GetPart("status.panel.bg"),
                                   kBackgroundCaps, kBackgroundCaps, kBackgroundCaps,
                                   kBackgroundCaps);
  icon.opacity = kIconAlpha;
  AddChild(&icon);
  // The callback holds a bare this, so the timer has to be stopped before the panel goes; the
  // destructor and DestroyLater both do so.
  timer.reset(AsyncTimer::Create([this] { TimerFired(); }, kMessageSeconds, false));
}

NotificationPanel::~NotificationPanel() {
  if (timer)
    timer->Stop();
  runs.clear();
}

void NotificationPanel::DestroyLater(std::unique_ptr<NotificationPanel> panel) {
  if (!panel)
    return;
  if (panel->timer) {
    panel->timer->Stop();
    panel->timer.reset();
  }
  // Leaves the parent now, while the delete waits in the queue, so the layer tree does not hold a
  // panel about to go.
  panel->RemoveFromParent();
  NotificationPanel* held = panel.release();
  ApplicationQueue()->Post([held] { delete held; });
}

void NotificationPanel::Begin(double seconds, const BitmapImage& icon_image) {
  DCHECK_ON_APPLICATION_THREAD();
  if (timer)
    timer->SetInterval(seconds);
  icon.SetImage(icon_image);
  icon.opacity = kIconAlpha;
}

// Expects Begin and the text to be done: the timer starts with the interval set there, and the
// layout asked for here measures the new runs. The fade-in counts towards the interval; the
// fade-out comes after it.
void NotificationPanel::Finish() {
  Show();
  if (timer)
    timer->Start();
  SetNeedsLayout();
  RequestRedraw();
}

void NotificationPanel::ShowMessage(const std::u16string& text, const BitmapImage& icon_image) {
  Begin(kMessageSeconds, icon_image);
  SetText(text);
  // An earlier notice may have been placed at a point; without this reset the new one would stay
  // there instead of being centred.
  fixed_position = false;
  Finish();
}

void NotificationPanel::ShowLaunchFeedFailed() {
  Begin(kLaunchFeedFailedSeconds, UIParts::Instance().GetPart("icon.discover"));
  std::vector<TextSegment> segments;
  GetLocalizedSegments(segments, "notification-panel.launch-feed-failed");
  SetSegments(segments, [this] { OpenSupportedSites(); });
  fixed_position = false;
  Finish();
}

void NotificationPanel::ShowMessageSent(PlanePoint point) {
  Begin(kShortSeconds, UIParts::Instance().GetPart("icon.sentmail"));
  SetText(GetLocalizedString("notification-panel.message-sent"));
  Finish();
  PlaceAt(point);
}

void NotificationPanel::ShowLoggedIn() {
  Begin(kShortSeconds, UIParts::Instance().GetPart("icon.loggedin"));
  SetText(GetLocalizedString("notification-panel.successfully-logged-in"));
  Finish();
  PanelContainer* panels = controller ? controller->GetPanelContainer() : nullptr;
  // Takes the place of the login panel, or keeps the notice's present position when there is no
  // container to ask.
  PlaceAt(panels ? panels->LoginPanelPosition() : PlanePoint{position_x, position_y});
}

void NotificationPanel::PlaceAt(PlanePoint point) {
  position_x = point.x;
  position_y = point.y;
  fixed_position = true;
}

void NotificationPanel::SetText(const std::u16string& text) {
  SetSegments({TextSegment{false, {}, text}}, nullptr);
}

// Replaces the previous notice's layers. A plain "See " followed by a link "sites" gives two runs
// and the notice "See sites"; an empty list leaves just the icon. The runs vector owns the layers,
// and AddChild gets a bare pointer.
void NotificationPanel::SetSegments(const std::vector<TextSegment>& segments,
                                    const std::function<void()>& action) {
  runs.clear();
  notice.clear();
  FtFont* font = UiFont(kFontSize);
  for (const TextSegment& segment : segments) {
    notice += segment.text;
    if (segment.is_link) {
      auto link = std::make_unique<TextLinkButton>();
      link->SetFontSize(kFontSize);
      link->SetLinkColor(kLinkColor);
      link->SetPressedColor(kLinkPressedColor);
      link->SetText(segment.text);
      link->SetClickAction(action);
      runs.push_back(std::move(link));
    } else {
      auto run =
          std::make_unique<ImageLayer>(BitmapImage(RenderTextBitmap(segment.text, font, kTextColor)));
      runs.push_back(std::move(run));
    }
    AddChild(runs.back().get());
  }
}

void NotificationPanel::TimerFired() {
  if (timer)
    timer->Stop();
  Hide();
}

void NotificationPanel::OpenSupportedSites() {
  if (!controller)
    return;
  if (StatsLog* log = controller->GetStatsLog()) {
    // Both modes are set before the link is opened, so they are already in place for whatever the
    // opening causes to be logged.
    log->SetPendingEndMode(UserActivityLog_EndFeedEvent_EndFeedMode_kEndClose);
    log->SetPendingCloseMode(UserActivityLog_OrvellaCloseEvent_CloseMode_kCloseGotoSupportedSites);
  }
  controller->OpenLink(ClientPageUrl(u"/supported/"), std::u16string());
}

// Sizes the panel around its contents in one row. With a 24 wide icon and runs 200 wide and 20
// high, the panel is 24 + 10 + 200 + 5 + 36 = 275 wide and 56 high, the text starts at x 52 and
// its y is 18 - 3 = 15.
void NotificationPanel::layout() {
  float runs_width = 0, run_height = 0;
  for (const auto& run : runs) {
    runs_width += run->bounds.width;
    run_height = std::max(run_height, run->bounds.height);
  }
  const float icon_width = icon.bounds.width;
  const float width = icon_width + 10 + runs_width + (runs.empty() ? 0 : 5) + kMargin;
  const float height = run_height + kMargin;
  SetBounds(LmRect{0, 0, width, height});
  if (!fixed_position && window) {
    position_x = HalfRound((window->bounds.width - width) / 2);
    position_y = kCentredTop;
  }
  icon.SetFrame(23, HalfRound((height - icon.bounds.height) / 2) - 3, icon.bounds.width,
                icon.bounds.height);
  float x = icon_width + 28;
  const float y = HalfRound((height - run_height) / 2) - 3;
  for (const auto& run : runs) {
    run->SetFrame(x, y, run->bounds.width, run->bounds.height);
    x += run->bounds.width;
  }
  // The base places the grip from the bounds, so it has to run after SetBounds.
  PanelLayer::layout();
}

// Replaces the base drawing without calling it, so a notice shows no popup background, spinner or
// grip.
void NotificationPanel::draw(Window* target) {
  target->SetAlpha(1);
  if (panel_background.bitmap)
    target->DrawNinePartImage(panel_background, bounds.x, bounds.y, bounds.width, bounds.height);
}

}  // namespace lumetra
