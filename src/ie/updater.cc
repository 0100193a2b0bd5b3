/*
 * Takes an offered version from first check to unpacked files. DoUpdate weighs the offer against
 * the skipped version in the registry and the running client, then starts a worker that downloads
 * the package and its signature. The worker reports to the active tab's window with a blocking
 * message; DownloadComplete handles such a result by showing the dialog and, on acceptance,
 * starting a second worker that verifies and unpacks, with UnpackComplete as its counterpart. Both
 * workers keep their COM object alive through a reference taken before the thread starts. What
 * must outlast the process, the skipped version and the package to delete, is kept under one
 * registry key.
 */
#include "src/ie/updater.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include <curl/curl.h>

#include "platform/browser/connection_guard.h"
#include "platform/com/apartment.h"
#include "platform/com/bstr.h"
#include "platform/win32/dialog.h"
#include "platform/win32/gdi.h"
#include "platform/win32/message_box.h"
#include "platform/win32/registry.h"
#include "platform/win32/user.h"
#include "src/core/app/app_data.h"
#include "src/core/app/client_version.h"
#include "src/core/app/file_utils.h"
#include "src/core/app/localization_manager.h"
#include "src/core/app/string_utils.h"
#include "src/core/app/utf.h"
#include "src/ie/activation_context_scope.h"
#include "src/ie/cabinet_extract.h"
#include "src/ie/dll_module.h"
#include "src/ie/lumetra_bho.h"
#include "src/ie/plugin_ie.h"
#include "src/ie/update_signature.h"

namespace lumetra {
namespace {

namespace fs = std::filesystem;

// What the URL download answers when the transfer fails.
constexpr HRESULT kDownloadFailure = static_cast<HRESULT>(0x800C0008);
// Counted in bytes with the terminator: a version of 31 characters, the longest DoUpdate accepts,
// takes (31 + 1) * 2 = 64 bytes, so a skipped version that was stored can be read back.
constexpr DWORD kMaxSkipVersionBytes = 64;
// Also in bytes: 520 holds 259 characters and a terminator.
constexpr DWORD kMaxLeftoverPathBytes = 520;
// Bounds connecting alone. No limit is set on the whole transfer, so a large package on a slow
// line can finish as long as it stays above the low-speed limit.
constexpr long kDownloadConnectSeconds = 30;
// A transfer slower than this for a minute is given up.
constexpr long kDownloadLowSpeedBytes = 16;
constexpr long kDownloadLowSpeedSeconds = 60;

// Owns one open handle to the updater's registry key for the length of a scope. Reading, writing
// and deleting go through the same handle, so it is opened with full access even where a caller
// only reads.
class UpdaterKey {
 public:
  // Pass false to look values up without creating the key, true when something has to be stored.
  // The outcome shows only in key_, which starts as null, so callers test the object before using
  // it.
  explicit UpdaterKey(bool create) {
    if (create)
      RegCreateKeyExW(HKEY_CURRENT_USER, kUpdaterKeyPath, 0, nullptr, REG_OPTION_NON_VOLATILE,
                      KEY_ALL_ACCESS, nullptr, &key_, nullptr);
    else
      RegOpenKeyExW(HKEY_CURRENT_USER, kUpdaterKeyPath, 0, KEY_ALL_ACCESS, &key_);
  }
  ~UpdaterKey() {
    if (key_)
      RegCloseKey(key_);
  }
  // A copy would close the same handle a second time.
  UpdaterKey(const UpdaterKey&) = delete;
  UpdaterKey& operator=(const UpdaterKey&) = delete;

