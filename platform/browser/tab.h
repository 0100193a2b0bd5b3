#pragma once

// One browser tab: a thread of its own with a single-threaded apartment and
// a message loop, a hidden tab window, the tab's browser object, the helper
// objects made for it, and the page it shows. Navigation fires the browser's
// and the page's events in the platform's order: BeforeNavigate2, the
// page's load, the window's load event, DocumentComplete.
//
// Threading: everything but Run and the queueing calls happens on the tab's
// thread. Run(task) from another thread waits for the task and serves the
// caller's own messages (and cross-apartment calls) meanwhile. A caller
// gives up on a task the tab's thread has not taken within the time-out; the
// tab then never runs it. A task that has begun is waited for to its end, as
// it uses the caller's frame.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/browser/event_source.h"
#include "platform/browser/page.h"
#include "platform/com/com_ptr.h"
#include "platform/com/object_site.h"
#include "platform/win32/win_types.h"

namespace ovp {

class Browser;
class BrowserObject;
class ObjectHost;
class TabDisplayServices;

class Tab {
 public:
  // How long Run waits for the tab's thread to take a task. The thread may
  // be inside a page fetch (PageFetcher::kTimeoutSeconds, 30 s) followed by
  // a script run to its limit (5 s); a tab that stays away from its loop
  // longer than both is stuck, and its caller stops waiting.
  static constexpr DWORD kRunTimeoutMs = 40'000;

  // Starts the tab's thread, makes its window, browser object and helper
  // objects, and returns once it is ready.
  Tab(Browser* browser, int id);
  // Closes the tab if it is still open and ends its thread.
  ~Tab();
  Tab(const Tab&) = delete;
  Tab& operator=(const Tab&) = delete;

  int id() const { return id_; }

  // Runs |task| on the tab's thread and waits for it; false when it did not
  // run: the tab's thread has ended, or did not take it within |timeout_ms|.
  bool Run(const std::function<void()>& task, DWORD timeout_ms = kRunTimeoutMs);

  // On the tab's thread:
  void Navigate(const std::string& url);
  // The page shown before this one, as a browser's Back button brings it
  // back (loaded anew); false when there is none.
  bool GoBack();
  // Points at the element with |element_id| (empty: at nothing).
  bool Hover(const std::string& element_id);
  void SetVisible(bool visible);
  // Fires OnQuit, lets the helper objects go and ends the page; the thread
  // then ends.
  void Close();
  // Any thread: the page's script stops at once and no more of it runs, so
  // that a Close that follows is not held up by it.
  void RequestStop() { stopping_ = true; }

  // From the tab's own objects: handled after the current message.
  void QueueNavigate(const std::string& url);
  void QueueOpenInNewTab(const std::string& url, bool foreground);
  // Any thread: the tab's window takes the size of the browser's content
  // area again, and its controls follow.
  void QueueFitToContent();
  // Any thread: GoBack after the current message.
  void QueueGoBack();
  // Any thread: whether GoBack has a page to go to.
  bool can_go_back() const { return can_go_back_; }

  const std::string& url() const { return url_; }
  IDispatch* document() const;
  HWND window() const { return window_; }
  Page* page() const { return page_.get(); }
  // The controls the shown page embeds.
  ObjectHost* objects() const { return objects_.get(); }
  bool visible() const { return visible_; }

 private:
  void ThreadMain();
  void CreateObjectHost();
  // Fires BeforeNavigate2; false when a handler cancelled (or closed us).
  bool FireBeforeNavigate(const std::string& url);
  void CreateHelpers();
  void ShowPage(std::unique_ptr<Page> page);
  void DropPage();
  void RunPageTasks();
  // The tab's window shows the page's title and address.
  void PaintPage();
  struct RunRecord;
  void PostToSelf(std::function<void()> task);
  // Takes the waiting record |id| off the list: it runs now, or (|run|
  // false) is answered without running. Null when its caller gave up.
  std::shared_ptr<RunRecord> Take(uint64_t id);
  void Finish(const std::shared_ptr<RunRecord>& record, bool ran);
  static LRESULT WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

  Browser* browser_;
  const int id_;
  std::thread thread_;
  DWORD thread_id_ = 0;
  // Run's records, shared by the caller and the tab's thread, so neither
  // depends on the other's frame; the thread message carries only the id.
  std::mutex run_lock_;
  bool ended_ = false;                                       // under run_lock_
  uint64_t next_run_ = 1;                                    // under run_lock_
  std::map<uint64_t, std::shared_ptr<RunRecord>> waiting_;  // under run_lock_
  HWND window_ = nullptr;
  ComPtr<BrowserObject> browser_object_;
  std::vector<ComPtr<IObjectWithSite>> helpers_;
  std::unique_ptr<ObjectHost> objects_;
  std::unique_ptr<Page> page_;
  std::unique_ptr<EventSource> document_events_;
  std::unique_ptr<TabDisplayServices> display_;
  ComPtr<IHTMLWindow2> page_window_;
  std::unique_ptr<EventSource> window_events_;
  ComPtr<IHTMLElement> hover_;
  std::string url_;
  // The pages shown before, the latest last (fragment moves within a page
  // are not steps of their own).
  std::vector<std::string> back_;
  std::atomic<bool> can_go_back_{false};
  bool going_back_ = false;
  bool visible_ = false;
  bool closed_ = false;
  std::atomic<bool> stopping_{false};
};

}  // namespace ovp
