/*
 * Checks the browser, window and timer objects that a Flash movie is given. The link tests send
 * the player's script, or a direct Navigate2 call, through to a recording host and read there what
 * was opened. The timer tests advise a sink, move a manual clock and pump this thread's messages,
 * since a due timer reaches its sink through the message loop. The link tests make and call their
 * objects on the application thread, the timer tests on the test's own.
 */
#include "src/ie/flash_browser_objects.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/com/bstr.h"
#include "platform/win32/user.h"
#include "src/core/app/utf.h"
#include "src/core/service/stats_log.h"
#include "src/core/views/ui_controller.h"
#include "src/core/views/ui_controller_host.h"
#include "tests/support/app_thread.h"
#include "tests/support/fresh_profile.h"
#include "tests/support/manual_clock.h"

namespace lumetra {
namespace {

// The browser side: what the wall asked it to open.
class RecordingHost : public UIControllerHost {
 public:
  struct Opened {
    std::u16string url;
    bool new_tab = false;
    bool foreground = false;
    std::u16string target;  // "(none)" when no text was passed
  };
  void uiOpenedOrClosed(UIController*) override {}
  bool OpenUrl(const std::u16string& url, bool new_tab, bool foreground,
               const NavigationArguments* arguments) override {
    Opened opened{url, new_tab, foreground, u"(none)"};
    if (arguments && arguments->target && arguments->target->vt == VT_BSTR)
      opened.target = ovp::BstrToU16String(arguments->target->bstrVal);
    this->opened.push_back(opened);
    return true;
  }
  std::vector<Opened> opened;
};

class FlashLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ovtest::RunOnAppThread([this] {
      profile_.OpenSettings();
      previous_ = GetUIControllerHost();
      // The host is a global setting, so the one in place is kept in previous_ and put back in
      // TearDown. host_ is installed before the controller is made and stays until it is gone.
      SetUIControllerHost(&host_);
      ui_.reset(UIController::Create());
    });
  }
  void TearDown() override {
    ovtest::RunOnAppThreadAndFlush([this] {
      ui_.reset();
      SetUIControllerHost(previous_);
    });
  }
  // Runs |script| in the window of a movie whose links go to a new tab or not.
  HRESULT Exec(const std::u16string& script, bool new_tab) {
    // If the lambda did not run, this value would match neither S_OK nor E_NOTIMPL, the two
    // answers the tests expect.
    HRESULT hr = E_UNEXPECTED;
    ovtest::RunOnAppThread([&] {
      auto browser = ovp::MakeComObject<WebBrowserApp>(ui_.get(), new_tab);
      auto window = ovp::MakeComObject<HTMLWindow>(browser.Get());
      ovp::ScopedBstr code(script), language(u"JavaScript");
      VARIANT result;
      VariantInit(&result);
      hr = window->execScript(code.Get(), language.Get(), &result);
    });
    return hr;
  }

  ovtest::FreshProfile profile_;
  RecordingHost host_;
  UIControllerHost* previous_ = nullptr;
  std::unique_ptr<UIController> ui_;
};

constexpr char16_t kOpenNamed[] =
    u"try { __flash__toXML(window.open(\"http://example.test/watch?v=1\", \"_blank\")) ; } "
    u"catch (e) { \"<undefined/>\"; }";
constexpr char16_t kOpenPlain[] =
    u"try { __flash__toXML(window.open(\"http://example.test/plain\")) ; } catch (e) { }";