  explicit operator bool() const { return key_ != nullptr; }
  // A text value of at most |max_bytes|; false when missing or larger.
  bool Read(const char16_t* name, DWORD max_bytes, std::u16string* out) const {
    // The first query asks only for type and size, so an oversized or non-text value is refused
    // before any memory is set aside for it.
    DWORD type = REG_NONE;
    DWORD size = 0;
    if (RegQueryValueExW(key_, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        type != REG_SZ || size > max_bytes)
      return false;
    // The extra zeroed unit ends the string even when the stored data has no terminator: 6 bytes
    // of data get 6 / 2 + 1 = 4 units. If the value grows between the two queries, the second one
    // fails and Read returns false.
    std::vector<char16_t> buffer(size / sizeof(char16_t) + 1, 0);
    if (RegQueryValueExW(key_, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()),
                         &size) != ERROR_SUCCESS)
      return false;
    out->assign(buffer.data());
    return true;
  }
  bool Write(const char16_t* name, const std::u16string& value) const {
    // The registry expects the terminator to be counted: "2.0" is written as (3 + 1) * 2 = 8
    // bytes.
    const DWORD bytes = static_cast<DWORD>((value.size() + 1) * sizeof(char16_t));
    return RegSetValueExW(key_, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                          bytes) == ERROR_SUCCESS;
  }
  void Delete(const char16_t* name) const { RegDeleteValueW(key_, name); }

 private:
  HKEY key_ = nullptr;
};

// The worker window of the active tab, or null.
HWND ActiveTabWorkerWindow() {
  // Checked first, so that PluginIE::Instance() is asked for only while a plugin exists.
  if (!Plugin::Current())
    return nullptr;
  return PluginIE::Instance()->ActiveTabWindow();
}

// Sends a worker's result to the active tab; nothing without one.
void SendToActiveTab(UINT message, HRESULT result, const std::u16string& path) {
  // The send blocks until the window has answered, which is what keeps the pointer to |path| valid
  // for the receiver; a posted message would outlive the string. Going through uint32_t stops sign
  // extension in a 64-bit WPARAM: 0x800C0008 arrives as that value and not with its upper half
  // filled with ones.
  if (HWND window = ActiveTabWorkerWindow())
    SendMessageW(window, message, static_cast<WPARAM>(static_cast<uint32_t>(result)),
                 reinterpret_cast<LPARAM>(path.c_str()));
}

// libcurl calls this with a size of 1, so the item count from fwrite is also the byte count. A
// short write returns less than was offered, and libcurl then ends the transfer with an error.
size_t WriteToFile(char* data, size_t size, size_t count, void* file) {
  return std::fwrite(data, size, count, static_cast<FILE*>(file));
}

// Fetches an http(s) URL into |path| (written under a temporary name and
// put in place only when complete).
HRESULT DownloadUrlToFile(const std::u16string& url, const std::u16string& path) {
  const std::string native = WideToUtf8String(path);
  // In the same folder as the target, so the final rename stays within one file system and
  // replaces the target in a single step.
  const std::string partial = native + ".part";
  FILE* out = std::fopen(partial.c_str(), "wb");
  if (!out)
    return E_ACCESSDENIED;
  CURL* curl = curl_easy_init();
  // Stays in place when no handle can be made, so that case takes the same failure path as a
  // broken transfer.
  CURLcode code = CURLE_FAILED_INIT;
  if (curl) {
    const std::string address = WideToUtf8String(url);
    ovp::GuardConnections(curl);
    curl_easy_setopt(curl, CURLOPT_URL, address.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects are held to the same two schemes, so a server can't lead the transfer on to a
    // local file or another protocol.
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
    // Turns HTTP answers of 400 and above into errors; otherwise the server's error page would be
    // stored as the package.
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    // The transfer runs on a worker thread, where libcurl's use of signals for timeouts could
    // disturb the rest of the process.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, kDownloadConnectSeconds);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, kDownloadLowSpeedBytes);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, kDownloadLowSpeedSeconds);
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE,
                     static_cast<curl_off_t>(kMaxUpdatePackageBytes));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteToFile);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, out);
    code = curl_easy_perform(curl);
    curl_easy_cleanup(curl);
  }
  // Buffered data may reach the disk only here, so a full disk can first show up as a failed
  // close. The file is closed before it is removed or renamed.
  const bool written = std::fclose(out) == 0;
  std::error_code error;
  if (code != CURLE_OK || !written) {
    fs::remove(partial, error);
    return kDownloadFailure;
  }
  fs::rename(partial, native, error);
  return error ? E_ACCESSDENIED : S_OK;
}

