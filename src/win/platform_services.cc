/*
 * Gathers desktop services for the rest of the program: module and font lookup, clipboard text,
 * locale names, opening folders, an error box with a Help button, and two pixel and size helpers.
 * Most are self-contained calls that report failure through an empty or false result. The Help box
 * is the exception: a thread-local hook finds the box while it is being created and replaces its
 * window procedure, which then reads the support site and opener from state shared between threads
 * under a mutex. StartPlatform must enter COM before it selects the renderer.
 */
#include "src/win/platform_services.h"

#include <cmath>
#include <cstring>
#include <mutex>
#include <system_error>
#include <vector>

#include "platform/com/apartment.h"
#include "platform/com/unknown.h"
#include "platform/win32/clipboard.h"
#include "platform/win32/message_box.h"
#include "platform/win32/module.h"
#include "platform/win32/shell.h"
#include "platform/win32/sync.h"
#include "platform/win32/user.h"
#include "src/core/app/string_utils.h"
#include "src/core/render/render_startup.h"

namespace lumetra {
namespace {

namespace fs = std::filesystem;

constexpr const char* kObsoleteMediaFiles[] = {"avcodec-51.dll", "avformat-52.dll",
                                               "avutil-49.dll", "COPYING_LGPL.txt"};
// Indexed by the style argument of GetFontFilePath, so the order matters.
constexpr const char* kFontFiles[] = {"arial.ttf", "ariali.ttf", "arialbd.ttf", "arialbi.ttf"};
constexpr char kUnicodeFont[] = "l_10646.ttf";
constexpr char kChineseFont[] = "mingliu.ttc";
constexpr char16_t kSupportPath[] = u"/support/?p=self-help";

fs::path PluginFolder() {
  std::vector<char16_t> name(4096);
  DWORD n = GetModuleFileNameW(GetPluginModuleHandle(), name.data(), static_cast<DWORD>(name.size()));
  // The count excludes the terminating zero, so a value equal to the buffer size means the path
  // was cut short. Both that and failure give an empty path, which makes the caller skip its work.
  if (n == 0 || n >= name.size())
    return {};
  return fs::path(WideToUtf8String(std::u16string(name.data(), n))).parent_path();
}

// Folds only A to Z; other bytes must match exactly. Comparing lengths first keeps b[i] inside the
// string.
bool SameAsciiName(const std::string& a, const char* b) {
  if (a.size() != std::strlen(b))
    return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z')
      x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z')
      y = static_cast<char>(y - 'A' + 'a');
    if (x != y)
      return false;
  }
  return true;
}

// Font folders on Linux nest one folder per family or foundry, and file
// names vary in case, so the search looks a few levels down ignoring case.
fs::path FindFontFile(const char* name) {
  for (const fs::path& folder : ovp::FontFolders()) {
    std::error_code ec;
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
    // An error while walking ends the search of this folder only; the next font folder is still
    // tried.
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
      // Entries directly in the folder have depth 0, so a file in truetype/family/ has depth 2 and
      // is examined. Entries at depth 4 are skipped and not descended into.
      if (it.depth() > 3) {
        it.disable_recursion_pending();
        continue;
      }
      if (it->is_regular_file(ec) && SameAsciiName(it->path().filename().string(), name))
        return it->path();
    }
  }
  return {};
}

// The mutex guards both the site and the opener, since they may be set on one thread while a Help
// box runs on another.
struct Support {
  std::mutex mutex;
  std::u16string site = u"https://www.orvella.com";
  std::function<void(const std::u16string&)> opener;
};
Support& SupportState() {
  static auto* s = new Support();
  return *s;
}

// The Help hook's state, per thread so boxes on two threads do not meet.
struct HelpHook {
  HHOOK hook = nullptr;
  HWND box = nullptr;
  WNDPROC replaced = nullptr;
};
thread_local HelpHook t_help;

LRESULT HelpBoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  WNDPROC replaced = t_help.replaced;
  if (msg == WM_COMMAND && LOWORD(wParam) == IDHELP) {
    std::function<void(const std::u16string&)> opener;
    {
      // The opener is copied and called after the lock is released: GetSupportPageUrl takes the
      // same non-recursive mutex, so calling it with the lock held would deadlock.
      std::lock_guard<std::mutex> lock(SupportState().mutex);
      opener = SupportState().opener;
    }
    if (opener)
      opener(GetSupportPageUrl());
    // The original procedure sees a Cancel command instead of Help, with the notification code in
    // the high word kept.
    wParam = MAKEWPARAM(IDCANCEL, HIWORD(wParam));
  }
  return CallWindowProcW(replaced, hwnd, msg, wParam, lParam);
}

