/*
 * Shows a modal error box whose Help button opens a support page. A hook on the calling thread
 * spots the box while it is being created and swaps in a window procedure that hands a Help click
 * on as Cancel; the old procedure returns when the box is destroyed. Site and opener are shared by
 * all threads under one mutex and read at click time.
 */
#include "src/win/error_message_box.h"

#include <mutex>

#include "platform/win32/message_box.h"
#include "platform/win32/sync.h"
#include "platform/win32/user.h"

namespace lumetra {
namespace {

constexpr char16_t kSupportPath[] = u"/support/?p=self-help";

struct Support {
  std::mutex mutex;
  std::u16string site = u"https://www.orvella.com";
  std::function<void(const std::u16string&)> opener;
};
Support& SupportState() {
  // Never freed, so the state stays valid for code that still runs during process exit.
  static auto* s = new Support();
  return *s;
}

// The Help hook's state, per thread so boxes on two threads do not meet.
struct HelpHook {
  HHOOK hook = nullptr;
  HWND box = nullptr;
  // Null also means "not subclassed", which the hook tests before swapping or restoring.
  WNDPROC replaced = nullptr;
};
thread_local HelpHook t_help;

LRESULT HelpBoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Kept in a local because the opener may run for long or close the box, which clears the shared
  // field.
  WNDPROC replaced = t_help.replaced;
  if (msg == WM_COMMAND && LOWORD(wParam) == IDHELP) {
    std::function<void(const std::u16string&)> opener;
    {
      // The opener is copied and called after the lock ends: GetSupportPageUrl takes the same
      // non-recursive mutex and would deadlock here.
      std::lock_guard<std::mutex> lock(SupportState().mutex);
      opener = SupportState().opener;
    }
    if (opener)
      opener(GetSupportPageUrl());
    wParam = MAKEWPARAM(IDCANCEL, HIWORD(wParam));
  }
  return CallWindowProcW(replaced, hwnd, msg, wParam, lParam);
}

LRESULT HelpCbtProc(int code, WPARAM wParam, LPARAM lParam) {
  HWND hwnd = reinterpret_cast<HWND>(wParam);
  if (code == HCBT_CREATEWND) {
    char16_t cls[16] = {};
    if (!t_help.box) {
      GetClassNameW(hwnd, cls, 16);
      if (std::u16string(cls) == u"#32770")
        t_help.box = hwnd;
    } else if (!t_help.replaced) {
      // The box's first control: the box is complete enough to subclass.
      t_help.replaced = reinterpret_cast<WNDPROC>(
          SetWindowLongPtrW(t_help.box, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&HelpBoxProc)));
    }
  } else if (code == HCBT_DESTROYWND && hwnd == t_help.box && t_help.replaced) {
    // Restored while the window still exists.
    SetWindowLongPtrW(t_help.box, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(t_help.replaced));
    t_help.replaced = nullptr;
  }
  // The next hook's result must be returned, since a nonzero value would forbid the creation or
  // destruction.
  return CallNextHookEx(t_help.hook, code, wParam, lParam);
}

}  // namespace

int ShowErrorMessageWithHelp(HWND owner, const std::u16string& text, const std::u16string& caption) {
  // Saved and put back so that a box shown from within the opener does not lose the outer box's
  // state.
  HelpHook saved = t_help;
  t_help = HelpHook{};
  t_help.hook = SetWindowsHookExW(WH_CBT, &HelpCbtProc, nullptr, GetCurrentThreadId());
  int result = MessageBoxW(owner, text.c_str(), caption.c_str(), MB_OK | MB_ICONEXCLAMATION | MB_HELP);
  // If the hook could not be set, the box was still shown, without the Help handling.
  if (t_help.hook)
    UnhookWindowsHookEx(t_help.hook);
  t_help = saved;
  return result;
}

void SetSupportSite(const std::u16string& site) {
  std::lock_guard<std::mutex> lock(SupportState().mutex);
  SupportState().site = site;
}

std::u16string GetSupportPageUrl() {
  std::lock_guard<std::mutex> lock(SupportState().mutex);
  std::u16string site = SupportState().site;
  // The path brings its own leading slash: "site//" gives "site/support/?p=self-help".
  while (!site.empty() && site.back() == u'/')
    site.pop_back();
  return site + kSupportPath;
}

// With an empty function, Help opens nothing but is still passed on as Cancel.
void SetSupportPageOpener(std::function<void(const std::u16string& url)> opener) {
  std::lock_guard<std::mutex> lock(SupportState().mutex);
  SupportState().opener = std::move(opener);
}

}  // namespace lumetra