TEST_F(FlashLinkTest, ThePlayersOpenRequestOpensTheLinkInTheBrowser) {
  // The target text goes along only with a new tab. There "_blank" arrives as it is and a
  // window.open with one argument gives an empty text; in the same tab the host gets no text at
  // all, recorded as "(none)".
  struct Case {
    const char16_t* script;
    bool new_tab;
    const char16_t* url;
    const char16_t* target;
  } cases[] = {
      {kOpenNamed, true, u"http://example.test/watch?v=1", u"_blank"},
      {kOpenNamed, false, u"http://example.test/watch?v=1", u"(none)"},
      {kOpenPlain, true, u"http://example.test/plain", u""},
      {kOpenPlain, false, u"http://example.test/plain", u"(none)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8String(c.script) + (c.new_tab ? " new tab" : " same tab"));
    host_.opened.clear();
    EXPECT_EQ(Exec(c.script, c.new_tab), S_OK);
    ASSERT_EQ(host_.opened.size(), 1u);
    EXPECT_EQ(host_.opened[0].url, c.url);
    EXPECT_EQ(host_.opened[0].new_tab, c.new_tab);
    EXPECT_EQ(host_.opened[0].foreground, c.new_tab);
    EXPECT_EQ(host_.opened[0].target, c.target);
  }
  // Read after all four cases with no reset between them, so this shows that the opens left a
  // close mode pending, not which one did.
  bool close_pending = false;
  int32_t close_mode = 0;
  ovtest::RunOnAppThread([&] {
    close_pending = ui_->GetStatsLog()->close_mode_pending;
    close_mode = ui_->GetStatsLog()->pending_close_mode;
  });
  EXPECT_TRUE(close_pending);
  EXPECT_EQ(close_mode, UserActivityLog_OrvellaCloseEvent_CloseMode_kCloseFlashOpenUrlInBrowser);
}

TEST_F(FlashLinkTest, OtherScriptIsNotRun) {
  // Each row misses the player's wrapper in one way: no wrapper at all, a statement ahead of it, a
  // call other than window.open, and an empty address.
  for (const char16_t* script : {
           u"window.open(\"http://example.test/\")",
           u"alert(1); try { __flash__toXML(window.open(\"http://example.test/\")) ; } catch (e) {}",
           u"try { __flash__toXML(window.close()) ; } catch (e) {}",
           u"try { __flash__toXML(window.open(\"\")) ; } catch (e) {}",
       }) {
    SCOPED_TRACE(WideToUtf8String(script));
    EXPECT_EQ(Exec(script, true), E_NOTIMPL);
  }
  EXPECT_TRUE(host_.opened.empty());
}

TEST_F(FlashLinkTest, BrowserAnswersItsLocationAndTakesOnlyStringUrls) {
  ovtest::RunOnAppThread([&] {
    auto browser = ovp::MakeComObject<WebBrowserApp>(ui_.get(), false);
    browser->set_location_url(u"http://example.test/movie.swf");
    ovp::ScopedBstr location;
    EXPECT_EQ(browser->get_LocationURL(location.Receive()), S_OK);
    EXPECT_EQ(location.ToU16String(), u"http://example.test/movie.swf");

    // A number is turned down before it reaches the host: the single entry counted at the end
    // belongs to the string.
    VARIANT number;
    VariantInit(&number);
    number.vt = VT_I4;
    number.lVal = 5;
    EXPECT_EQ(browser->Navigate2(&number, nullptr, nullptr, nullptr, nullptr), E_INVALIDARG);
    ovp::ScopedBstr url(u"http://example.test/next");
    VARIANT text;
    VariantInit(&text);
    text.vt = VT_BSTR;
    text.bstrVal = url.Get();
    EXPECT_EQ(browser->Navigate2(&text, nullptr, nullptr, nullptr, nullptr), S_OK);

    // An address of 1 is a marker that the test does not follow; finding null afterwards proves
    // that the call wrote to it.
    IDispatch* document = reinterpret_cast<IDispatch*>(1);
    EXPECT_EQ(browser->get_Document(&document), E_NOTIMPL);
    EXPECT_EQ(document, nullptr);
    void* other = nullptr;
    EXPECT_EQ(browser->QueryInterface(IID_IHTMLWindow2, &other), E_NOINTERFACE);

    auto window = ovp::MakeComObject<HTMLWindow>(browser.Get());
    ovp::ComPtr<IHTMLLocation> where;
    ASSERT_EQ(window->get_location(where.Put()), S_OK);
    // Starts as "x" so that an empty result must come from get_hash.
    ovp::ScopedBstr hash(u"x");
    EXPECT_EQ(where->get_hash(hash.Receive()), S_OK);
    EXPECT_EQ(hash.ToU16String(), u"");
  });
  ASSERT_EQ(host_.opened.size(), 1u);
  EXPECT_EQ(host_.opened[0].url, u"http://example.test/next");
}

// Counts its calls and keeps the last time it was given.
class CountingSink final : public ovp::ComObject<ITimerSink> {
 public:
  HRESULT OnTimer(VARIANT time) override {
    ++calls;
    last_type = time.vt;
    last_time = time.ulVal;
    return S_OK;
  }
  int calls = 0;
  VARTYPE last_type = VT_EMPTY;
  ULONG last_time = 0;
};

// Wraps a time in VT_UI4, the type the tests also expect back from OnTimer and GetTime.
VARIANT Millis(uint32_t ms) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_UI4;
  v.ulVal = ms;
  return v;
}

