/*
 * Keeps the browser's live documents, tabs and off-screen pages in step with the events of the
 * browser helper objects, and opens URLs through the active page's browser. Page events build and
 * drop entries in pages_, with active_page_ an index into that list; tab registration does the
 * same for tabs_ and active_tab_, under ModuleLock because other threads read them. An open goes
 * from the URL check to Navigate2, is posted again while the browser is not ready, and ends at the
 * desktop's opener when that does not help. The shared instance must exist first: making it
 * installs the hooks the portable core calls.
 */
#include "src/ie/plugin_ie.h"

#include <cstring>
#include <mutex>

#include "platform/browser/browser.h"
#include "platform/browser/browser_events.h"
#include "platform/browser/web_browser.h"
#include "platform/com/bstr.h"
#include "platform/win32/module.h"
#include "platform/win32/shell.h"
#include "platform/win32/thread_priority.h"
#include "platform/win32/user.h"
#include "src/core/app/application_thread.h"
#include "src/core/app/file_utils.h"
#include "src/core/app/local_read_scope.h"
#include "src/core/app/plugin_module.h"
#include "src/core/app/string_utils.h"
#include "src/core/app/url.h"
#include "src/core/app/utf.h"
#include "src/core/feeds/content_feed.h"
#include "src/core/service/pyrrax_config.h"
#include "src/core/views/ui_controller.h"
#include "src/ie/browser_version.h"
#include "src/ie/command_line_grant.h"
#include "src/ie/dll_module.h"
#include "src/ie/thread_queue_ie.h"
#include "src/ie/updater.h"
#include "src/win/com_identity.h"
#include "src/win/error_message_box.h"
#include "src/win/window_win.h"

