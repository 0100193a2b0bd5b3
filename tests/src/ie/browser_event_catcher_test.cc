/*
 * Drives the browser event catcher with a fake browser and checks what reaches its handler. The
 * tests share one path: Create ties a catcher to a recording handler, AdviseCatcher joins it to a
 * Source, and Fire sends a DWebBrowserEvents2 event that the catcher unpacks from its variants
 * into a typed handler call. The handler's log then shows which calls came and in what order,
 * while SinkCount shows whether the source still holds a connection.
 */
#include "src/ie/browser_event_catcher.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/browser/event_source.h"
#include "platform/com/bstr.h"
#include "src/core/app/string_utils.h"

namespace lumetra {
namespace {

// Keeps one string per call in order of arrival, so a single comparison of the log also catches
// calls that were extra, missing or out of order.
class RecordingHandler : public CBrowserEventHandler {
 public:
  void DocumentComplete(IDispatch*, const std::u16string& url) override {
    log.push_back("complete " + WideToUtf8String(url));
  }
  void BeforeNavigate2(IDispatch*, const std::u16string& url, bool* cancel) override {
    log.push_back("before " + WideToUtf8String(url));
    *cancel = cancel_next;
  }
  void WindowStateChanged(bool visible) override {
    log.push_back(visible ? "visible" : "hidden");
  }
  void OnQuit() override { log.push_back("quit"); }
  void WindowFocus() override { log.push_back("focus"); }
  void WindowBlur() override { log.push_back("blur"); }
  std::vector<std::string> log;
  bool cancel_next = false;
};

// An object with browser-style connection points, to advise the catcher to.
class Source final : public ovp::ComObject<IDispatch> {
 public:
  // DWebBrowserEvents2 is the one event interface offered, so advising for another, as the detach
  // test does with HTMLDocumentEvents2, finds no connection point.
  Source() : events_(static_cast<IDispatch*>(this), {DIID_DWebBrowserEvents2}) {}
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (iid == IID_IConnectionPointContainer)
      return events_.QueryContainer(out);
    return ComObject::QueryInterface(iid, out);
  }
  HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }
  ovp::EventSource& events() { return events_; }

 private:
  // Private, so a Source cannot be put on the stack or deleted from outside; its reference count
  // decides when it goes.
  ~Source() override = default;
  ovp::EventSource events_;
};

VARIANT Long(LONG value) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = value;
  return v;
}

TEST(CBrowserEventCatcher, WindowStateIsForwardedOnlyWhenItsVisibleBitIsValid) {
  RecordingHandler handler;
  ovp::ComPtr<ICatcherControls> controls;
  ASSERT_EQ(CBrowserEventCatcher::Create(controls.Put(), &handler), S_OK);
  auto source = ovp::MakeComObject<Source>();
  ASSERT_EQ(AdviseCatcher(source.Get(), DIID_DWebBrowserEvents2, true, controls.Get()), S_OK);
  struct Case {
    LONG state;
    LONG valid;
    const char* heard;  // null: nothing
  };
  // Bit 0 of the state means visible, and bit 0 of the mask says whether that bit counts. In {1,
  // 2} the state bit is set but the mask covers only bit 1, so nothing is heard; {3, 3} covers
  // both bits and reports visible.
  const Case cases[] = {{1, 1, "visible"}, {0, 1, "hidden"}, {1, 2, nullptr}, {3, 3, "visible"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.state) + "/" + std::to_string(c.valid));
    handler.log.clear();
    source->events().Fire(DIID_DWebBrowserEvents2, DISPID_WINDOWSTATECHANGED,
                          {Long(c.state), Long(c.valid)});
    EXPECT_EQ(handler.log, c.heard ? std::vector<std::string>{c.heard}
                                   : std::vector<std::string>{});
  }
  controls->Detach();
}