// The signature's path is derived from the package's, so the two are removed together and neither
// is left without the other.
void RemovePackage(const std::u16string& package) {
  DeleteFileAt(package);
  DeleteFileAt(UpdateSignaturePath(package));
}

// Runs |work| on a thread of its own; false when none could be started.
template <typename Work>
bool QueueWork(Work work) {
  // The thread is detached and never joined, so whatever |work| uses must keep itself alive. When
  // the constructor throws, |work| has not run and won't, and the caller has to undo what it
  // prepared, such as a reference it took.
  try {
    std::thread(std::move(work)).detach();
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

// "Local\UpdateDialogMutex": one dialog at a time for the user, across
// processes. An advisory lock on a file in the update folder; held while
// the object lives.
class UpdateDialogLock {
 public:
  // Doesn't wait: when another dialog has the lock, the descriptor is closed and held() is false.
  // The same happens when the folder or the file can't be had.
  UpdateDialogLock() {
    const std::u16string folder = UpdateFolder();
    if (folder.empty())
      return;
    const std::string path = WideToUtf8String(folder + kUpdateDialogLockName);
    // Close-on-exec keeps a started program from inheriting the descriptor, which would hold the
    // lock after the dialog has closed. A symbolic link in the file's place makes the open fail.
    fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ >= 0 && flock(fd_, LOCK_EX | LOCK_NB) != 0) {
      close(fd_);
      fd_ = -1;
    }
  }
  ~UpdateDialogLock() {
    // Closing drops the lock, and the system does the same when the process ends, so a crash
    // leaves no stale lock. The file itself stays for next time.
    if (fd_ >= 0)
      close(fd_);
  }
  UpdateDialogLock(const UpdateDialogLock&) = delete;
  UpdateDialogLock& operator=(const UpdateDialogLock&) = delete;
  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// --- The dialog ------------------------------------------------------------

// Growth of a button past its ideal width; the drop of the two texts when
// the second fits on one line.
constexpr int kButtonSlack = 16;
// In pixels, unlike the table below, whose numbers are dialog units that the dialog manager scales
// by the font.
constexpr int kOneLineDrop = 6;
constexpr char16_t kIconResource[] = u"orvella";
constexpr char16_t kIconFile[] = u"orvella.ico";

// One row serves two readers: RegisterUpdateDialog builds the template from it, and
// LoadDialogTexts uses the key and the fallback text. For the icon, |text| is the name of the icon
// resource, so it has no key and is not translated.
struct DialogControl {
  const char16_t* class_name;
  int id;
  DWORD style;
  short x, y, width, height;
  const char* text_key;  // null: no text
  const char16_t* text;  // the resource's own text
};
// The order here is the order of the template's items, and so the order in which Tab moves through
// the buttons.
constexpr DialogControl kDialogControls[] = {
    {u"Static", kUpdateIconId, SS_ICON, 6, 4, 21, 20, nullptr, kIconResource},
    {u"Static", kUpdateAvailableTextId, SS_CENTER, 34, 10, 166, 12, "update.update-available",
     u"An update for Orvella is available."},
    {u"Static", kRestartTextId, SS_CENTER, 34, 22, 166, 24, "update.click-update-to-restart",
     u"Your browser will restart upon clicking Update Now."},
    {u"Button", kSkipVersionId, BS_PUSHBUTTON | WS_TABSTOP, 6, 52, 30, 14, "update.skip-version",
     u"Skip"},
    {u"Button", kRemindLaterId, BS_PUSHBUTTON | WS_TABSTOP, 40, 52, 80, 14,
     "update.remind-me-later", u"Remind Me Later"},
    {u"Button", kUpdateNowId, BS_DEFPUSHBUTTON | WS_TABSTOP, 124, 52, 100, 14, "update.update-now",
     u"Update Now"},
};
constexpr short kDialogWidth = 230;
constexpr short kDialogHeight = 72;
constexpr char kCaptionKey[] = "update.update-orvella";
constexpr char16_t kCaptionText[] = u"Update Orvella";

// Resource 2002 of the library, with its icon, as its resources would be.
void RegisterUpdateDialog(HMODULE module) {
  static std::once_flag once;
  // Once per process, however many dialogs are shown; calls that arrive together wait until the
  // first has finished registering.
  std::call_once(once, [module] {
    ovp::DialogTemplate dialog;
    dialog.style = WS_POPUP | WS_VISIBLE | WS_CAPTION | DS_CENTER | DS_SETFONT | DS_FIXEDSYS;
    dialog.cx = kDialogWidth;
    dialog.cy = kDialogHeight;
    dialog.caption = kCaptionText;
    dialog.point_size = 8;
    dialog.face = u"MS Shell Dlg";
    for (const DialogControl& control : kDialogControls)
      dialog.items.push_back({control.class_name, control.text,
                              static_cast<WORD>(control.id), control.style, control.x, control.y,
                              control.width, control.height});
    ovp::RegisterDialogResource(module, kUpdateDialogId, std::move(dialog));
    if (Plugin* plugin = Plugin::Current())
      ovp::RegisterIconResource(module, kIconResource, plugin->GetResourcePath(kIconFile));
  });
}

// A control's place in the dialog's client area.
RECT PlaceOf(HWND dialog, HWND control) {
  RECT screen{};
  GetWindowRect(control, &screen);
  // Only the corner is converted to client coordinates; width and height are the same in both
  // systems and are carried over.
  POINT corner{screen.left, screen.top};
  ScreenToClient(dialog, &corner);
  return RECT{corner.x, corner.y, corner.x + (screen.right - screen.left),
              corner.y + (screen.bottom - screen.top)};
}

// Leaves the stacking order alone, since the Tab order between controls follows it.
void Move(HWND control, int x, int y, int width, int height) {
  SetWindowPos(control, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

// The buttons grow to their ideal widths (each moved right by what those
// before it grew), the dialog widens by what they grew in all, and the two
// texts widen with it and drop a little when the second fits on one line.
// A button that gives no ideal size keeps its size and place.
void LayOutUpdateDialog(HWND dialog, int restart_text_width) {
  HWND skip = GetDlgItem(dialog, kSkipVersionId);
  HWND later = GetDlgItem(dialog, kRemindLaterId);
  HWND now = GetDlgItem(dialog, kUpdateNowId);
  const RECT skip_place = PlaceOf(dialog, skip);
  const int height = skip_place.bottom - skip_place.top;
  // The running shift for the next button. Say Skip goes from 45 to 60 + 16 = 76, which makes 31;
  // Remind Me Later moves right by 31 and grows from 120 to 130, which makes 41; Update Now moves
  // by 41 and goes from 150 to 116, so the dialog widens by 41 + 116 - 150 = 7.
  int growth = 0;
  auto ideal_width = [](HWND button, int* width) {
    SIZE ideal{};
    if (!SendMessageW(button, BCM_GETIDEALSIZE, 0, reinterpret_cast<LPARAM>(&ideal)))
      return false;
    *width = ideal.cx + kButtonSlack;
    return true;
  };
  int width = 0;
  if (ideal_width(skip, &width)) {
    Move(skip, skip_place.left, skip_place.top, width, height);
    growth = width - (skip_place.right - skip_place.left);
  }
  const RECT later_place = PlaceOf(dialog, later);
  if (ideal_width(later, &width)) {
    Move(later, later_place.left + growth, later_place.top, width, height);
    growth += width - (later_place.right - later_place.left);
  }
  const RECT now_place = PlaceOf(dialog, now);
  const int now_width = now_place.right - now_place.left;
  // When the buttons before it shrank, say by 10, a button 150 wide moves 10 to the left and
  // becomes 160 wide, and the dialog keeps its width.
  if (ideal_width(now, &width)) {
    // Narrower buttons before it: its right edge stays.
    if (growth < 0)
      width = now_width - growth;
    Move(now, now_place.left + growth, now_place.top, width, height);
    growth = growth <= 0 ? 0 : growth + width - now_width;
  }
  // The dialog is widened but never narrowed.
  if (growth > 0) {
    RECT whole{};
    GetWindowRect(dialog, &whole);
    SetWindowPos(dialog, nullptr, 0, 0, whole.right - whole.left + growth, whole.bottom - whole.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  HWND restart = GetDlgItem(dialog, kRestartTextId);
  const RECT restart_place = PlaceOf(dialog, restart);
  // Decided before the loop, because the loop widens the restart text itself and its new width
  // would then have |growth| added twice.
  const bool one_line = restart_text_width < restart_place.right - restart_place.left + growth;
  // Both texts drop by the same amount, which keeps the distance between them.
  for (int id : {kRestartTextId, kUpdateAvailableTextId}) {
    HWND text = GetDlgItem(dialog, id);
    const RECT place = PlaceOf(dialog, text);
    Move(text, place.left, place.top + (one_line ? kOneLineDrop : 0),
         place.right - place.left + growth, place.bottom - place.top);
  }
}

// The width of |text| in the dialog's font, measured with its context.
int MeasureInDialog(HWND dialog, const std::u16string& text) {
  HDC dc = GetDC(dialog);
  // Without the dialog's own font selected, the width would be that of the context's default font
  // and the one-line test would be wrong. The earlier font goes back before the context is
  // released.
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(dialog, WM_GETFONT, 0, 0)));
  SIZE size{};
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
  if (old)
    SelectObject(dc, old);
  ReleaseDC(dialog, dc);
  return size.cx;
}

// Handles two messages: setting up, which fills in the texts and fits the layout to them, and a
// button press, which ends the dialog with the button's id as its answer.
INT_PTR UpdateDialogProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG: {
      auto* update = reinterpret_cast<CUpdate*>(lParam);
      SetWindowLongPtrW(dialog, DWLP_USER, lParam);
      HWND now = GetDlgItem(dialog, kUpdateNowId);
      // After the dialog manager's own choice of focus.
      PostMessageW(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(now), TRUE);
      SendMessageW(now, BCM_SETSHIELD, 0, TRUE);
      std::u16string caption = kCaptionText;
      if (update) {
        // The texts must be in place before the layout, since the buttons' ideal widths and the
        // measured restart text depend on them. Without an update the template's own texts remain.
        for (const auto& [id, text] : update->dialog_texts()) {
          if (id == 0)
            caption = text;
          else
            SetDlgItemTextW(dialog, id, text.c_str());
        }
      }
      // Read back from the control, so the text measured is the one shown, whether translated or
      // from the template. Beyond 511 characters only the measurement is cut.
      char16_t restart[512] = {};
      GetWindowTextW(GetDlgItem(dialog, kRestartTextId), restart, 512);
      LayOutUpdateDialog(dialog, MeasureInDialog(dialog, restart));
      SetWindowTextW(dialog, caption.c_str());
      return TRUE;
    }
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        // Escape arrives as a command with this id, although the dialog has no such button.
        case kUpdateDialogCancel:
        case kUpdateNowId:
        case kRemindLaterId:
        case kSkipVersionId:
          EndDialog(dialog, LOWORD(wParam));
          return TRUE;
      }
      break;
  }
  return FALSE;
}

}  // namespace

