#pragma once

// The browser helper object, one per browser tab, made by the browser on the
// tab's thread. It follows the tab's navigation and the events of each
// loaded document and its window through a CBrowserEventCatcher, turns the
// events that matter into tasks for the application thread (documents and
// elements travel as marshalled streams, one per task), and owns the tab's
// hidden worker window, through which the application thread calls back
// into the tab.
//
// Threading: every operation runs on the tab's thread; the tasks it posts run
// on the application thread.

#include <atomic>

#include "platform/browser/html_interfaces.h"
#include "platform/browser/web_browser.h"
#include "platform/com/com_object.h"
#include "platform/com/marshal.h"
#include "platform/com/object_site.h"
#include "src/core/app/worker_window.h"
#include "src/ie/browser_event_catcher.h"

namespace lumetra {

// Messages to the tab's worker window. The release is posted, so that a busy
// tab never holds the application thread; the others are sent.
constexpr UINT kTabConvertPointsMessage = 0x8001;
constexpr UINT kTabDownloadCompleteMessage = 0x8002;
constexpr UINT kTabUnpackCompleteMessage = 0x8003;
constexpr UINT kTabReleaseMessage = 0x8004;

// What kTabConvertPointsMessage carries (its lParam): points converted in
// place from frame to global coordinates of the element's page, and the
// document and element marshalled for the tab's thread (consumed there).
struct TabPointsRequest {
  POINT* points = nullptr;
  int count = 0;
  IStream* document = nullptr;
  IStream* element = nullptr;
};

class CLumetraBho final : public ovp::ComObject<IObjectWithSite>,
                          public CBrowserEventHandler,
                          public WorkerWindow::Listener {
 public:
  CLumetraBho();

  // With a site: keeps it and connects to the tab's browser; null lets the
  // site and the browser go and disconnects every event.
  HRESULT SetSite(IUnknown* site) override;
  HRESULT GetSite(REFIID iid, void** out) override;

  // CBrowserEventHandler
  void DocumentComplete(IDispatch* browser, const std::u16string& url) override;
  void BeforeNavigate2(IDispatch* browser, const std::u16string& url, bool* cancel) override;
  void WindowStateChanged(bool visible) override;
  void OnQuit() override;
  void MouseOver(IHTMLElement* element) override;
  void MouseOut(IHTMLElement* element) override;
  void WindowFocus() override;
  void WindowBlur() override;

  // WorkerWindow::Listener
  bool handleMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

  // Watched besides "a": the elements pointing at which can launch the wall.
  static bool IsWatchedTag(const std::u16string& tag);
  // Helper objects alive (raised by each, lowered by the release task of
  // browsers before version 8).
  static long LiveCount();
  // Tests stand for a new browser process: no helper object counted. Only
  // while no helper object lives.
  static void ResetLiveCountForTesting();

  IUnknown* site() const { return site_.Get(); }
  int tab_id() const { return tab_id_; }
  HWND worker_window() const { return worker_.hwnd; }

 private:
  ~CLumetraBho() override;

  void SetUpSite();
  void InitializeTab();
  HWND GetTabWindow();
  // Unadvises the catcher everywhere, makes it forget this object and lets
  // it go.
  void DetachCatcher();
  void Teardown();
  // Posts |task| with |object| marshalled as |iid| for the application thread.
  template <typename I, typename Task>
  void PostWithInterface(I* object, Task task);
  void PostReleaseTask();
  // Converts the request's points in place, on the tab's thread.
  static HRESULT TransformPointsOnTab(TabPointsRequest* request);

  int version_ = 0;
  bool navigating_ = false;
  bool tab_visible_ = false;
  bool activation_posted_ = false;
  bool skip_mark_ = false;
  bool initialized_ = false;
  bool holds_self_ = false;
  ovp::ComPtr<IUnknown> site_;
  ovp::ComPtr<IWebBrowser2> browser_;
  ovp::ComPtr<IUnknown> hover_element_;
  ovp::ComPtr<IHTMLDocument2> hover_document_;
  ovp::ComPtr<ICatcherControls> catcher_;
  WorkerWindow worker_;
  int tab_id_ = 0;
};

}  // namespace lumetra
