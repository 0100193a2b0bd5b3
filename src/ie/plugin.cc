/*
 * Holds the one published plug-in object and turns launch requests into a launch page address,
 * which it opens. SetHoverElement remembers the page and element the launch button stands for, and
 * a click hands both to Launch; the toolbar passes Launch a page without an element, while
 * LaunchFeed builds its address from script arguments and skips Launch. These paths meet in
 * OpenLaunchUrl, where an empty address opens nothing. Hover state and launching are tied to the
 * application thread, so Start posts its button set-up there. Until Publish has run, the free
 * functions find no plug-in and fall back to doing nothing or answering empty.
 */
#include "src/ie/plugin.h"

#include <atomic>
#include <chrono>

#include "src/core/app/application_thread.h"
#include "src/core/app/local_read_scope.h"
#include "src/core/app/preference_keys.h"
#include "src/core/app/shared_service_mgr.h"
#include "src/core/app/string_utils.h"
#include "src/core/app/url.h"
#include "src/core/feeds/content_feed.h"
#include "src/core/feeds/cookie_jar.h"
#include "src/core/feeds/java_script_page_handler.h"
#include "src/core/feeds/web_page.h"
#include "src/core/service/pyrrax_config.h"
#include "src/core/service/stats_log.h"
#include "src/core/views/ui_controller.h"
#include "src/ie/dll_module.h"
#include "src/ie/launch_button.h"
#include "src/ie/launch_scope_grant.h"
#include "src/ie/thread_queue_ie.h"