// --- CUpdate ---------------------------------------------------------------

HRESULT CUpdate::DoUpdate(BSTR version, BSTR url) {
  const std::u16string offered = ovp::BstrToU16String(version);
  const std::u16string address = ovp::BstrToU16String(url);
  // Oversized input is dropped quietly, with nothing stored and no download. The limits themselves
  // are allowed: a version of 31 characters passes, one of 32 doesn't.
  if (offered.size() > kMaxUpdateVersion || address.size() > kMaxUpdateUrl)
    return S_OK;
  version_ = offered;
  url_ = address;
  LoadDialogTexts();

  // Opened only if it exists: without the key there is nothing skipped and nothing old to clear.
  if (UpdaterKey key(false); key) {
    std::u16string format;
    // A missing or different format drops the old values once and records the current format. A
    // skipped version survives this.
    if (!key.Read(kUpdaterVersionValue, 64, &format) || format != kUpdaterFormat) {
      for (const char16_t* old : kOldUpdaterValues)
        key.Delete(old);
      key.Write(kUpdaterVersionValue, kUpdaterFormat);
    }
    std::u16string skipped;
    if (key.Read(kSkipVersionValue, kMaxSkipVersionBytes, &skipped)) {
      // With 1.2 skipped, an offer of 1.3 forgets the skip and goes on, and 1.2 stops here. An
      // older offer such as 1.1 leaves the skip in place and is judged by the client's version
      // below.
      if (CompareVersions(version_, skipped) > 0)
        key.Delete(kSkipVersionValue);
      else if (skipped == version_)
        return S_OK;
    }
  }
  if (CompareVersions(version_, Utf8ToWideString(kClientVersion)) <= 0)
    return S_OK;
  // This pointer goes at the end of the function; the worker lives on through the reference
  // DoDownload takes for it.
  ovp::ComPtr<CUpdateDownload> download = ovp::MakeComObject<CUpdateDownload>();
  ovp::ScopedBstr bstr_url(url_);
  download->DoDownload(bstr_url.Get());
  return S_OK;
}