// Runs for window events on the thread that shows the box. The first new window of the dialog
// class "#32770" is remembered as the box, the next window created triggers the subclassing, and
// later controls change nothing because the replaced procedure is already stored.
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
    // The original procedure goes back before the box is destroyed, so its last messages no longer
    // pass through HelpBoxProc, which depends on the stored pointer.
    SetWindowLongPtrW(t_help.box, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(t_help.replaced));
    t_help.replaced = nullptr;
  }
  return CallNextHookEx(t_help.hook, code, wParam, lParam);
}

}  // namespace

HINSTANCE GetPluginModuleHandle() {
  // Asked once: the library is never unloaded, so the handle stays valid.
  static const HINSTANCE module = GetModuleHandleW(u"orvella.dll");
  return module;
}

void RemoveObsoleteMediaFiles() {
  fs::path folder = PluginFolder();
  if (!folder.empty())
    RemoveObsoleteMediaFilesIn(folder);
}

void RemoveObsoleteMediaFilesIn(const fs::path& folder) {
  for (const char* name : kObsoleteMediaFiles) {
    std::error_code ec;
    // The error_code overload does not throw, so a missing or locked file does not stop the
    // remaining names from being tried.
    fs::remove(folder / name, ec);
  }
}

void StartPlatform() {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  // GDI+ has no counterpart here: images are decoded by the image libraries,
  // which need no process-wide start.
  // The renderer choice probes the back ends, which needs COM running.
  SelectRenderer();
}

// For kind 0 the Unicode font wins whatever the style; the style only picks the fallback. Kind 0
// with style 2 looks for l_10646.ttf, then arialbd.ttf. Other kinds than 0 and 1 give an empty
// path.
std::u16string GetFontFilePath(int kind, int style) {
  fs::path found;
  if (kind == 0) {
    found = FindFontFile(kUnicodeFont);
    if (found.empty() && style >= 0 && style < 4)
      found = FindFontFile(kFontFiles[style]);
  } else if (kind == 1) {
    found = FindFontFile(kChineseFont);
  }
  return found.empty() ? std::u16string() : Utf8ToWideString(found.string());
}

bool IsSameComObject(IUnknown* a, IUnknown* b) {
  if (!a || !b)
    return false;
  if (a == b)
    return true;
  IUnknown* ua = nullptr;
  IUnknown* ub = nullptr;
  bool same = false;
  // One object may expose different pointers for different interfaces, but COM requires the same
  // pointer each time IUnknown is asked for. Each successful query adds a reference, released
  // below.
  if (SUCCEEDED(a->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&ua))) &&
      SUCCEEDED(b->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&ub))))
    same = ua == ub;
  if (ua)
    ua->Release();
  if (ub)
    ub->Release();
  return same;
}

bool GetClipboardText(std::u16string* text) {
  if (!IsClipboardFormatAvailable(CF_UNICODETEXT) || !OpenClipboard(GetForegroundWindow()))
    return false;
  bool ok = false;
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
    // GlobalSize counts bytes and may exceed the text, so it is only an upper limit for the scan.
    // The block belongs to the clipboard and is unlocked here, not freed.
    size_t units = GlobalSize(data) / sizeof(char16_t);
    if (auto* chars = static_cast<const char16_t*>(GlobalLock(data))) {
      // Up to the terminating zero, never past the block.
      size_t n = 0;
      while (n < units && chars[n])
        ++n;
      text->assign(chars, n);
      GlobalUnlock(data);
      ok = true;
    }
  }
  CloseClipboard();
  return ok;
}

bool SetClipboardText(const std::u16string& text) {
  if (!OpenClipboard(GetForegroundWindow()))
    return false;
  // Emptied before the text is examined, so an empty string still clears the clipboard.
  EmptyClipboard();
  bool ok = false;
  if (!text.empty()) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(char16_t));
    if (auto* chars = static_cast<char16_t*>(GlobalLock(block))) {
      std::memcpy(chars, text.data(), text.size() * sizeof(char16_t));
      chars[text.size()] = 0;
      GlobalUnlock(block);
      ok = SetClipboardData(CF_UNICODETEXT, block) != nullptr;
    }
    // After a successful SetClipboardData the system owns the block; after a failure it is still
    // ours to free.
    if (!ok)
      GlobalFree(block);
  }
  CloseClipboard();
  return ok;
}