TEST(CBrowserEventCatcher, BeforeNavigate2WritesTheHandlersCancelBack) {
  RecordingHandler handler;
  ovp::ComPtr<ICatcherControls> controls;
  ASSERT_EQ(CBrowserEventCatcher::Create(controls.Put(), &handler), S_OK);
  auto source = ovp::MakeComObject<Source>();
  ASSERT_EQ(AdviseCatcher(source.Get(), DIID_DWebBrowserEvents2, false, controls.Get()), S_OK);
  for (bool cancel : {true, false}) {
    SCOPED_TRACE(cancel);
    handler.cancel_next = cancel;
    VARIANT url;
    VariantInit(&url);
    url.vt = VT_BSTR;
    url.bstrVal = ovp::AllocBstr(u"http://127.0.0.1/a");
    // The address arrives as a reference to another variant, so the catcher has to follow pvarVal
    // to reach the string.
    VARIANT url_ref;
    VariantInit(&url_ref);
    url_ref.vt = VT_BYREF | VT_VARIANT;
    url_ref.pvarVal = &url;
    // Fills the flags, target frame, post data and headers, which the handler is not given; they
    // keep the cancel flag in seventh place.
    VARIANT empty;
    VariantInit(&empty);
    VARIANT_BOOL flag = cancel ? VARIANT_FALSE : VARIANT_TRUE;  // the opposite, to see it change
    VARIANT cancel_ref;
    VariantInit(&cancel_ref);
    cancel_ref.vt = VT_BYREF | VT_BOOL;
    cancel_ref.pboolVal = &flag;
    VARIANT browser;
    VariantInit(&browser);
    browser.vt = VT_DISPATCH;
    browser.pdispVal = static_cast<IDispatch*>(source.Get());
    source->events().Fire(DIID_DWebBrowserEvents2, DISPID_BEFORENAVIGATE2,
                          {browser, url_ref, empty, empty, empty, empty, cancel_ref});
    // VARIANT_TRUE is -1, so storing a plain 1 for true would fail here too.
    EXPECT_EQ(flag, cancel ? VARIANT_TRUE : VARIANT_FALSE);
    // Frees the string that url owns; url_ref only points at url and needs no clearing.
    VariantClear(&url);
  }
  EXPECT_EQ(handler.log, (std::vector<std::string>{"before http://127.0.0.1/a",
                                                    "before http://127.0.0.1/a"}));
  // The browser list is dropped as a whole; nothing is heard after it.
  controls->DisconnectBrowserList();
  source->events().Fire(DIID_DWebBrowserEvents2, DISPID_ONQUIT);
  // The two entries are those of the loop above; a quit that got through would make three.
  EXPECT_EQ(handler.log.size(), 2u);
  EXPECT_EQ(source->events().SinkCount(DIID_DWebBrowserEvents2), 0u);
}

TEST(CBrowserEventCatcher, DetachForgetsTheHandlerAndTheBrowser) {
  RecordingHandler handler;
  RecordingHandler second;
  ovp::ComPtr<ICatcherControls> controls;
  ASSERT_EQ(CBrowserEventCatcher::Create(controls.Put(), &handler), S_OK);
  controls->SetHandler(&second);  // only the first handler counts
  auto source = ovp::MakeComObject<Source>();
  ASSERT_EQ(AdviseCatcher(source.Get(), DIID_DWebBrowserEvents2, true, controls.Get()), S_OK);
  source->events().Fire(DIID_DWebBrowserEvents2, DISPID_ONQUIT);
  EXPECT_EQ(handler.log, std::vector<std::string>{"quit"});
  EXPECT_TRUE(second.log.empty());
  controls->Detach();
  EXPECT_EQ(source->events().SinkCount(DIID_DWebBrowserEvents2), 0u);
  EXPECT_EQ(AdviseCatcher(source.Get(), DIID_HTMLDocumentEvents2, false, controls.Get()),
            CONNECT_E_NOCONNECTION);
  EXPECT_EQ(controls->AddPageConnection(nullptr), E_FAIL);
  EXPECT_EQ(controls->SetBrowserConnection(nullptr), E_FAIL);
}

}  // namespace
}  // namespace lumetra