void CUpdate::LoadDialogTexts() {
  // The updater can be given several offers, and the texts would otherwise pile up.
  texts_.clear();
  for (const DialogControl& control : kDialogControls) {
    if (!control.text_key)
      continue;
    std::u16string text = GetLocalizedString(control.text_key);
    texts_.emplace_back(control.id, text.empty() ? control.text : text);
  }
  std::u16string caption = GetLocalizedString(kCaptionKey);
  // No control has the id 0, so UpdateDialogProc can tell the caption from the other texts by it.
  texts_.emplace_back(0, caption.empty() ? kCaptionText : caption);
}

HRESULT CUpdate::DownloadComplete(HRESULT download, BSTR file) {
  // A failed download ends here without a word to the user, who hasn't been asked anything yet.
  if (FAILED(download))
    return download;
  const std::u16string package = ovp::BstrToU16String(file);
  HWND worker = ActiveTabWorkerWindow();
  // Kept in a member because UnpackComplete later uses it as the owner of its message box. With no
  // active tab the dialog has no owner.
  owner_ = worker ? GetParent(worker) : nullptr;
  switch (ShowUpdateDialog(owner_, this)) {
    case kUpdateNowId: {
      const std::u16string destination = PrepareUnpackFolder();
      ovp::ComPtr<CUpdateUnpack> unpack = ovp::MakeComObject<CUpdateUnpack>();
      ovp::ScopedBstr bstr_package(package), bstr_destination(destination);
      const HRESULT hr = unpack->DoUnpack(bstr_package.Get(), bstr_destination.Get());
      // DoUnpack succeeds once its worker has started, so the path is noted while unpacking may
      // still be going on. RemoveLeftoverUpdatePackage reads it back.
      if (SUCCEEDED(hr)) {
        if (UpdaterKey key(true); key)
          key.Write(kDeleteUpgradePackageValue, package);
      }
      return hr;
    }
    case kRemindLaterId:
      // Nothing is stored, so the same version can be offered again.
      return S_OK;
    case kSkipVersionId:
      if (UpdaterKey key(true); key)
        key.Write(kSkipVersionValue, version_);
      return S_OK;
    // Closing the dialog, failing to show it and finding another one open share this answer.
    default:
      return E_FAIL;
  }
}