std::u16string UiLocaleFromRfc1766(const std::u16string& name) {
  std::vector<std::u16string> parts;
  size_t start = 0;
  for (;;) {
    size_t dash = name.find(u'-', start);
    // With no further dash the count is huge and substr clamps it to the end of the name, giving
    // the last part.
    parts.push_back(name.substr(start, dash - start));
    if (dash == std::u16string::npos)
      break;
    start = dash + 1;
  }
  if (parts.size() < 2)
    return name;
  std::u16string out = parts[0] + u"_";
  // Only the second part is upper-cased, and only its a to z; the first and later parts keep their
  // case.
  for (char16_t c : parts[1])
    out.push_back((c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - u'a' + u'A') : c);
  for (size_t i = 2; i < parts.size(); ++i)
    out += u"-" + parts[i];
  return out;
}

std::u16string GetUserUiLocale() {
  std::u16string name = ovp::UserDefaultLocaleRfc1766();
  return name.empty() ? name : UiLocaleFromRfc1766(name);
}

bool ShowInExplorer(const std::u16string& path) {
  fs::path item(WideToUtf8String(path));
  std::error_code ec;
  if (path.empty() || !fs::exists(item, ec))
    return false;
  // Made absolute so that a bare file name gets a parent folder. For the root the parent equals
  // the item itself, which counts as having no folder.
  fs::path folder = fs::absolute(item, ec).parent_path();
  if (ec || folder.empty() || folder == item)
    return false;
  return ovp::OpenFolderInFileManager(folder);
}

int ShowErrorMessageWithHelp(HWND owner, const std::u16string& text, const std::u16string& caption) {
  // Saved and restored so that a box opened while another is showing on this thread gets fresh
  // state and the outer one can still be undone. MessageBoxW is modal, so the hook covers the
  // box's whole life.
  HelpHook saved = t_help;
  t_help = HelpHook{};
  t_help.hook = SetWindowsHookExW(WH_CBT, &HelpCbtProc, nullptr, GetCurrentThreadId());
  int result = MessageBoxW(owner, text.c_str(), caption.c_str(), MB_OK | MB_ICONEXCLAMATION | MB_HELP);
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
  // The path starts with a slash, so trailing ones are removed to avoid doubling it.
  while (!site.empty() && site.back() == u'/')
    site.pop_back();
  return site + kSupportPath;
}

// With an empty function Help just closes the box.
void SetSupportPageOpener(std::function<void(const std::u16string& url)> opener) {
  std::lock_guard<std::mutex> lock(SupportState().mutex);
  SupportState().opener = std::move(opener);
}

// Tests while setting alpha until the first coloured pixel, then only sets alpha on the rest.
// 0x00FFFFFF becomes 0xFFFFFFFF and counts as blank; 0x00000000 becomes 0xFF000000 and gives true.
// No pixels gives false.
bool ForceOpaqueAndTestBlank(size_t count, uint32_t* pixels) {
  for (size_t i = 0; i < count; ++i) {
    pixels[i] |= 0xFF000000u;
    if ((pixels[i] & 0x00FFFFFFu) != 0x00FFFFFFu) {
      for (size_t j = i + 1; j < count; ++j)
        pixels[j] |= 0xFF000000u;
      return true;
    }
  }
  return false;
}

void SetPackedSize(float width, float height, WindowlessSize* record) {
  record->width = width;
  record->height = height;
  if (record->mode == 0 || record->mode == 1) {
    // Rounds halves up and keeps 16 bits: 100.5 by 20.4 packs as 20 << 16 | 101, or 0x140065.
    // Going through int32_t lets a negative size wrap, -1 to 0xFFFF, where a direct conversion to
    // unsigned would be undefined. In other modes the packed field keeps its old value.
    auto w = static_cast<uint32_t>(static_cast<int32_t>(std::floor(width + 0.5f))) & 0xFFFF;
    auto h = static_cast<uint32_t>(static_cast<int32_t>(std::floor(height + 0.5f))) & 0xFFFF;
    record->packed = static_cast<LPARAM>((h << 16) | w);
  }
}

}  // namespace lumetra
