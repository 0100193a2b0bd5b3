/*
 * Builds the parts of the interface, opens and closes a window around them, and routes URLs, item
 * drags and tooltip calls between them. Create runs Setup once; after that SetupUI and close can
 * alternate, with the same layer tree attached to a new window each time. The window pointer
 * carries the open state: CreateWindowInternal fills it, and close and the destructor clear it
 * before they take the window down. The open-window count, the first-open flag and the host
 * pointer are shared by all controllers of the process.
 */
#include "src/core/views/ui_controller.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>

#include "src/core/account/login_manager.h"
#include "src/core/app/application_thread.h"
#include "src/core/app/file_utils.h"
#include "src/core/app/local_read_scope.h"
#include "src/core/app/preference_keys.h"
#include "src/core/app/screen.h"
#include "src/core/app/shared_service_mgr.h"
#include "src/core/app/show_in_explorer.h"
#include "src/core/app/string_utils.h"
#include "src/core/app/thread_queue.h"
#include "src/core/app/url.h"
#include "src/core/feeds/content_feed.h"
#include "src/core/layout/layout_controller.h"
#include "src/core/render/frame_time_stats.h"
#include "src/core/render/window.h"
#include "src/core/service/pyrrax_config.h"
#include "src/core/service/pyrrax_feed_config.h"
#include "src/core/service/shared_stats_log_updater.h"
#include "src/core/service/stats_log.h"
#include "src/core/service/stats_log_updater.h"
#include "src/core/toolkit/focus_chain.h"
#include "src/core/toolkit/interactive_mode_mgr.h"
#include "src/core/views/content_layer.h"
#include "src/core/views/feed_controller.h"
#include "src/core/views/hud_layer.h"
#include "src/core/views/main_layer.h"
#include "src/core/views/sidebar/layout_manager.h"
#include "src/core/views/sidebar/sidebar_menu.h"
#include "src/core/views/slideshow_controller.h"
#include "src/core/views/tooltip_mgr.h"

namespace lumetra {

namespace {

// What the session log asks of its controller.
class ControllerStatsOwner : public StatsLogOwner {
 public:
  explicit ControllerStatsOwner(UIController* controller) : controller(controller) {}
  // The log is made before the feed controller in Setup and outlives it in the destructor, so
  // there may be no feed controller to ask.
  std::shared_ptr<ContentItem> GetStatsCurrentItem() const override {
    FeedController* feeds = controller->GetFeedController();
    return feeds ? feeds->GetSelectedItem() : nullptr;
  }
  const PyrraxFeedConfig* GetStatsFeedConfig() const override {
    return controller->GetActiveFeedConfig();
  }
  int32_t GetStatsOpenWindowCount() const override { return UIController::OpenWindowCount(); }

