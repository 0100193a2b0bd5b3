#pragma once

// The browser stand-in as a whole: its tabs, the helper objects it makes for
// each tab (through the plug-in library's DllGetClassObject, as the platform
// does for registered helper objects), the active tab, and a journal of what
// happened, for tests and for the orvella-browser program.
//
// Threading: every call may come from any thread but the tabs' own; calls
// that wait for a tab serve the caller's sent messages meanwhile. The tabs
// themselves call back in (new tabs asked for by Navigate2, the journal).

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/com/unknown.h"
#include "platform/win32/win_types.h"

namespace ovp {

class Tab;

// The version this stand-in reports for itself, as the platform's browser
// version text; tests may have it play an older browser.
inline constexpr char16_t kBrowserVersionText[] = u"8.0.6001.18702";
std::u16string BrowserVersionText();
void SetBrowserVersionText(std::u16string text);

// The user-agent text the stand-in sends with its page requests and shows
// page script as navigator.userAgent.
inline constexpr char kBrowserUserAgent[] = "orvella-browser";

}  // namespace ovp

// The browser's user-agent query: writes the text, with its terminating
// zero, into |agent| (|size| bytes) and sets |size| to its length with the
// zero; E_OUTOFMEMORY (with |size| set) when it does not fit, E_INVALIDARG
// without a buffer. |option| is ignored.
HRESULT ObtainUserAgentString(DWORD option, char* agent, DWORD* size);

namespace ovp {

class Browser {
 public:
  using GetClassObjectFn = HRESULT (*)(REFCLSID, REFIID, LPVOID*);

  struct JournalEntry {
    enum Kind { kNavigation, kNewTab, kTabClosed, kOpenedUrl, kLoadFailed };
    Kind kind;
    int tab;
    std::string url;
    bool foreground = true;  // new tabs
    std::string detail = {};  // why a load failed
  };

  // |helpers| are made for every tab from |get_class_object| (null: none).
  Browser(GetClassObjectFn get_class_object, std::vector<CLSID> helpers);
  // Closes every tab.
  ~Browser();
  Browser(const Browser&) = delete;
  Browser& operator=(const Browser&) = delete;

  // Opens a tab on |url| and answers its id (from 1); a foreground tab
  // becomes the active one.
  int OpenTab(const std::string& url, bool foreground = true);
  bool Navigate(int tab, const std::string& url);
  // Moves the pointer over the element with |element_id| of the tab's page
  // (empty: off every element); false when the tab or the element is missing.
  bool Hover(int tab, const std::string& element_id);
  bool SwitchTo(int tab);
  // The active tab goes back to the page it showed before; false when it
  // has none.
  bool GoBack();
  bool CloseTab(int tab);
  // Returns once every tab has handled everything queued for it, including
  // what the handling queued in turn.
  void RunUntilIdle();
  // Runs |task| on the tab's thread and waits for it.
  bool RunOnTab(int tab, const std::function<void(Tab&)>& task);

  // The window the tabs' windows live in (a BrowserWindow's content area);
  // null (the default) keeps them hidden top-level windows, as without a
  // display. Set before the first tab opens.
  void SetContentWindow(HWND content);
  HWND content_window();
  // The content window changed its size: every tab's window (and the
  // controls in it) takes the new size, on the tab's own thread.
  void FitTabsToContent();

  std::vector<int> TabIds();
  int active_tab();
  std::vector<JournalEntry> Journal();
  // A URL handed to the desktop rather than to a tab.
  void RecordOpenedUrl(const std::string& url);

  // From the tabs:
  GetClassObjectFn get_class_object() const { return get_class_object_; }
  const std::vector<CLSID>& helpers() const { return helpers_; }
  void Record(JournalEntry entry);

 private:
  std::shared_ptr<Tab> Find(int tab);
  void Activate(int tab);

  GetClassObjectFn get_class_object_;
  std::vector<CLSID> helpers_;
  std::mutex lock_;
  std::map<int, std::shared_ptr<Tab>> tabs_;
  int next_tab_ = 1;
  int active_ = 0;
  std::vector<JournalEntry> journal_;
  HWND content_window_ = nullptr;
};

}  // namespace ovp