namespace lumetra {

namespace {

// What the platform's user-agent query is given to write into.
constexpr DWORD kUserAgentBufferBytes = 2048;

std::u16string ResolveResource(const std::u16string& name) {
  return PluginIE::Instance()->GetResourcePath(name);
}

// What a page may make the plug-in read of the local disk: the person's own
// file named on the command line, an installation page what the
// installation shows (also when the person named it: the sample gallery),
// any other page nothing (a "file:" page reached from the web included).
LocalReadScope LocalReadScopeOfPage(const std::u16string& url) {
  // Asked before the installation test, so the grant is looked up for every page whichever scope
  // is then returned.
  const bool named = TakeCommandLineGrant(url);
  if (LocalReadScope::ForInstallation().Allows(url))
    return LocalReadScope::ForInstallationPages();
  if (named)
    return LocalReadScope::ForPersonsFile(url);
  return LocalReadScope();
}

// A folder the person opened (or one of the installation's) shows its
// pictures: its folder feed is registered on the page under the page's own
// URL, where the local-folder page handler finds it. No other page gets one.
void AddOwnFolderFeed(WebPage* page) {
  // Reads localScope, so PageLoaded has to set it first. The disk is asked about the path only
  // once the scope has allowed the folder.
  if (!page->localScope.AllowsFolder(page->url) || !IsDirectory(FileUrlToPath(page->url)))
    return;
  page->AddFeed(ContentFeed::Create(page->url, ContentSources::kLocalFile, page->localScope));
}

// A VARIANT owned for the length of one navigation.
struct OwnedVariant {
  // VariantClear frees what the vt field says is held: a BSTR stored here with VT_BSTR must not be
  // freed by hand as well.
  VARIANT value;
  OwnedVariant() { VariantInit(&value); }
  ~OwnedVariant() { VariantClear(&value); }
  OwnedVariant(const OwnedVariant&) = delete;
  OwnedVariant& operator=(const OwnedVariant&) = delete;
};

}  // namespace

// Gives the published instance, making it on first use. Several threads may get past the first
// test together and each build a candidate, but Publish accepts one of them; the others return
// that one and their unique_ptr deletes the spare. The casts hold because PluginIE is the only
// implementation that is published.
PluginIE* PluginIE::Instance() {
  if (Plugin* current = Current())
    return static_cast<PluginIE*>(current);
  // Made outside the lock; the thread that loses the race drops its spare.
  std::unique_ptr<PluginIE> made(new PluginIE);
  PluginIE* candidate = made.get();
  Plugin* published = Publish(candidate);
  if (published != candidate)
    return static_cast<PluginIE*>(published);
  // Only the thread whose candidate was published gets this far, so the hooks below and Start run
  // once in the process.
  made.release();  // lives until the process ends
  SetUIControllerHost(candidate);
  SetResourcePathResolver(&ResolveResource);
  SetTopLevelWindowSource([] { return PluginIE::Instance()->GetTopLevelWindow(); });
  // The opener may be called away from the application thread, while OpenUrl checks that it is on
  // it; hence the post, with the URL copied into the task.
  SetSupportPageOpener([](const std::u16string& url) {
    ThreadQueueIE::Instance()->Post([url] { PluginIE::Instance()->OpenUrl(url, true, true); });
  });
  candidate->Start();
  // Posted so the handler is set on the application thread, where OfferUpdate has to run. The bare
  // pointer stays good because the instance is never deleted.
  ThreadQueueIE::Instance()->Post([candidate] {
    // The service's answers offer their updates here; cached copies never do.
    PyrraxConfig::Instance().SetUpdateOfferHandler(
        [candidate](const std::u16string& version, const std::u16string& url,
                    const std::u16string& signature) { candidate->OfferUpdate(version, url, signature); });
  });
  return candidate;
}

PluginIE::~PluginIE() = default;

// Matches by browser, not by document: two different documents shown in turn by one browser give
// the same index. Entries whose browser cannot be reached are passed over, so they cannot be found
// this way.
int PluginIE::FindPageIndex(IHTMLDocument2* document) {
  ovp::ComPtr<IWebBrowser2> browser;
  if (!document || FAILED(GetWebBrowserOfObject(document, browser.Put())) || !browser)
    return -1;
  for (size_t i = 0; i < pages_.size(); ++i) {
    ovp::ComPtr<IWebBrowser2> other;
    // Two interface pointers to one COM object may differ in value, so object identity is compared
    // and not the pointers.
    if (SUCCEEDED(GetWebBrowserOfObject(pages_[i].document->document(), other.Put())) &&
        IsSameComObject(browser.Get(), other.Get()))
      return static_cast<int>(i);
  }
  return -1;
}

// Looks among the user's pages first and then among the off-screen ones. The pointer stays owned
// by its list entry and is good only until that page is unloaded or closed.
WebPage* PluginIE::FindPageForDocument(IHTMLDocument2* document) {
  const int index = FindPageIndex(document);
  if (index >= 0)
    return pages_[index].page.get();
  for (const auto& background : backgroundPages_) {
    if (background->HoldsDocument(document))
      return background->GetWebPage();
  }
  return nullptr;
}

void PluginIE::CreateBackgroundPage(const std::u16string& url,
                                    std::function<void(WebPage*)> done) {
  DCHECK_ON_APPLICATION_THREAD();
  // Starts an off-screen load. Success here means only that the load has begun: the page then
  // reports through the callback given to Initialize. A failure of Initialize or Load is answered
  // before this method returns, with null.
  ovp::ComPtr<CBackgroundWebPage> page = ovp::MakeComObject<CBackgroundWebPage>();
  // The completion is the owner's either way: the page's on success, here
  // on a failure.
  auto shared = std::make_shared<std::function<void(WebPage*)>>(std::move(done));
  HRESULT hr = page->Initialize([shared](WebPage* loaded) { (*shared)(loaded); });
  if (SUCCEEDED(hr)) {
    // Listed before Load, so the page can already be found by document or by id if something asks
    // while the load is starting. A failed Load takes it off again.
    backgroundPages_.push_back(page);
    hr = page->Load(url);
    if (FAILED(hr))
      std::erase(backgroundPages_, page);
  }
  if (FAILED(hr)) {
    // Closed and released before the completion runs, so the caller hears of the failure when the
    // page is already gone from the list.
    page->Close();
    page.Reset();
    (*shared)(nullptr);
  }
}

void PluginIE::CloseBackgroundPage(int32_t page_id) {
  DCHECK_ON_APPLICATION_THREAD();
  WebPage* page = WebPage::FromId(page_id);
  if (!page)
    return;
  for (auto it = backgroundPages_.begin(); it != backgroundPages_.end(); ++it) {
    if ((*it)->web_page() == page) {
      // The reference is moved out and the entry erased before Close, so the page stays alive
      // during the call and a change to the list made from within it does no harm. The iterator is
      // invalid after the erase, hence the return straight after.
      ovp::ComPtr<CBackgroundWebPage> closing = std::move(*it);
      backgroundPages_.erase(it);
      closing->Close();
      return;
    }
  }
}

void PluginIE::CloseAllBackgroundPages() {
  DCHECK_ON_APPLICATION_THREAD();
  // Emptied first: closing one may close another by its page id.
  std::vector<ovp::ComPtr<CBackgroundWebPage>> closing;
  closing.swap(backgroundPages_);
  for (auto& page : closing)
    page->Close();
}

// Adds a page for a browser that has none yet. Since FindPageIndex compares browsers, a second
// document in the same browser is ignored until PageUnloaded has removed the first.
void PluginIE::PageLoaded(IHTMLDocument2* document, HWND worker_window, int tab_id) {
  DCHECK_ON_APPLICATION_THREAD();
  if (!document || FindPageIndex(document) >= 0)
    return;
  BSTR url_text = nullptr;
  if (FAILED(document->get_URL(&url_text)) || !url_text)
    return;
  const std::u16string url = ovp::BstrToU16String(url_text);
  // get_URL hands its string over to the caller, so it is freed here once copied.
  SysFreeString(url_text);
  PageEntry entry;
  entry.document = std::make_shared<DomDocumentIE>(document, worker_window);
  entry.page = std::make_unique<WebPage>(url, this, entry.document);
  entry.tab_id = tab_id;
  WebPage* page = entry.page.get();
  // Before the handlers see the page: they make its feeds with it.
  page->localScope = LocalReadScopeOfPage(url);
  AddOwnFolderFeed(page);
  // Listed before the notifications, so handlers can find the page by its document. Moving the
  // entry moves only the owning pointer; the WebPage stays at its address and |page| remains good.
  pages_.push_back(std::move(entry));
  page->NotifyPageLoaded();
  page->NotifyPageReady();
}

void PluginIE::TabActivated(IHTMLDocument2* document, HWND worker_window, int tab_id) {
  DCHECK_ON_APPLICATION_THREAD();
  int index = FindPageIndex(document);
  // The helper object's tab may come to the front before its page was recorded, so the page is
  // made now. PageLoaded can decline, for instance when the document gives no URL; the index is
  // then still -1 and no page is active.
  if (index < 0) {
    PageLoaded(document, worker_window, tab_id);
    index = FindPageIndex(document);
  }
  active_page_ = index;
  std::lock_guard<std::recursive_mutex> hold(ModuleLock());
  // A worker window that was never registered leaves no tab active.
  active_tab_ = -1;
  for (size_t i = 0; i < tabs_.size(); ++i) {
    if (tabs_[i].first == worker_window)
      active_tab_ = static_cast<int>(i);
  }
}

void PluginIE::PageUnloaded(IHTMLDocument2* document) {
  DCHECK_ON_APPLICATION_THREAD();
  const int index = FindPageIndex(document);
  if (index >= 0)
    PageUnloadedAt(static_cast<size_t>(index));
}

// Removes one entry and finds the active index anew by page pointer, since the erase shifts later
// entries down: with three pages and index 2 active, unloading index 0 leaves index 1 active. If
// the active page itself goes, |active| is null, matches no entry, and active_page_ stays -1.
void PluginIE::PageUnloadedAt(size_t index) {
  WebPage* active = GetActivePage();
  WebPage* page = pages_[index].page.get();
  // Sent while the page is still listed and whole, so handlers can look it up one last time.
  page->NotifyPageUnloaded();
  if (active == page)
    active = nullptr;
  // Off the list before it goes, so nothing reached from its destructor
  // finds it.
  PageEntry gone = std::move(pages_[index]);
  pages_.erase(pages_.begin() + static_cast<std::ptrdiff_t>(index));
  gone.page.reset();
  active_page_ = -1;
  for (size_t i = 0; i < pages_.size(); ++i) {
    if (pages_[i].page.get() == active)
      active_page_ = static_cast<int>(i);
  }
}

void PluginIE::TabClosed(int tab_id) {
  DCHECK_ON_APPLICATION_THREAD();
  // By index rather than by document: a closed tab's browser can no longer
  // be reached, and its pages must still go.
  for (size_t i = pages_.size(); i-- > 0;) {
    // Walking from the end keeps the indices still to be visited right after an erase. The size is
    // tested again because unload handlers run inside PageUnloadedAt and may shorten the list.
    if (i < pages_.size() && pages_[i].tab_id == tab_id) {
      // Cleared first, so GetActivePage answers null to the unload handlers of a tab that is
      // already closed.
      if (active_page_ == static_cast<int>(i))
        active_page_ = -1;
      PageUnloadedAt(i);
    }
  }
}

void PluginIE::DocumentCompleted() {
  DCHECK_ON_APPLICATION_THREAD();
  document_completed_ = true;
  if (!welcome_url_.empty()) {
    // Taken out of the member before the open, so a further call finds nothing waiting and the
    // welcome page opens once.
    const std::u16string url = std::move(welcome_url_);
    welcome_url_.clear();
    OpenUrl(url, true, true);
  }
}

void PluginIE::ResetForTesting() {
  DCHECK_ON_APPLICATION_THREAD();
  document_completed_ = false;
  welcome_url_.clear();
  open_retry_count_ = 0;
  new_tab_gate_ = true;
  updater_ = nullptr;
}

void PluginIE::OpenWelcomePage(const std::u16string& url) {
  DCHECK_ON_APPLICATION_THREAD();
  // Waits for the first completed document, or goes out at once if there has been one. A second
  // URL set while the first still waits replaces it.
  welcome_url_ = url;
  if (document_completed_)
    DocumentCompleted();
}

void PluginIE::RegisterTab(HWND worker_window, int tab_id) {
  std::lock_guard<std::recursive_mutex> hold(ModuleLock());
  for (auto& [window, id] : tabs_) {
    // A window registered twice keeps its first tab id.
    if (window == worker_window)
      return;
  }
  tabs_.emplace_back(worker_window, tab_id);
}

void PluginIE::UnregisterTab(HWND worker_window) {
  std::lock_guard<std::recursive_mutex> hold(ModuleLock());
  for (size_t i = 0; i < tabs_.size(); ++i) {
    if (tabs_[i].first != worker_window)
      continue;
    tabs_.erase(tabs_.begin() + static_cast<std::ptrdiff_t>(i));
    const int removed = static_cast<int>(i);
    // Keeps active_tab_ on the same tab after the erase: with tab 3 active, removing tab 1 makes
    // it 2, removing tab 3 makes it -1, and removing tab 5 changes nothing.
    if (active_tab_ == removed)
      active_tab_ = -1;
    else if (active_tab_ > removed)
      --active_tab_;
    return;
  }
}

HWND PluginIE::FindTabWindow(int tab_id) {
  std::lock_guard<std::recursive_mutex> hold(ModuleLock());
  for (auto& [window, id] : tabs_) {
    if (id == tab_id)
      return window;
  }
  return nullptr;
}

HWND PluginIE::ActiveTabWindow() {
  std::lock_guard<std::recursive_mutex> hold(ModuleLock());
  return active_tab_ >= 0 ? tabs_[active_tab_].first : nullptr;
}

void PluginIE::OfferUpdate(const std::u16string& version, const std::u16string& url,
                           const std::u16string&) {
  DCHECK_ON_APPLICATION_THREAD();
  if (updater_)
    return;
  ovp::ComPtr<CUpdate> update = ovp::MakeComObject<CUpdate>();
  // Set before DoUpdate, so an offer that arrives during the call is already a later one and is
  // ignored.
  updater_ = ovp::ComPtr<ILumetraUpdater>(update.Get());
  ovp::ScopedBstr bstr_version(version), bstr_url(url);
  if (bstr_version.Get() && bstr_url.Get())
    updater_->DoUpdate(bstr_version.Get(), bstr_url.Get());
}

int PluginIE::active_tab_id() {
  std::lock_guard<std::recursive_mutex> hold(ModuleLock());
  return active_tab_ >= 0 ? tabs_[active_tab_].second : 0;
}

WebPage* PluginIE::GetActivePage() {
  DCHECK_ON_APPLICATION_THREAD();
  if (active_page_ < 0 || active_page_ >= static_cast<int>(pages_.size()))
    return nullptr;
  return pages_[active_page_].page.get();
}

bool PluginIE::OpenUrl(const std::u16string& url, bool new_tab, bool foreground,
                       const NavigationArguments* arguments) {
  DCHECK_ON_APPLICATION_THREAD();
  if (!IsWebUrl(url))
    return false;
  return OpenAllowedUrl(url, new_tab, foreground, arguments);
}

bool PluginIE::OpenOwnPage(const std::u16string& url, bool new_tab, bool foreground) {
  DCHECK_ON_APPLICATION_THREAD();
  // The installation's pages are the product's own; no other local file is.
  if (!IsWebUrl(url) && !LocalReadScope::ForInstallation().Allows(url))
    return false;
  return OpenAllowedUrl(url, new_tab, foreground, nullptr);
}

// Navigates the active page's browser. True means the URL was taken on, not that it has opened:
// the open may still be waiting in a posted retry or for the desktop. E_UNEXPECTED is treated as a
// browser not ready yet and retried; other failures go to the desktop.
bool PluginIE::OpenAllowedUrl(const std::u16string& url, bool new_tab, bool foreground,
                              const NavigationArguments* arguments) {
  const int active = active_page_;
  if (active < 0 || active >= static_cast<int>(pages_.size()) || !pages_[active].document) {
    RetryOpenUrl(url, new_tab, foreground);
    return true;
  }
  ovp::ComPtr<IWebBrowser2> browser;
  HRESULT hr = GetWebBrowserOfObject(pages_[active].document->document(), browser.Put());
  if (FAILED(hr) || !browser) {
    if (hr == E_UNEXPECTED)
      RetryOpenUrl(url, new_tab, foreground);
    else
      PostShellOpen(url, new_tab && !foreground);
    return true;
  }

  OwnedVariant target, flags, empty;
  target.value.vt = VT_BSTR;
  target.value.bstrVal = ovp::AllocBstr(url);
  if (!target.value.bstrVal) {
    PostShellOpen(url, new_tab && !foreground);
    return true;
  }
  flags.value.vt = VT_I4;
  flags.value.lVal = 0;
  NavigationArguments given;
  if (arguments) {
    // Copies the struct but not the VARIANTs it points to, so the flag changes below are written
    // into the caller's own flags. Members left null are pointed at an empty VARIANT.
    given = *arguments;
    if (!given.flags) given.flags = &empty.value;
    if (!given.target) given.target = &empty.value;
    if (!given.post_data) given.post_data = &empty.value;
    if (!given.headers) given.headers = &empty.value;
    if (given.flags->vt == VT_I4)
      given.flags->lVal &= ~navNewWindowsManaged;
  }

  const int version = GetIEMajorVersion();
  LONG open = 0;
  if (new_tab) {
    if (version == 6) {
      if (!foreground) {
        // That browser has no background tabs: a new program window that
        // does not take the focus.
        ShellOpen(url, true);
        return true;
      }
      open = navOpenInNewWindow;
    } else {
      open = foreground ? navOpenInNewTab : navOpenInBackgroundTab;
    }
  }
  // Cleared before Navigate2 and not after, because a new tab's helper object may read the gate as
  // soon as the navigation starts.
  new_tab_gate_ = false;
  if (arguments && given.flags->vt == VT_I4) {
    given.flags->lVal |= open;
    hr = browser->Navigate2(&target.value, given.flags, given.target, given.post_data,
                            given.headers);
  } else {
    flags.value.lVal = open;
    hr = browser->Navigate2(&target.value, &flags.value, &empty.value, &empty.value, &empty.value);
  }
  if (SUCCEEDED(hr)) {
    // The count is shared by all opens, so a success gives the next one its full number of
    // retries.
    open_retry_count_ = 0;
  } else if (hr == E_UNEXPECTED) {
    RetryOpenUrl(url, new_tab, foreground);
  } else {
    PostShellOpen(url, new_tab && !foreground);
  }
  return true;
}

void PluginIE::RetryOpenUrl(const std::u16string& url, bool new_tab, bool foreground) {
  // Each retry is a fresh task, which lets the queue handle other work, such as a page being
  // recorded, in between. From a count of 0, twenty calls post another attempt and raise it to 20;
  // the twenty-first hands the URL to the desktop.
  if (open_retry_count_ >= kMaxOpenRetries) {
    PostShellOpen(url, new_tab && !foreground);
    return;
  }
  ++open_retry_count_;
  ThreadQueueIE::Instance()->Post(
      [this, url, new_tab, foreground] { OpenAllowedUrl(url, new_tab, foreground, nullptr); });
}

void PluginIE::PostShellOpen(const std::u16string& url, bool background) {
  ThreadQueueIE::Instance()->Post([this, url, background] { ShellOpen(url, background); });
}

// Checks for a web URL again because OpenOwnPage also lets the installation's local pages through,
// and those are not given to the desktop. The count is reset either way, as the retries end here.
void PluginIE::ShellOpen(const std::u16string& url, bool) {
  DCHECK_ON_APPLICATION_THREAD();
  // The desktop's opener has no "without activating" form; a background
  // open shows the page like any other.
  if (IsWebUrl(url))
    ovp::OpenUrlWithDesktop(WideToUtf8String(url));
  open_retry_count_ = 0;
}

std::u16string PluginIE::GetUserAgent() {
  char agent[kUserAgentBufferBytes] = {};
  // In bytes, and within the zeroed buffer; strnlen keeps the read inside it even if no terminator
  // was written.
  DWORD size = sizeof agent;
  if (FAILED(ObtainUserAgentString(0, agent, &size)))
    return {};
  return Utf8ToWideString(std::string(agent, strnlen(agent, sizeof agent)));
}

void PluginIE::UpdateThreadPriority() {
  // The priority is set on the calling thread, so this has to run on the application thread, the
  // one that draws the walls.
  ThreadQueueIE::Instance();
  // An open wall draws on every tick of its timer; it keeps its frames
  // even while the browser is busy. A user who may not raise threads keeps
  // the normal priority.
  SetThreadPriority(GetCurrentThread(), UIController::OpenWindowCount() > 0
                                            ? THREAD_PRIORITY_TIME_CRITICAL
                                            : THREAD_PRIORITY_NORMAL);
}

std::u16string PluginIE::ModuleFolder() {
  std::u16string module(4096, u'\0');
  const DWORD n = GetModuleFileNameW(GetPluginModuleHandle(), module.data(),
                                     static_cast<DWORD>(module.size()));
  // A result that fills the buffer means the path was cut off, so it counts as unknown just like a
  // failure.
  if (n == 0 || n >= module.size())
    return {};
  module.resize(n);
  const size_t slash = module.find_last_of(u"/\\");
  if (slash == std::u16string::npos)
    return {};
  // Keeps the separator, so callers append directly: "C:\App\bin\x.dll" gives "C:\App\bin\", and
  // GetResourcePath makes "C:\App\bin\../data/a.png" of it for "a.png".
  return module.substr(0, slash + 1);
}

std::u16string PluginIE::GetResourcePath(const std::u16string& name) {
  // Resources live in data/ beside the libraries' folder.
  const std::u16string folder = ModuleFolder();
  return folder.empty() ? folder : folder + u"../data/" + name;
}

std::u16string PluginIE::GetBinaryPath(const std::u16string& name) {
  const std::u16string folder = ModuleFolder();
  return folder.empty() ? folder : folder + name;
}

HWND PluginIE::GetTopLevelWindow() {
  HWND worker = nullptr;
  {
    // The lock covers only the read of the tab list; the window calls below run without it.
    std::lock_guard<std::recursive_mutex> hold(ModuleLock());
    if (active_tab_ >= 0)
      worker = tabs_[active_tab_].first;
  }
  if (!worker)
    return nullptr;
  HWND tab_window = GetParent(worker);
  // For version 8 the worker's direct parent is the answer. For the others the parents are climbed
  // until a window has none, which gives the outermost frame.
  if (!tab_window || GetIEMajorVersion() == 8)
    return tab_window;
  HWND root = tab_window;
  while (HWND up = GetParent(root))
    root = up;
  return root;
}

bool PluginIE::GetBrowserVersion(std::u16string* text) {
  return ReadIEVersionString(text);
}

}  // namespace lumetra
