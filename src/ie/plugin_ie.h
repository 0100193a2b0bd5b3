#pragma once

// The browser side's process-wide bookkeeping, fed by the tasks the browser
// helper objects post: the registered tabs (worker window and tab id), one
// page per live document the user has loaded, the active page and tab, and
// the new-tab gate. This is the part the helper objects need; opening URLs,
// the updater and background pages come with the plug-in object.
//
// Threading: RegisterTab, UnregisterTab and FindTabWindow on any thread
// (tab list under ModuleLock); everything else on the application thread.

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "platform/browser/html_interfaces.h"
#include "platform/win32/win_types.h"
#include "src/core/app/dom_node.h"
#include "src/ie/dom_document_ie.h"

namespace lumetra {

class PluginIE {
 public:
  struct Page {
    std::shared_ptr<DomDocumentIE> document;
    std::u16string url;
    int tab_id = 0;
    DomNodePtr hover;  // the element pointed at, if any
  };

  static PluginIE* Instance();

  void PageLoaded(IHTMLDocument2* document, HWND worker_window, int tab_id);
  void TabActivated(IHTMLDocument2* document, HWND worker_window, int tab_id);
  void PageUnloaded(IHTMLDocument2* document);
  void TabClosed(int tab_id);
  void DocumentCompleted();
  // The page whose document shows in the same browser as |document|; -1
  // when none.
  int FindPageIndex(IHTMLDocument2* document);
  void SetHoverElement(int page, DomNodePtr node);
  // The last helper object of an older browser has gone.
  void Shutdown();

  void RegisterTab(HWND worker_window, int tab_id);
  void UnregisterTab(HWND worker_window);
  // The worker window of |tab_id|, or null.
  HWND FindTabWindow(int tab_id);
  int active_tab_id();

  // Set initially; the first event of each helper object reads and sets it.
  std::atomic<bool>& new_tab_gate() { return new_tab_gate_; }

  const std::vector<Page>& pages() const { return pages_; }
  int active_page() const { return active_page_; }
  bool document_completed() const { return document_completed_; }

 private:
  std::vector<Page> pages_;
  int active_page_ = -1;
  std::vector<std::pair<HWND, int>> tabs_;  // under ModuleLock
  int active_tab_ = -1;                     // under ModuleLock
  std::atomic<bool> new_tab_gate_{true};
  bool document_completed_ = false;
};

}  // namespace lumetra