HRESULT CUpdate::UnpackComplete(HRESULT unpack, BSTR) {
  if (FAILED(unpack))
    MessageBoxW(owner_, kUpdateFailedText, kUpdateFailedCaption, MB_OK);
  return unpack;
}

// --- The workers -----------------------------------------------------------

HRESULT CUpdateDownload::DoDownload(BSTR url) {
  const std::u16string address = ovp::BstrToU16String(url);
  if (address.size() > kMaxUpdateUrl)
    return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
  url_ = address;
  // Taken before the thread starts, because the worker may finish and release it before QueueWork
  // returns. If no thread starts, the reference is given back here instead.
  AddRef();
  if (!QueueWork([this] { Work(); })) {
    Release();
    return E_FAIL;
  }
  return S_OK;
}

void CUpdateDownload::Work() {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  // Empty when the URL yields no usable file name; the worker then ends without sending a message.
  const std::u16string package = UpdatePackagePathFor(url_);
  if (!package.empty()) {
    // The signature travels beside the package; without it there is
    // nothing to offer.
    HRESULT hr = DownloadUrlToFile(url_, package);
    const std::u16string signature = UpdateSignatureUrl(url_);
    if (SUCCEEDED(hr))
      hr = signature.empty() ? kDownloadFailure
                             : DownloadUrlToFile(signature, UpdateSignaturePath(package));
    // Whichever of the two downloads failed, both files go, so no package stays behind without its
    // signature.
    if (FAILED(hr))
      RemovePackage(package);
    SendToActiveTab(kTabDownloadCompleteMessage, hr, package);
  }
  // May destroy the object, so no member is used after it, and it comes before the thread leaves
  // its COM apartment.
  Release();
  CoUninitialize();
}

