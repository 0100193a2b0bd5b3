/*
 * Gives a Flash movie the parts of a page it needs to open links and keep time. A link arrives as
 * script in HTMLWindow::execScript, which pulls out the URL and target and hands them to
 * WebBrowserApp::Navigate, and from there to the host. For time, Timer::Advise starts a thread
 * timer and files its sink in a shared map, where TimerProc looks it up on a tick. Unadvise and
 * the destructor take entries out again, since the map holds sinks uncounted.
 */
#include "src/ie/flash_browser_objects.h"

#include <map>

#include "platform/com/bstr.h"
#include "platform/win32/user.h"
#include "src/core/app/regex.h"
#include "src/core/service/stats_log.h"
#include "src/core/views/feed_controller.h"
#include "src/core/views/ui_controller.h"

namespace lumetra {
namespace {

// The script with which the player asks its page to open a window: group
// 1 the URL, group 2 the optional target name.
constexpr char16_t kLinkPattern[] =
    u"try *\\{ *__flash__toXML\\( *window\\.open *\\( *\"([^\"\\\\]+)\"(?:, *\"([^\"\\\\]*)\")?\\).*";

// Intervals in this range run at the lower bound: the player asks for its
// frame rate, and a slightly faster timer keeps it smooth.
constexpr UINT kFastFrameMin = 40;
constexpr UINT kFastFrameMax = 79;

const RegexPtr& LinkPattern() {
  static const RegexPtr* pattern = new RegexPtr(CompileRegex(kLinkPattern));
  return *pattern;
}

// Thread-timer id -> the sink to call (not counted): the application
// thread's only.
std::map<UINT_PTR, ITimerSink*>& TimerSinks() {
  static auto* sinks = new std::map<UINT_PTR, ITimerSink*>();
  return *sinks;
}

// A tick already queued when its timer is killed can still arrive; its id is then missing from the
// map and the tick is dropped.
void TimerProc(HWND, UINT, UINT_PTR id, DWORD time) {
  auto found = TimerSinks().find(id);
  if (found == TimerSinks().end() || !found->second)
    return;
  VARIANT when;
  VariantInit(&when);
  when.vt = VT_UI4;
  when.ulVal = time;
  found->second->OnTimer(when);
}

// Types other than the two integers count as 0, so an empty variant given as the latest time means
// no end time.
uint32_t Milliseconds(const VARIANT& v) {
  switch (v.vt) {
    case VT_UI4:
      return v.ulVal;
    case VT_I4:
      return static_cast<uint32_t>(v.lVal);
    default:
      return 0;
  }
}

HRESULT OutBstr(const std::u16string& text, BSTR* out) {
  if (!out)
    return E_POINTER;
  *out = ovp::AllocBstr(text);
  return *out ? S_OK : E_OUTOFMEMORY;
}

}  // namespace

HRESULT WebBrowserApp::get_LocationURL(BSTR* url) {
  return OutBstr(locationUrl, url);
}

HRESULT WebBrowserApp::get_Document(IDispatch** document) {
  if (document)
    *document = nullptr;
  return E_NOTIMPL;
}

HRESULT WebBrowserApp::Navigate2(VARIANT* url, VARIANT* flags, VARIANT* target,
                                 VARIANT* post_data, VARIANT* headers) {
  if (!url || url->vt != VT_BSTR)
    return E_INVALIDARG;
  return Navigate(url->bstrVal, flags, target, post_data, headers);
}

HRESULT WebBrowserApp::Navigate(BSTR url, VARIANT* flags, VARIANT* target, VARIANT* post_data,
                                VARIANT* headers) {
  VARIANT no_target;
  VariantInit(&no_target);
  if (!newTab)
    target = &no_target;
  // With the host gone the movie is still told that the link worked, though nothing opens.
  if (!host)
    return S_OK;
  if (StatsLog* log = host->GetStatsLog()) {
    log->SetPendingEndMode(UserActivityLog_EndFeedEvent_EndFeedMode_kEndClose);
    log->SetPendingCloseMode(UserActivityLog_OrvellaCloseEvent_CloseMode_kCloseFlashOpenUrlInBrowser);
    FeedController* feeds = host->GetFeedController();
    if (feeds && feeds->GetCurrentFeed()) {
      SharedStatsLog::Instance().RecordFeatureUse(
          UserActivityLog_RepeatUsageStatusEvent_Feature_kFeatureLinkout);
      if (ContentItemPtr item = feeds->GetSelectedItem())
        log->LogItemEvent(item, kItemFollowLink);
    }
  }
  // Holds bare pointers, possibly one to no_target on this stack, so it is good for this call
  // only.
  NavigationArguments arguments{flags, target, post_data, headers};
  host->OpenUrlInBrowser(ovp::BstrToU16String(url), newTab, newTab, &arguments);
  return S_OK;
}

HRESULT HTMLWindow::get_document(IHTMLDocument2** document) {
  if (document)
    *document = nullptr;
  return E_NOTIMPL;
}

HRESULT HTMLWindow::get_location(IHTMLLocation** location) {
  if (!location)
    return E_POINTER;
  *location = ovp::MakeComObject<HTMLLocation>().Detach();
  return S_OK;
}

HRESULT HTMLWindow::execScript(BSTR code, BSTR, VARIANT*) {
  if (!browser)
    return E_NOTIMPL;
  RegexMatchResult match;
  // A script calling window.open("a.html", "_blank") in the expected wrapper yields a.html and
  // _blank; the target may be left out. A URL with a backslash in it does not match and is not
  // opened.
  if (!RegexMatchWithGroups(LinkPattern(), match, ovp::BstrToU16String(code)))
    return E_NOTIMPL;
  std::u16string url, target;
  match.GetGroup(1, url);
  match.GetGroup(2, target);
  ovp::ScopedBstr bstr_url(url), bstr_target(target);
  VARIANT target_variant;
  VariantInit(&target_variant);
  target_variant.vt = VT_BSTR;
  // Borrowed from bstr_target, which frees it; clearing the variant as well would free it twice.
  target_variant.bstrVal = bstr_target.Get();
  browser->Navigate(bstr_url.Get(), nullptr, &target_variant, nullptr, nullptr);
  return S_OK;
}

HRESULT HTMLLocation::get_hash(BSTR* hash) {
  return OutBstr(u"", hash);
}

HRESULT TimerService::CreateTimer(ITimer*, ITimer** timer) {
  if (!timer)
    return E_POINTER;
  *timer = ovp::MakeComObject<Timer>().Detach();
  return S_OK;
}

// A request for 41 ms becomes 40, while 39 and 80 stay as they are.
UINT Timer::PeriodFor(UINT interval_ms) {
  return interval_ms >= kFastFrameMin && interval_ms <= kFastFrameMax ? kFastFrameMin
                                                                       : interval_ms;
}

HRESULT Timer::Advise(VARIANT earliest, VARIANT latest, VARIANT interval, DWORD, ITimerSink* sink,
                      DWORD* cookie) {
  if (!cookie)
    return E_POINTER;
  *cookie = 0;
  // A latest time other than 0 would end the timer, which is not offered. The earliest time may
  // lie up to one interval ahead: at tick 10000 with an interval of 40, 10040 is accepted and
  // 10041 refused.
  const uint32_t interval_ms = Milliseconds(interval);
  // Only periodic timers that may start now.
  if (Milliseconds(latest) != 0 || Milliseconds(earliest) > GetTickCount() + interval_ms)
    return E_NOTIMPL;
  // With no window the id passed in is ignored and the system picks one, so the returned id is
  // what must be kept.
  const UINT_PTR id = SetTimer(nullptr, 0, PeriodFor(interval_ms), TimerProc);
  if (!id)
    return E_FAIL;
  timers.insert(id);
  TimerSinks()[id] = sink;
  *cookie = static_cast<DWORD>(id);
  return S_OK;
}

HRESULT Timer::Unadvise(DWORD cookie) {
  KillTimer(nullptr, cookie);
  timers.erase(cookie);
  TimerSinks().erase(cookie);
  return S_OK;
}

HRESULT Timer::GetTime(VARIANT* time) {
  if (!time)
    return E_POINTER;
  VariantInit(time);
  time->vt = VT_UI4;
  time->ulVal = GetTickCount();
  return S_OK;
}

// Timers that were not unadvised would otherwise go on firing into sinks that may be gone.
Timer::~Timer() {
  for (UINT_PTR id : timers) {
    KillTimer(nullptr, id);
    TimerSinks().erase(id);
  }
}

}  // namespace lumetra
