#pragma once

// The browser's form of the plug-in object and the process-wide bookkeeping
// of the browser side, fed by the tasks the browser helper objects post: the
// registered tabs (worker window and tab id), one WebPage per live document
// the user has loaded, the active page and tab, the new-tab gate, the
// pending welcome page, and the ways a URL is opened (the active tab's
// browser, a new tab, or the desktop).
//
// Threading: Instance, RegisterTab, UnregisterTab, FindTabWindow,
// active_tab_id and GetTopLevelWindow on any thread (tab list under
// ModuleLock); everything else on the application thread.

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "platform/browser/html_interfaces.h"
#include "platform/win32/win_types.h"
#include "platform/com/com_ptr.h"
#include "src/core/feeds/web_page.h"
#include "src/ie/background_web_page.h"
#include "src/ie/dom_document_ie.h"
#include "src/ie/plugin.h"
#include "src/ie/type_library.h"

namespace lumetra {

class PluginIE final : public Plugin, public WebPage::Delegate {
 public:
  struct PageEntry {
    std::unique_ptr<WebPage> page;
    std::shared_ptr<DomDocumentIE> document;
    int tab_id = 0;
  };

  // The first call makes the instance, publishes it, installs the support
  // page opener and the resource path resolver, and runs Start.
  static PluginIE* Instance();
  ~PluginIE() override;

  // WebPage::Delegate: nothing to do.
  void LaunchableChanged(WebPage*) override {}

  void PageLoaded(IHTMLDocument2* document, HWND worker_window, int tab_id);
  void TabActivated(IHTMLDocument2* document, HWND worker_window, int tab_id);
  void PageUnloaded(IHTMLDocument2* document);
  void TabClosed(int tab_id);
  void DocumentCompleted();
  // The page whose document shows in the same browser as |document|; -1
  // when none.
  int FindPageIndex(IHTMLDocument2* document);
  WebPage* FindPageForDocument(IHTMLDocument2* document);

  void RegisterTab(HWND worker_window, int tab_id);
  void UnregisterTab(HWND worker_window);
  // The worker window of |tab_id|, or null.
  HWND FindTabWindow(int tab_id);
  int active_tab_id();
  // The worker window of the active tab, or null.
  HWND ActiveTabWindow();
  // Tests stand for a new browser process: no document completed yet, no
  // welcome page waiting, no open retried, the new-tab gate set, no
  // updater. On the
  // application thread, with no page or tab open.
  void ResetForTesting();

  // Plugin:
  WebPage* GetActivePage() override;
  bool OpenUrl(const std::u16string& url, bool new_tab, bool foreground,
               const NavigationArguments* arguments = nullptr) override;
  bool OpenOwnPage(const std::u16string& url, bool new_tab, bool foreground) override;
  std::u16string GetUserAgent() override;
  void CreateBackgroundPage(const std::u16string& url,
                            std::function<void(WebPage*)> done) override;
  void CloseBackgroundPage(int32_t page_id) override;
  void CloseAllBackgroundPages() override;
  void UpdateThreadPriority() override;
  std::u16string GetResourcePath(const std::u16string& name) override;
  std::u16string GetBinaryPath(const std::u16string& name) override;
  HWND GetTopLevelWindow() override;
  void OpenWelcomePage(const std::u16string& url) override;
  bool GetBrowserVersion(std::u16string* text) override;
  // The first offer makes the updater and hands it the offer; later ones do
  // nothing. The signature text is not used: the updater checks the
  // package's own detached signature.
  void OfferUpdate(const std::u16string& version, const std::u16string& url,
                   const std::u16string& signature) override;
  // Null until the first offer.
  ILumetraUpdater* updater() const { return updater_.Get(); }
  // A configuration from the maker's service that announces a newer client
  // offers it (OfferUpdate).
  void configChanged();

  // Hands |url| to the desktop; a task on the application thread.
  void ShellOpen(const std::u16string& url, bool background);

  // Set initially; the first event of each helper object reads and sets it.
  std::atomic<bool>& new_tab_gate() { return new_tab_gate_; }

  const std::vector<PageEntry>& pages() const { return pages_; }
  const std::vector<ovp::ComPtr<CBackgroundWebPage>>& background_pages() const {
    return backgroundPages_;
  }
  int active_page() const { return active_page_; }
  bool document_completed() const { return document_completed_; }
  uint32_t open_retry_count() const { return open_retry_count_; }
  const std::u16string& pending_welcome_url() const { return welcome_url_; }

  // Attempts through the dispatcher before an open goes to the desktop.
  static constexpr uint32_t kMaxOpenRetries = 20;

 private:
  PluginIE() = default;
  void PageUnloadedAt(size_t index);
  // OpenUrl for a URL already allowed.
  bool OpenAllowedUrl(const std::u16string& url, bool new_tab, bool foreground,
                      const NavigationArguments* arguments);
  void RetryOpenUrl(const std::u16string& url, bool new_tab, bool foreground);
  void PostShellOpen(const std::u16string& url, bool background);
  // The library's folder with a "/" at the end; empty when unknown.
  std::u16string ModuleFolder();

  std::vector<PageEntry> pages_;
  std::vector<ovp::ComPtr<CBackgroundWebPage>> backgroundPages_;
  int active_page_ = -1;
  std::vector<std::pair<HWND, int>> tabs_;  // under ModuleLock
  int active_tab_ = -1;                     // under ModuleLock
  std::atomic<bool> new_tab_gate_{true};
  uint32_t open_retry_count_ = 0;
  bool document_completed_ = false;
  std::u16string welcome_url_;
  ovp::ComPtr<ILumetraUpdater> updater_;
};

}  // namespace lumetra