HRESULT CUpdateUnpack::DoUnpack(BSTR package, BSTR destination) {
  const std::u16string path = ovp::BstrToU16String(package);
  const std::u16string folder = ovp::BstrToU16String(destination);
  if (path.size() > kMaxUpdatePath || folder.size() > kMaxUpdatePath)
    return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
  // Set before the thread starts, since the worker reads both members without a lock.
  package_ = path;
  destination_ = folder;
  AddRef();
  if (!QueueWork([this] { Work(); })) {
    Release();
    return E_FAIL;
  }
  return S_OK;
}

void CUpdateUnpack::Work() {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  // Only the path reported to the tab is built here; the unpacking uses destination_. A path that
  // is too long is reported as empty and does not stop the unpacking.
  std::u16string library = destination_;
  if (!library.empty() && library.back() != u'/')
    library += u'/';
  library += kUpdateLibraryName;
  if (library.size() > kMaxUpdatePath)
    library.clear();
  // Read once: the bytes checked are the bytes unpacked, whatever happens
  // to the file meanwhile.
  const std::optional<std::string> verified = ReadVerifiedUpdatePackage(package_);
  // A package that can't be verified is deleted with its signature, and the failure is reported so
  // that the user can be told.
  if (!verified) {
    RemovePackage(package_);
    SendToActiveTab(kTabUnpackCompleteMessage, E_FAIL, library);
  } else if (EndsWithNoCase(package_, u".cab")) {
    const HRESULT hr = CabinetExtractBytes(*verified, destination_);
    SendToActiveTab(kTabUnpackCompleteMessage, hr, library);
  }
  // Installer packages (".msi") and anything else are never started.
  Release();
  CoUninitialize();
}

// --- Files and the dialog ----------------------------------------------------