 private:
  UIController* const controller;
};

constexpr char16_t kFeedPrefix[] = u"feed:";
constexpr char16_t kScriptFeedPrefix[] = u"jsfeed:";
constexpr char16_t kLayoutPrefix[] = u"layout:";
constexpr char16_t kFilePrefix[] = u"file:";
constexpr char16_t kAuto[] = u"auto";
constexpr char16_t kFlashType[] = u"application/x-shockwave-flash";
constexpr char16_t kSysWindowWidth[] = u"sys.window-width";
constexpr char16_t kSysWindowHeight[] = u"sys.window-height";
constexpr float kNoFrameTime = 1.1920929e-7f;  // 2^-23

int32_t g_openWindowCount = 0;
bool g_firstOpen = true;
// Not owned. Setup reads it once to connect openedOrClosed, so a host set after Create is not told
// of that controller's openings, though OpenUrlInBrowser would still use it.
UIControllerHost* g_host = nullptr;

// Allocated once and not freed, so no destructor runs for it at process exit. An empty function
// means that Window::Create makes the window.
UIController::WindowMaker& WindowMakerForTesting() {
  static auto* maker = new UIController::WindowMaker();
  return *maker;
}

// A whole decimal number (an optional minus, digits, nothing else),
// saturated to 64 bits; empty when the text is not one.
std::optional<int64_t> ParseDecimalInteger(const std::u16string& text) {
  const std::string narrow = WideToUtf8String(text);
  if (narrow.empty())
    return std::nullopt;
  int64_t value = 0;
  const char* end = narrow.data() + narrow.size();
  const auto [ptr, error] = std::from_chars(narrow.data(), end, value);
  // Checked before the range error, because from_chars moves past all the digits even when the
  // value does not fit. "12x" stops at the x and gives empty, while a 1 with thirty zeros reaches
  // the end and is saturated below.
  if (ptr != end)
    return std::nullopt;
  if (error == std::errc::result_out_of_range)
    return narrow[0] == '-' ? std::numeric_limits<int64_t>::min()
                            : std::numeric_limits<int64_t>::max();
  if (error != std::errc())
    return std::nullopt;
  return value;
}

ClientInfo_PerformanceInfo SummarizeFrameTimes(const FrameTimeStats& stats) {
  ClientInfo_PerformanceInfo info;
  info.set_average_frame_ms(stats.MeanMs());
  info.set_min_frame_ms(stats.MinMs());
  info.set_max_frame_ms(stats.MaxMs());
  info.set_variance_ms(stats.VarianceMs());
  info.set_histogram_min_bucket(stats.lower_bound);
  info.set_histogram_max_bucket(stats.upper_bound);
  for (int32_t count : stats.buckets)
    info.add_histogram_buckets(count);
  return info;
}

// Guards the division in GetFrameRate: a mean of 20 ms gives 50 frames per second, and a mean of
// about zero counts as no measurement.
bool HasFrameRate(const FrameTimeStats& stats) {
  return std::abs(stats.MeanMs()) > kNoFrameTime;
}

float GetFrameRate(const FrameTimeStats& stats) {
  return HasFrameRate(stats) ? 1000 / stats.MeanMs() : 0;
}

// A missing store, a missing key and any value other than kPrefYes all count as no.
bool PreferenceIsYes(const char16_t* key) {
  std::u16string value;
  StoredPropertyGroup* prefs = SharedServiceMgr::Instance().localConfig.get();
  return prefs && prefs->Get(key, value) && value == kPrefYes;
}

void SetSystemProperty(const char16_t* key, const std::u16string& value) {
  if (InMemoryPropertyGroup* sys = SharedServiceMgr::Instance().systemProperties.get())
    sys->Set(key, value, PropertyGroup::kChangeCopied);
}

}  // namespace

void SetUIControllerHost(UIControllerHost* host) {
  g_host = host;
}

UIControllerHost* GetUIControllerHost() {
  return g_host;
}

void UIControllerDragEventListener::dragEvent(DragInfo& /*info*/, DragPane::Event /*event*/) {
  ++events_seen;
}

// Life cycle.

UIController::UIController() = default;

// Construction and Setup are separate steps, so the parts are handed a fully constructed
// controller. The caller owns the result and ends it with DeleteLater or delete.
UIController* UIController::Create() {
  DCHECK_ON_APPLICATION_THREAD();
  auto* controller = new UIController;
  controller->Setup();
  return controller;
}

// The order matters. The log comes before the uploader that takes its raw pointer, and the main
// layer before the drag listener is connected to its pane. Parts receive this while later members
// are still null, so a constructor that looks up a sibling can only find those made above it.
void UIController::Setup() {
  statsLog = std::make_unique<StatsLog>(std::make_unique<ControllerStatsOwner>(this));
  focusChain = std::make_unique<FocusChain>();
  interactiveModeMgr = std::make_unique<InteractiveModeMgr>();
  activeFeedConfig = std::make_unique<PyrraxFeedConfig>();
  feedController = FeedController::Create(this);
  layoutManager = LayoutManager::Create(this);
  tooltipMgr = std::make_unique<TooltipMgr>(this);
  sidebarMenuController = std::make_unique<SidebarMenuController>(this);
  slideshow = std::make_unique<SlideshowController>(this);
  mainLayer = std::make_unique<MainLayer>(this);
  statsUploader = std::make_unique<StatsLogUpdater>(statsLog.get());
  dragListener = std::make_unique<UIControllerDragEventListener>(this);
  mainLayer->dragPane.dragEvent.connect(dragListener.get(),
                                        &UIControllerDragEventListener::dragEvent);
  // The host hears of openings and closings only when every part listed here was made.
  if (g_host && focusChain && tooltipMgr && interactiveModeMgr && feedController &&
      layoutManager && sidebarMenuController && slideshow && mainLayer && dragListener)
    openedOrClosed.connect(g_host, &UIControllerHost::uiOpenedOrClosed);
  PyrraxConfig::Instance().changed.connect(this, &UIController::configUpdated);
  SharedServiceMgr::Instance().uiControllers.insert(this);
}

void UIController::DeleteLater() {
  // The task holds only a weak reference to alive_. If the controller was deleted directly in the
  // meantime, or DeleteLater was called twice, the lock fails and nothing is deleted a second
  // time.
  ApplicationQueue()->Post([alive = std::weak_ptr<bool>(alive_), this] {
    if (alive.lock())
      delete this;
  });
}

// Takes the parts down in a fixed order: first the menu, tooltip and slideshow controllers, then
// the window, then the layer tree, and only after that the feed and focus controllers that layers
// can look up. An open window is closed here without the log entries and the openedOrClosed signal
// that close() produces.
UIController::~UIController() {
  DCHECK_ON_APPLICATION_THREAD();
  // Cleared first, so tasks already posted with a weak reference do nothing from here on.
  alive_.reset();
  sidebarMenuController.reset();
  tooltipMgr.reset();
  SlideshowController::Destroy(std::move(slideshow));
  if (window) {
    // Deleted with its owner: the tree leaves it first, and the window goes
    // the way it always goes, later on this thread.
    Window* closing = window;
    // Cleared before the calls below, so anything they trigger that asks GetWindow gets null
    // instead of a window on its way out.
    window = nullptr;
    closing->SetRootLayer(nullptr);
    closing->Hide();
    closing->Close();
    --g_openWindowCount;
  }
  mainLayer.reset();
  dragListener.reset();
  feedController.reset();
  focusChain.reset();
  LayoutManager::Destroy(std::move(layoutManager));
  interactiveModeMgr.reset();
  // An uploader in the middle of a request must not be destroyed under it. Ownership passes to
  // DeleteWhenIdle, and the reset below then finds an empty pointer.
  if (statsUploader && statsUploader->busy())
    BaseUpdater::DeleteWhenIdle(statsUploader.release());
  statsUploader.reset();
  SharedServiceMgr::Instance().uiControllers.erase(this);
  PyrraxConfig::Instance().changed.disconnect(this);
  disconnect_all();
  openedOrClosed.disconnect_all();
}

// Opening and closing.

bool UIController::SetupUI(HWND host, const LmRect& bounds) {
  DCHECK_ON_APPLICATION_THREAD();
  if (window && window->IsShown())
    return false;
  if (host)
    LaunchInTab(host, bounds);
  else
    LaunchFullScreen();
  // No window could be made for any renderer: nothing opened.
  if (!window)
    return false;
  ShowWall();
  return true;
}

void UIController::LaunchFullScreen() {
  std::shared_ptr<Screen> screen = Screen::GetForForegroundWindow();
  // The bounds are read before the screen pointer is moved into the call; without a screen they
  // are a default rectangle.
  const LmRect bounds = screen ? screen->GetBounds() : LmRect();
  CreateWindowInternal(std::move(screen), kFullScreenPlacement, nullptr, bounds);
}

void UIController::LaunchInTab(HWND host, const LmRect& bounds) {
  CreateWindowInternal(Screen::GetForForegroundWindow(), kEmbeddedPlacement, host, bounds);
}

// Does nothing while a window exists, so there is at most one per controller. The window is
// counted, given the layer tree and shown before its size is stored or full screen is toggled, and
// the signal comes last, when listeners can already find the window through GetWindow.
void UIController::CreateWindowInternal(std::shared_ptr<Screen> screen, int32_t mode, HWND host,
                                        const LmRect& bounds) {
  DCHECK_ON_APPLICATION_THREAD();
  if (window)
    return;
  layoutManager->CloseLayout();
  const WindowMaker& maker = WindowMakerForTesting();
  window = maker ? maker(bounds, this, std::move(screen), mode, host)
                 : Window::Create(bounds, this, std::move(screen), mode, host);
  // A failed creation leaves the count, the first-open flag and the listeners untouched; SetupUI
  // sees the null pointer and returns false.
  if (!window)
    return;
  ++g_openWindowCount;
  window->SetRootLayer(mainLayer.get());
  window->Show();
  StoreWindowSize(window->bounds.width, window->bounds.height);
  if (PreferenceIsYes(kPrefLaunchingStartFullscreen))
    ToggleFullScreen();
  // Cleared before the call, so the login is restored once per process, whichever controller opens
  // first.
  if (g_firstOpen) {
    g_firstOpen = false;
    LoginManager::Instance().relogin();
  }
  openedOrClosed(this);
}

// Ends one use of the wall but keeps the controller and its layers for the next. It empties the
// feed and display, saves the frame statistics, takes the window down, puts the panels and search
// field back to their starting state, and then logs and uploads. Without a window it does nothing,
// so a second call is harmless.
void UIController::close() {
  DCHECK_ON_APPLICATION_THREAD();
  if (!window)
    return;
  feedController->ClearFeed();
  mainLayer->content.SetDisplay(nullptr);
  mainLayer->dragPane.CancelDrag();

  SharedStatsLog& shared = SharedStatsLog::Instance();
  // Read while the window is still attached, since the statistics belong to it.
  shared.SetPerformanceInfo(SummarizeFrameTimes(window->frame_stats),
                            SummarizeFrameTimes(window->flash_frame_stats));
  if (HasFrameRate(window->frame_stats))
    shared.SetFpsSample(GetFrameRate(window->frame_stats));

  Window* closing = window;
  // Detached from the controller first, as in the destructor; the local pointer carries the window
  // through the remaining steps.
  window = nullptr;
  if (focusChain->window)
    focusChain->LoseCurrentGroup();
  // Focus and the root are removed before the window closes, because the layer tree belongs to the
  // controller and must outlive it.
  closing->SetFocusedLayer(nullptr);
  closing->SetRootLayer(nullptr);
  closing->Hide();
  closing->Close();

  HudLayer& hud = mainLayer->hud;
  hud.SetToolbarsHidden(false, false);
  hud.statusPanel.hidden = true;
  hud.aboutPanel.hidden = true;
  // Hidden as closed, or the logo could never open it again; the focus it
  // kept belonged to the window that is gone.
  hud.aboutPanel.open = false;
  hud.aboutPanel.saved_focus = nullptr;
  if (hud.panelContainer.notificationPanel)
    hud.panelContainer.notificationPanel->hidden = true;
  hud.upperNav.searchLayer.SetSearchText(std::u16string());
  hud.upperNav.searchLayer.has_text = !hud.upperNav.searchLayer.GetSearchText().empty();

  // The close entries are written before the flush is requested and the uploaders run, so that
  // this upload can include them.
  statsLog->HideAllItems();
  statsLog->LogClose();
  shared.LogClose();
  statsUploader->flush_requested = true;
  statsUploader->RunOnce();
  SharedStatsLogUpdater::Instance().RunOnce();
  --g_openWindowCount;
  // Sent with the window pointer already null and the count lowered. TooltipMgr relies on this: it
  // finds no window and hides its label.
  openedOrClosed(this);
}

bool UIController::IsOpen() {
  return window && window->IsShown();
}

// Display and full screen.

void UIController::ShowWall() {
  DCHECK_ON_APPLICATION_THREAD();
  ContentLayer& content = mainLayer->content;
  if (content.current() == &content.wall)
    return;
  // The slideshow stops before the wall replaces the current display. When the wall is already
  // showing, the early return leaves everything as it is.
  slideshow->Stop();
  content.SwitchTo(&content.wall);
}

void UIController::ShowDetail() {
  DCHECK_ON_APPLICATION_THREAD();
  ContentLayer& content = mainLayer->content;
  if (content.current() != &content.detail)
    content.SwitchTo(&content.detail);
  // Reset even when the detail view was already showing, so each call starts it non-interactive
  // and with the selection time at zero.
  interactiveModeMgr->SetInteractive(false);
  interactiveModeMgr->set_selection_time(0);
}

bool UIController::IsWallMode() const {
  return mainLayer && mainLayer->content.current() == &mainLayer->content.wall;
}

bool UIController::IsDetailMode() const {
  return mainLayer && mainLayer->content.current() == &mainLayer->content.detail;
}

// Flips the flag and both navigation bars even without a window; the history buttons are visible
// only in full screen.
void UIController::ToggleFullScreen() {
  DCHECK_ON_APPLICATION_THREAD();
  fullScreen = !fullScreen;
  mainLayer->hud.upperNav.SetHistoryButtonsHidden(!fullScreen);
  mainLayer->hud.lowerNav.UpdateFullScreenButton(fullScreen);
  if (window)
    window->ToggleFullScreen();
}

// Toggles only when the placement differs from the one wanted. With leave true, a window in mode 1
// toggles and one in mode 3 stays; with leave false it is the other way round, so the call then
// enters full screen.
void UIController::LeaveFullScreenIfNeeded(bool leave) {
  if (!window)
    return;
  if ((leave && window->placement_mode == kFullScreenPlacement) ||
      (!leave && window->placement_mode == kEmbeddedPlacement))
    ToggleFullScreen();
}

// URLs.

void UIController::OpenUrl(const std::u16string& url, const std::u16string& item_id,
                           const NavigationArguments* arguments) {
  DCHECK_ON_APPLICATION_THREAD();
  const ContentFeedPtr& feed = feedController->GetCurrentFeed();
  // Resolving comes before the prefix tests, so a relative link is judged by the address it leads
  // to. With no current feed the text is used as given.
  const std::u16string resolved = feed ? ResolveUrl(feed->GetUrl(), url) : url;
  if (StartsWith(resolved, kFeedPrefix) || StartsWith(resolved, kScriptFeedPrefix)) {
    SharedStatsLog::Instance().RecordFeatureUse(kFeatureFeedOrLayoutUrl);
    // Made as outside input: no local file or folder opens this way.
    if (ContentFeedPtr opened = ContentFeed::CreateForUrl(resolved))
      feedController->OpenFeed(opened);
  } else if (StartsWith(resolved, kLayoutPrefix)) {
    SharedStatsLog::Instance().RecordFeatureUse(kFeatureFeedOrLayoutUrl);
    layoutManager->OpenLayoutUri(resolved);
  } else {
    // A plain click gives the current tab in front, Control a new tab behind, and the preference a
    // new tab in front, overriding Control.
    const bool control = window && (window->last_event.modifiers & kModifierControl);
    bool new_tab = control;
    bool foreground = !control;
    if (PreferenceIsYes(kPrefLinkoutNewTab))
      new_tab = foreground = true;
    OpenUrlInBrowser(resolved, new_tab, foreground, arguments);
  }
  if (!item_id.empty()) {
    // Stored before the attempt, so an item the feed does not hold yet stays pending. The current
    // feed is fetched again because the steps above may have opened another one.
    feedController->pending_item_id = item_id;
    feedController->ApplyPendingItem(feedController->GetCurrentFeed());
  }
}

void UIController::OpenUrlInBrowser(const std::u16string& url, bool new_tab, bool foreground,
                                    const NavigationArguments* arguments) {
  DCHECK_ON_APPLICATION_THREAD();
  // Only a background tab opened from a full-screen window matters here, since the window would
  // cover it. The task runs after the host has been given the URL, and checks alive_ because the
  // controller may be deleted in between.
  if (!PyrraxConfig::Instance().IsOrvellaTabUrl(url) && new_tab && !foreground && window &&
      window->placement_mode == kFullScreenPlacement) {
    ApplicationQueue()->Post([alive = std::weak_ptr<bool>(alive_), this] {
      if (alive.lock())
        LeaveFullScreenIfNeeded(true);
    });
  }
  if (StartsWith(url, kFilePrefix)) {
    // Links come from feeds, layouts and pages: only a file the shown feed
    // may read itself (a local folder's, the person's own) is shown, in its
    // folder, and never opened.
    const ContentFeedPtr& feed = feedController->GetCurrentFeed();
    const std::u16string allowed = feed ? feed->GetLocalReadScope().ResolveAllowedFile(url) : u"";
    if (!allowed.empty())
      ShowInExplorer(FileUrlToPath(allowed));
    // A file URL ends here whether or not it was allowed, so the host is not handed one.
    return;
  }
  if (g_host)
    g_host->OpenUrl(url, new_tab, foreground, arguments);
}

// Other.

int32_t UIController::GetMultisampleLevel() {
  int64_t level = PyrraxConfig::Instance().current_config().renderer_config().multisample_level();
  std::u16string text;
  StoredPropertyGroup* prefs = SharedServiceMgr::Instance().localConfig.get();
  // The preference wins only when it is a whole number: "64" becomes 16 and "-2" becomes 0 in the
  // clamp below, while "auto" or "4x" keeps the configured level. Clamping in 64 bits comes before
  // the cast, so a saturated value cannot wrap.
  if (prefs && prefs->Get(kPrefGfxMultisampling, text) && text != kAuto) {
    if (std::optional<int64_t> chosen = ParseDecimalInteger(text))
      level = *chosen;
  }
  // The back ends halve the level until a format exists: a negative or huge
  // one must not reach them.
  return static_cast<int32_t>(std::clamp<int64_t>(level, kMinMultisampleLevel, kMaxMultisampleLevel));
}

// Starts a drag with a picture centred on its anchor point. The item and bitmap also travel as
// attachments under their type keys; a null item is not logged but the drag still starts.
void UIController::BeginItemDrag(const ContentItemPtr& item, BitmapPtr bitmap) {
  DCHECK_ON_APPLICATION_THREAD();
  if (!window)
    return;
  if (item)
    statsLog->LogItemEvent(item, kItemDrag);
  auto image = std::make_unique<DragImageLayer>(bitmap);
  image->anchor_x = image->anchor_y = 0.5f;
  image->bounds = LmRect{0, 0, kDragImageSize, kDragImageSize};
  auto info = std::make_unique<DragInfo>();
  info->attachments[kDragTypeContentItem] = std::make_shared<DragAttachmentT<ContentItemPtr>>(item);
  info->attachments[kDragTypeImage] = std::make_shared<DragAttachmentT<BitmapPtr>>(bitmap);
  // Set before the drag begins. While a layer is captured, TooltipMgr::CheckHoverDelay shows no
  // tooltip.
  window->captured_layer = &mainLayer->dragPane;
  mainLayer->dragPane.BeginDrag(std::move(image), std::move(info));
}

void UIController::configUpdated() {
  SetSystemProperty(kSysConfigCookie, PyrraxConfig::Instance().GetCookie());
}

// Window controller.

void UIController::CheckTooltipHoverDelay(Layer* layer, Window* target) {
  // Null while Setup is still building the parts and again once the destructor has dropped the
  // manager; the window may call in either phase.
  if (tooltipMgr)
    tooltipMgr->CheckHoverDelay(layer, target);
}

void UIController::TooltipHoverChanged(double time, Layer* old_layer, Layer* new_layer) {
  if (tooltipMgr)
    tooltipMgr->HoverChanged(time, old_layer, new_layer);
}

bool UIController::IsShowingTooltipOf(Layer* layer) {
  return tooltipMgr && tooltipMgr->IsShowingTooltipOf(layer);
}

void UIController::HideTooltip() {
  if (tooltipMgr)
    tooltipMgr->HideTooltip(tooltipMgr->currentLayer);
}

bool UIController::IsSelectedItemFlash() {
  ContentItemPtr item = feedController ? feedController->GetSelectedItem() : nullptr;
  return item && item->GetPrimaryContent().type == kFlashType;
}

// Publishes the size as text in the system properties; CreateWindowInternal calls it for the first
// size of a new window.
void UIController::StoreWindowSize(float width, float height) {
  SetSystemProperty(kSysWindowWidth, FloatToWideString(width));
  SetSystemProperty(kSysWindowHeight, FloatToWideString(height));
}

void UIController::MainLayersNeedLayout() {
  if (!mainLayer)
    return;
  mainLayer->hud.SetNeedsLayout();
  mainLayer->content.SetNeedsLayout();
  if (NotificationPanel* notice = mainLayer->hud.panelContainer.notificationPanel.get())
    notice->SetNeedsLayout();
}

// Parts of the main layer.

ContentLayer* UIController::GetContentLayer() const {
  // This pointer and those from the getters below lead into the main layer, so they stay valid
  // while the window is closed and end with the controller.
  return mainLayer ? &mainLayer->content : nullptr;
}

HudLayer* UIController::GetHudLayer() const {
  return mainLayer ? &mainLayer->hud : nullptr;
}

WallLayer* UIController::GetWallLayer() const {
  return mainLayer ? &mainLayer->content.wall : nullptr;
}

PanelContainer* UIController::GetPanelContainer() const {
  return mainLayer ? &mainLayer->hud.panelContainer : nullptr;
}

DragPane* UIController::GetDragPane() const {
  return mainLayer ? &mainLayer->dragPane : nullptr;
}

// Process-wide.

int32_t UIController::OpenWindowCount() {
  // Raised in CreateWindowInternal and lowered in close or the destructor; because both clear the
  // window pointer, a window is not subtracted twice.
  return g_openWindowCount;
}

bool UIController::IsFirstOpen() {
  return g_firstOpen;
}

void UIController::SetWindowMakerForTesting(WindowMaker maker) {
  // An empty maker restores Window::Create.
  WindowMakerForTesting() = std::move(maker);
}

void UIController::ResetFirstOpenForTesting() {
  g_firstOpen = true;
}

// What the layout layers and the toolkit ask of the controller without
// knowing the views.

StatsLog* GetLayoutStatsLog(UIController* controller) {
  return controller->GetStatsLog();
}

ContentItemPtr GetLayoutSelectedItem(UIController* controller) {
  FeedController* feeds = controller->GetFeedController();
  return feeds ? feeds->GetSelectedItem() : nullptr;
}

void OpenLayoutUrlFor(UIController* controller, const std::u16string& url,
                      const std::u16string& select_item) {
  controller->OpenUrl(url, select_item, nullptr);
}

InteractiveModeMgr* InteractiveModeOf(WindowController* controller) {
  // Gives null for a null controller and for a window controller of another type, so callers must
  // check the result.
  auto* ui = dynamic_cast<UIController*>(controller);
  return ui ? ui->GetInteractiveModeMgr() : nullptr;
}

}  // namespace lumetra