namespace lumetra {

namespace {

// Goes from null to the first published plug-in and stays there.
std::atomic<Plugin*> g_current{nullptr};

int64_t NowMilliseconds() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

Plugin::~Plugin() = default;

Plugin* Plugin::Current() {
  return g_current.load(std::memory_order_acquire);
}

// The first caller wins: after Publish(A), Publish(B) leaves A in place and returns A. Callers
// must go on with the returned object; the one that lost is not deleted here.
Plugin* Plugin::Publish(Plugin* instance) {
  std::lock_guard<std::recursive_mutex> hold(ModuleLock());
  Plugin* expected = nullptr;
  g_current.compare_exchange_strong(expected, instance, std::memory_order_acq_rel);
  return g_current.load(std::memory_order_acquire);
}

void Plugin::Start() {
  SharedServiceMgr::Instance().EnsureInitialized();
  // The button and the usage log belong to the application thread; Start
  // may run on a tab's thread.
  const int64_t now = NowMilliseconds();
  // |now| is read before posting, so the log gets the time of the Start call even when the task
  // runs late. The task and the click handler hold a bare |this|, so the plug-in must outlive
  // both.
  ThreadQueueIE::Instance()->Post([this, now] {
    LaunchButton::Instance()->SetClickHandler([this] { launchButtonClicked(); });
    SharedStatsLog::Instance().set_start_time(now);
  });
}

// The mutex is released while services start and the controller is made, because a call back into
// this method from there would deadlock on a non-recursive mutex. The price is the second check
// below, before storing.
UIController* Plugin::GetUIController() {
  DCHECK_ON_APPLICATION_THREAD();
  {
    std::lock_guard<std::mutex> hold(controllerMutex);
    if (uiController)
      return uiController;
  }
  SharedServiceMgr::Instance().EnsureInitialized();
  UIController* made = UIController::Create();
  std::lock_guard<std::mutex> hold(controllerMutex);
  if (uiController) {
    // Another caller stored one first.
    made->DeleteLater();
    return uiController;
  }
  uiController = made;
  return uiController;
}

void Plugin::Shutdown() {
  SharedStatsLog::Instance().LogBrowserProcessEnd();
  SharedStatsLog::Instance().SaveToFile();
  SharedServiceMgr::Instance().Shutdown();
}

// |rect| is x, y, width, height. The icon's position is relative to the element until the screen
// bounds are added: an icon at (5, 8) in an element at (100, 200) is shown at (105, 208).
void Plugin::SetHoverElement(WebPage* page, DomNodePtr element) {
  DCHECK_ON_APPLICATION_THREAD();
  LaunchButton* button = LaunchButton::Instance();
  float rect[4] = {0, 0, 0, 0};
  button->GetSize(&rect[2], &rect[3]);
  // No button over a page while the wall covers it.
  const bool wallShown = IsWallShown();
  if (page && element && page->GetElementIconRect(element, rect) && !wallShown) {
    const DomScreenRect bounds = element->GetScreenBounds();
    rect[0] += bounds.left;
    rect[1] += bounds.top;
    button->ShowAt(rect[0], rect[1], rect[2], rect[3]);
    hoverPage = page;
    hoverElement = std::move(element);
    return;
  }
  // Moving the pointer from the element onto the button ends the element's hover. Hiding or
  // forgetting then would leave the click with nothing to launch.
  if (hoverElement && !button->IsMouseOver()) {
    button->Hide();
    ForgetHover();
  }
}

// Asking creates the controller if there is none yet, so the first hover call can bring up the
// services too.
bool Plugin::IsWallShown() {
  UIController* controller = GetUIController();
  return controller && controller->IsOpen();
}

void Plugin::pageUnloaded(WebPage* page) {
  DCHECK_ON_APPLICATION_THREAD();
  // hoverPage is a plain pointer and must be dropped before the page goes. Other pages' unloading
  // leaves the button alone.
  if (page && page == hoverPage) {
    LaunchButton::Instance()->Hide();
    ForgetHover();
  }
}

void NotifyHostPageUnloaded(WebPage* page) {
  if (Plugin* plugin = Plugin::Current())
    plugin->pageUnloaded(page);
}

// Makes no page: |done| gets null, and from a posted task, so it never runs inside this call.
void Plugin::CreateBackgroundPage(const std::u16string&, std::function<void(WebPage*)> done) {
  ThreadQueueIE::Instance()->Post([done] { done(nullptr); });
}

void Plugin::CloseBackgroundPage(int32_t) {}

void CreateBackgroundPage(const std::u16string& url, std::function<void(WebPage*)> done) {
  DCHECK_ON_APPLICATION_THREAD();
  if (Plugin* plugin = Plugin::Current())
    plugin->CreateBackgroundPage(url, std::move(done));
  else
    ThreadQueueIE::Instance()->Post([done] { done(nullptr); });
}

void CloseBackgroundPage(int32_t page_id) {
  if (Plugin* plugin = Plugin::Current())
    plugin->CloseBackgroundPage(page_id);
}

void Plugin::ForgetHover() {
  hoverPage = nullptr;
  hoverElement.reset();
}

void Plugin::launchButtonClicked() {
  DCHECK_ON_APPLICATION_THREAD();
  if (!hoverPage || !hoverElement)
    return;
  SharedStatsLog::Instance().LogLaunch(hoverPage->url, hoverPage->launchable, kLaunchDom);
  SharedStatsLog::Instance().RecordFeatureUse(kFeatureLaunch);
  // Launching may unload pages; keep what it needs.
  WebPage* page = hoverPage;
  // Launch takes the element by reference, and a pageUnloaded during it would reset hoverElement;
  // the copy keeps the argument intact.
  DomNodePtr element = hoverElement;
  Launch(page, element);
  LaunchButton::Instance()->Hide();
  ForgetHover();
}

// |page| may be null: the launch is then logged with an empty address and Launch opens the home
// view.
void Plugin::LaunchFromToolbar(WebPage* page) {
  DCHECK_ON_APPLICATION_THREAD();
  SharedStatsLog::Instance().LogLaunch(page ? page->url : std::u16string(), page && page->launchable,
                                      kLaunchToolbar);
  SharedStatsLog::Instance().RecordFeatureUse(kFeatureLaunch);
  Launch(page, nullptr);
}

// The active page serves the log alone, so the launch works without one.
void Plugin::LaunchFeed(const std::u16string& feed_url, const std::u16string& item_key,
                        const std::u16string& item_value) {
  DCHECK_ON_APPLICATION_THREAD();
  WebPage* active = GetActivePage();
  SharedStatsLog::Instance().LogLaunch(active ? active->url : std::u16string(), active && active->launchable,
                                      kLaunchJavascript);
  SharedStatsLog::Instance().RecordFeatureUse(kFeatureLaunch);
  OpenLaunchUrl(ScriptLaunchUrl(LaunchPageUrl(), feed_url, item_key, item_value));
}

void Plugin::Launch(WebPage* page, const DomNodePtr& element) {
  DCHECK_ON_APPLICATION_THREAD();
  const std::u16string base = LaunchPageUrl();
  std::u16string url;
  if (page) {
    std::u16string feed_url;
    std::u16string item_id;
    uint32_t content_source = 0;
    // Without an element no item is looked up: |item_id| stays empty and the address carries an
    // empty guid.
    const bool found = element
                           ? page->GetFeedUrlForElement(element, feed_url, content_source, item_id)
                           : page->GetScriptFeedForUrl(feed_url, content_source);
    if (found) {
      url = FeedLaunchUrl(base, feed_url, item_id, content_source);
      // A page the person opened from their disk (or an installation page)
      // launches its own local feed: the tab page may read what it could.
      if (!IsWebUrl(feed_url))
        GrantLaunchScope(url, page->localScope);
    }
  }
  if (url.empty())
    url = HomeLaunchUrl(base);
  if (page) {
    CookieJar::Instance().IncrementCounter(Url(page->url).authority(),
                                           element ? u"thumbnailLaunchCount" : u"toolbarLaunchCount");
  }
  OpenLaunchUrl(url);
}

// The tab is new when the preference reads "yes" in any letter case; a missing configuration or
// any other value means no new tab.
void Plugin::OpenLaunchUrl(const std::u16string& url) {
  DCHECK_ON_APPLICATION_THREAD();
  if (url.empty())
    return;
  std::u16string value;
  if (StoredPropertyGroup* prefs = SharedServiceMgr::Instance().localConfig.get())
    prefs->Get(kPrefLaunchingNewTab, value);
  const bool newTab = CompareNoCase(value.c_str(), u"yes") == 0;
  OpenOwnPage(url, newTab, newTab);
}

void Plugin::uiOpenedOrClosed(UIController*) {
  DCHECK_ON_APPLICATION_THREAD();
  UpdateThreadPriority();
  // Closing one of two windows leaves the count at 1 and the background pages open; they go with
  // the last window.
  if (UIController::OpenWindowCount() == 0)
    CloseAllBackgroundPages();
}

VariantPtr Plugin::GetPageService(WebPage* page, const std::u16string& name) {
  return page ? page->GetService(name) : VariantPtr();
}

std::u16string Plugin::GetCachedBrowserVersion() {
  // Empty doubles as "not looked up yet", so a lookup that yields nothing is tried again at the
  // next call.
  if (browserVersion.empty())
    GetBrowserVersion(&browserVersion);
  return browserVersion;
}

std::u16string GetHostBrowserVersion() {
  Plugin* plugin = Plugin::Current();
  return plugin ? plugin->GetCachedBrowserVersion() : std::u16string();
}

std::u16string Plugin::LaunchPageUrl() {
  return PyrraxConfig::Instance().GetTabPageUrl();
}

// Base "B", feed "f", item "7" and a non-script source 2 give "B#url=f&guid=7&cs=2". Encoding
// keeps an & or # inside a value from splitting the fragment.
std::u16string Plugin::FeedLaunchUrl(const std::u16string& base, const std::u16string& feed_url,
                                     const std::u16string& item_id, uint32_t content_source) {
  // Without a launch page there is nothing to open.
  if (base.empty())
    return {};
  std::u16string url = base + u"#url=" + UrlEncode(feed_url) + u"&guid=" + UrlEncode(item_id);
  // Launch URLs of feeds written in page script carry no content source.
  if (content_source != ContentSources::kJavaScript)
    url += u"&cs=" + Utf8ToWideString(std::to_string(content_source));
  return url;
}

std::u16string Plugin::HomeLaunchUrl(const std::u16string& base) {
  return base.empty() ? std::u16string() : base + u"#f=Home";
}

// Names the item by a key and value pair instead of a guid: "B", "f", "id", "7" give
// "B#url=f&k=id&v=7". Both fields are written even when empty.
std::u16string Plugin::ScriptLaunchUrl(const std::u16string& base, const std::u16string& feed_url,
                                       const std::u16string& item_key,
                                       const std::u16string& item_value) {
  if (base.empty())
    return {};
  return base + u"#url=" + UrlEncode(feed_url) + u"&k=" + UrlEncode(item_key) + u"&v=" +
         UrlEncode(item_value);
}

}  // namespace lumetra