void RemoveLeftoverUpdatePackage() {
  UpdaterKey key(false);
  std::u16string package;
  if (!key || !key.Read(kDeleteUpgradePackageValue, kMaxLeftoverPathBytes, &package))
    return;
  // Removed before the path is checked, so an unusable value is not tried again at each start.
  key.Delete(kDeleteUpgradePackageValue);
  // Only a package of ours: the stored path may have been changed.
  const std::u16string folder = UpdateFolder();
  // The path must be the update folder followed by one plain name. "a.cab" directly in the folder
  // passes; the folder itself, a path elsewhere or "unpacked/a.cab" is left alone.
  if (folder.empty() || package.size() <= folder.size() || package.compare(0, folder.size(), folder) ||
      package.find(u'/', folder.size()) != std::u16string::npos)
    return;
  const std::u16string name = package.substr(folder.size());
  // These would name the folder itself or its parent.
  if (name == u"." || name == u"..")
    return;
  RemovePackage(package);
}

std::u16string UpdateFolder() {
  const std::u16string data = AppData::Instance().GetLocalDataFolder();
  if (data.empty())
    return {};
  const std::u16string folder = data + u"/Orvella/Updates";
  // Made on demand at each call, so callers can create files in the folder right away and append a
  // name to the result directly.
  if (!CreatePrivateFolders(folder))
    return {};
  return folder + u"/";
}

std::u16string PrepareUnpackFolder() {
  const std::u16string folder = UpdateFolder();
  if (folder.empty())
    return {};
  const std::u16string unpacked = folder + kUnpackFolderName;
  // What an earlier package unpacked goes first; links in it are removed,
  // never followed.
  std::error_code error;
  // A folder that doesn't exist yet is no error, so the first update passes. If old files can't be
  // removed the result is empty, which keeps two packages from mixing.
  fs::remove_all(fs::path(WideToUtf8String(unpacked)), error);
  if (error || !CreatePrivateFolders(unpacked))
    return {};
  return unpacked + u"/";
}

std::u16string UpdatePackagePathFor(const std::u16string& url) {
  // The query and fragment go first, since they may hold slashes: "/files/pkg.cab?from=a/b"
  // becomes "/files/pkg.cab" and then "pkg.cab".
  std::u16string path = url.substr(0, url.find_first_of(u"?#"));
  const size_t slash = path.rfind(u'/');
  if (slash == std::u16string::npos)
    return {};
  const std::u16string name = path.substr(slash + 1);
  // An address ending in a slash gives an empty name. The unpack folder and the lock file are
  // refused because a package of that name would collide with them. The explicit length 3 keeps
  // the NUL in the set of refused characters; without it the set would end before it.
  if (name.empty() || name == u"." || name == u".." || name == kUnpackFolderName ||
      name == kUpdateDialogLockName ||
      name.find_first_of(std::u16string_view(u"\\:\0", 3)) != std::u16string::npos)
    return {};
  const std::u16string folder = UpdateFolder();
  if (folder.empty())
    return {};
  std::u16string package = folder + name;
  // Room for the signature's suffix too.
  if (package.size() + std::char_traits<char16_t>::length(kUpdateSignatureSuffix) > kMaxUpdatePath)
    return {};
  return package;
}

int ShowUpdateDialog(HWND owner, CUpdate* update) {
  // Declared first so that it is released last, after the dialog has closed and the activation
  // context is gone.
  UpdateDialogLock lock;
  if (!lock.held())
    return kUpdateDialogCancel;
  // The library's manifest gives the dialog the controls it asks for: the
  // buttons' ideal sizes and the shield.
  ActivationContextScope activation;
  HMODULE module = GetModuleInstance();
  // Has to come before the dialog is opened, which looks the template up by its id.
  RegisterUpdateDialog(module);
  const INT_PTR answer = DialogBoxParamW(module, MAKEINTRESOURCEW(kUpdateDialogId), owner,
                                         &UpdateDialogProc, reinterpret_cast<LPARAM>(update));
  // A negative answer means the dialog could not be created, so callers need not tell that from a
  // cancel.
  return answer < 0 ? kUpdateDialogCancel : static_cast<int>(answer);
}

}  // namespace lumetra