// Delivers the timer messages that are due on this thread.
void PumpMessages() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
    DispatchMessageW(&msg);
}

class FlashTimerTest : public ::testing::Test {
 protected:
  ovp::ComPtr<ITimer> NewTimer() {
    auto service = ovp::MakeComObject<TimerService>();
    ovp::ComPtr<ITimer> timer;
    EXPECT_EQ(service->CreateTimer(nullptr, timer.Put()), S_OK);
    return timer;
  }
  ovtest::ManualClock clock_;
};

TEST_F(FlashTimerTest, IntervalsFromFortyToSeventyNineRunAtForty) {
  struct Case {
    uint32_t interval;
    // The period the timer really runs at. 50 and 79 both come down to 40, while 30, below the
    // band, and 80, just above it, keep their own.
    uint32_t period;
  } cases[] = {{50, 40}, {40, 40}, {79, 40}, {30, 30}, {80, 80}, {100, 100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.interval);
    auto sink = ovp::MakeComObject<CountingSink>();
    ovp::ComPtr<ITimer> timer = NewTimer();
    DWORD cookie = 0;
    ASSERT_EQ(timer->Advise(Millis(0), Millis(0), Millis(c.interval), 0, sink.Get(), &cookie), S_OK);
    EXPECT_NE(cookie, 0u);
    // One millisecond short of the period first, then the last one: for 50 that is 39 with no
    // call, 40 with one, and 80 with the second.
    clock_.AdvanceMillis(c.period - 1);
    PumpMessages();
    EXPECT_EQ(sink->calls, 0);
    clock_.AdvanceMillis(1);
    PumpMessages();
    EXPECT_EQ(sink->calls, 1);
    EXPECT_EQ(sink->last_type, VT_UI4);
    clock_.AdvanceMillis(c.period);
    PumpMessages();
    EXPECT_EQ(sink->calls, 2);

    EXPECT_EQ(timer->Unadvise(cookie), S_OK);
    clock_.AdvanceMillis(c.period * 3);
    PumpMessages();
    EXPECT_EQ(sink->calls, 2);
  }
}

TEST_F(FlashTimerTest, OnlyPeriodicTimersThatMayStartNowAreTaken) {
  auto sink = ovp::MakeComObject<CountingSink>();
  ovp::ComPtr<ITimer> timer = NewTimer();
  DWORD cookie = 7;
  // Refused because of its end time, 500 ms ahead; the next call is refused because of its start,
  // 1000 ms ahead.
  EXPECT_EQ(timer->Advise(Millis(0), Millis(GetTickCount() + 500), Millis(50), 0, sink.Get(),
                          &cookie),
            E_NOTIMPL);
  EXPECT_EQ(timer->Advise(Millis(GetTickCount() + 1000), Millis(0), Millis(50), 0, sink.Get(),
                          &cookie),
            E_NOTIMPL);
  // Goes past both times, so a timer started in spite of the refusal would have called the sink.
  clock_.AdvanceMillis(2000);
  PumpMessages();
  EXPECT_EQ(sink->calls, 0);

  VARIANT now;
  ASSERT_EQ(timer->GetTime(&now), S_OK);
  EXPECT_EQ(now.vt, VT_UI4);
  EXPECT_EQ(now.ulVal, GetTickCount());
  EXPECT_EQ(timer->Freeze(TRUE), E_NOTIMPL);
}

TEST_F(FlashTimerTest, ReleasingATimerStopsItsTimers) {
  auto sink = ovp::MakeComObject<CountingSink>();
  {
    // The braces end the test's hold on the timer while both of its intervals are still advised;
    // no Unadvise is called.
    ovp::ComPtr<ITimer> timer = NewTimer();
    DWORD first = 0, second = 0;
    ASSERT_EQ(timer->Advise(Millis(0), Millis(0), Millis(30), 0, sink.Get(), &first), S_OK);
    ASSERT_EQ(timer->Advise(Millis(0), Millis(0), Millis(100), 0, sink.Get(), &second), S_OK);
    EXPECT_NE(first, second);
    // Due for the 30 ms timer but not for the 100 ms one, hence one call.
    clock_.AdvanceMillis(30);
    PumpMessages();
    EXPECT_EQ(sink->calls, 1);
  }
  clock_.AdvanceMillis(1000);
  PumpMessages();
  EXPECT_EQ(sink->calls, 1);
}

}  // namespace
}  // namespace lumetra
