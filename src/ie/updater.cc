#include "src/ie/updater.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include <curl/curl.h>

#include "platform/com/apartment.h"
#include "platform/com/bstr.h"
#include "platform/win32/message_box.h"
#include "platform/win32/registry.h"
#include "platform/win32/user.h"
#include "src/core/app/app_data.h"
#include "src/core/app/client_version.h"
#include "src/core/app/file_utils.h"
#include "src/core/app/localization_manager.h"
#include "src/core/app/string_utils.h"
#include "src/core/app/utf.h"
#include "src/ie/cabinet_extract.h"
#include "src/ie/lumetra_bho.h"
#include "src/ie/plugin_ie.h"
#include "src/ie/update_signature.h"

namespace lumetra {
namespace {

namespace fs = std::filesystem;

// What the URL download answers when the transfer fails.
constexpr HRESULT kDownloadFailure = static_cast<HRESULT>(0x800C0008);
constexpr DWORD kMaxSkipVersionBytes = 64;
constexpr DWORD kMaxLeftoverPathBytes = 520;
constexpr long kDownloadConnectSeconds = 30;
// A transfer slower than this for a minute is given up.
constexpr long kDownloadLowSpeedBytes = 16;
constexpr long kDownloadLowSpeedSeconds = 60;

class UpdaterKey {
 public:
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
  UpdaterKey(const UpdaterKey&) = delete;
  UpdaterKey& operator=(const UpdaterKey&) = delete;

  explicit operator bool() const { return key_ != nullptr; }
  // A text value of at most |max_bytes|; false when missing or larger.
  bool Read(const char16_t* name, DWORD max_bytes, std::u16string* out) const {
    DWORD type = REG_NONE;
    DWORD size = 0;
    if (RegQueryValueExW(key_, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        type != REG_SZ || size > max_bytes)
      return false;
    std::vector<char16_t> buffer(size / sizeof(char16_t) + 1, 0);
    if (RegQueryValueExW(key_, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()),
                         &size) != ERROR_SUCCESS)
      return false;
    out->assign(buffer.data());
    return true;
  }
  bool Write(const char16_t* name, const std::u16string& value) const {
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
  if (!Plugin::Current())
    return nullptr;
  return PluginIE::Instance()->ActiveTabWindow();
}

// Sends a worker's result to the active tab; nothing without one.
void SendToActiveTab(UINT message, HRESULT result, const std::u16string& path) {
  if (HWND window = ActiveTabWorkerWindow())
    SendMessageW(window, message, static_cast<WPARAM>(static_cast<uint32_t>(result)),
                 reinterpret_cast<LPARAM>(path.c_str()));
}

size_t WriteToFile(char* data, size_t size, size_t count, void* file) {
  return std::fwrite(data, size, count, static_cast<FILE*>(file));
}

// Fetches an http(s) URL into |path| (written under a temporary name and
// put in place only when complete).
HRESULT DownloadUrlToFile(const std::u16string& url, const std::u16string& path) {
  const std::string native = WideToUtf8String(path);
  const std::string partial = native + ".part";
  FILE* out = std::fopen(partial.c_str(), "wb");
  if (!out)
    return E_ACCESSDENIED;
  CURL* curl = curl_easy_init();
  CURLcode code = CURLE_FAILED_INIT;
  if (curl) {
    const std::string address = WideToUtf8String(url);
    curl_easy_setopt(curl, CURLOPT_URL, address.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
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
  const bool written = std::fclose(out) == 0;
  std::error_code error;
  if (code != CURLE_OK || !written) {
    fs::remove(partial, error);
    return kDownloadFailure;
  }
  fs::rename(partial, native, error);
  return error ? E_ACCESSDENIED : S_OK;
}

void RemovePackage(const std::u16string& package) {
  DeleteFileAt(package);
  DeleteFileAt(UpdateSignaturePath(package));
}

// Runs |work| on a thread of its own; false when none could be started.
template <typename Work>
bool QueueWork(Work work) {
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
  UpdateDialogLock() {
    const std::u16string folder = UpdateFolder();
    if (folder.empty())
      return;
    const std::string path = WideToUtf8String(folder) + "UpdateDialogMutex";
    fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ >= 0 && flock(fd_, LOCK_EX | LOCK_NB) != 0) {
      close(fd_);
      fd_ = -1;
    }
  }
  ~UpdateDialogLock() {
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

constexpr char16_t kDialogClass[] = u"OrvellaUpdateDialog";
constexpr char16_t kControlClass[] = u"OrvellaUpdateControl";
constexpr UINT kAskResponder = WM_USER + 0x7F01;
// Dialog units of the 8-point dialog font, in pixels.
constexpr int kDialogUnitX = 6;
constexpr int kDialogUnitY = 13;

struct DialogControl {
  int id;  // 0: the caption
  int x, y, width, height;
  const char* text_key;  // null: no text
  const char16_t* text;  // the resource's own text
};
constexpr DialogControl kDialogControls[] = {
    {kUpdateIconId, 6, 4, 20, 20, nullptr, nullptr},
    {kUpdateAvailableTextId, 34, 10, 166, 12, "update.update-available",
     u"An update for Orvella is available."},
    {kRestartTextId, 34, 22, 166, 24, "update.click-update-to-restart",
     u"Your browser will restart upon clicking Update Now."},
    {kSkipVersionId, 6, 52, 30, 14, "update.skip-version", u"Skip"},
    {kRemindLaterId, 40, 52, 80, 14, "update.remind-me-later", u"Remind Me Later"},
    {kUpdateNowId, 124, 52, 100, 14, "update.update-now", u"Update Now"},
};
constexpr DialogControl kDialogCaption = {0, 0, 0, 230, 72, "update.update-orvella",
                                          u"Update Orvella"};

struct DialogState {
  CUpdate* update = nullptr;
  int result = kUpdateDialogCancel;
  bool done = false;
};

std::mutex& ResponderMutex() {
  static auto* m = new std::mutex();
  return *m;
}
UpdateDialogResponder& Responder() {
  static auto* r = new UpdateDialogResponder();
  return *r;
}

bool IsDialogAnswer(int id) {
  return id == kUpdateDialogCancel || id == kUpdateNowId || id == kRemindLaterId ||
         id == kSkipVersionId;
}

LRESULT DialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    return TRUE;
  }
  auto* state = reinterpret_cast<DialogState*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!state)
    return DefWindowProcW(hwnd, msg, wParam, lParam);
  switch (msg) {
    case WM_INITDIALOG:
      if (state->update) {
        for (const auto& [id, text] : state->update->dialog_texts())
          SetWindowTextW(id ? GetDlgItem(hwnd, id) : hwnd, text.c_str());
      }
      return TRUE;
    case kAskResponder: {
      UpdateDialogResponder responder;
      {
        std::lock_guard<std::mutex> lock(ResponderMutex());
        responder = Responder();
      }
      if (responder)
        responder(hwnd);
      else
        PressUpdateDialogButton(hwnd, kRemindLaterId);
      return 0;
    }
    case WM_COMMAND:
      if (IsDialogAnswer(LOWORD(wParam))) {
        state->result = LOWORD(wParam);
        state->done = true;
      }
      return 0;
    default:
      return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
}

LRESULT ControlProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

void RegisterDialogClasses() {
  static const bool registered = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DialogProc;
    wc.lpszClassName = kDialogClass;
    RegisterClassExW(&wc);
    wc.lpfnWndProc = ControlProc;
    wc.lpszClassName = kControlClass;
    RegisterClassExW(&wc);
    return true;
  }();
  (void)registered;
}

}  // namespace

// --- CUpdate ---------------------------------------------------------------

HRESULT CUpdate::DoUpdate(BSTR version, BSTR url) {
  const std::u16string offered = ovp::BstrToU16String(version);
  const std::u16string address = ovp::BstrToU16String(url);
  if (offered.size() > kMaxUpdateVersion || address.size() > kMaxUpdateUrl)
    return S_OK;
  version_ = offered;
  url_ = address;
  texts_.clear();
  for (const DialogControl& control : kDialogControls) {
    if (control.text_key)
      texts_.emplace_back(control.id, GetLocalizedString(control.text_key));
  }
  texts_.emplace_back(0, GetLocalizedString(kDialogCaption.text_key));

  if (UpdaterKey key(false); key) {
    std::u16string format;
    if (!key.Read(kUpdaterVersionValue, 64, &format) || format != kUpdaterFormat) {
      for (const char16_t* old : kOldUpdaterValues)
        key.Delete(old);
      key.Write(kUpdaterVersionValue, kUpdaterFormat);
    }
    std::u16string skipped;
    if (key.Read(kSkipVersionValue, kMaxSkipVersionBytes, &skipped)) {
      if (CompareVersions(version_, skipped) > 0)
        key.Delete(kSkipVersionValue);
      else if (skipped == version_)
        return S_OK;
    }
  }
  if (CompareVersions(version_, Utf8ToWideString(kClientVersion)) <= 0)
    return S_OK;
  ovp::ComPtr<CUpdateDownload> download = ovp::MakeComObject<CUpdateDownload>();
  ovp::ScopedBstr bstr_url(url_);
  download->DoDownload(bstr_url.Get());
  return S_OK;
}

HRESULT CUpdate::DownloadComplete(HRESULT download, BSTR file) {
  if (FAILED(download))
    return download;
  const std::u16string package = ovp::BstrToU16String(file);
  HWND worker = ActiveTabWorkerWindow();
  owner_ = worker ? GetParent(worker) : nullptr;
  switch (ShowUpdateDialog(owner_, this)) {
    case kUpdateNowId: {
      const std::u16string destination = UpdateFolder();
      ovp::ComPtr<CUpdateUnpack> unpack = ovp::MakeComObject<CUpdateUnpack>();
      ovp::ScopedBstr bstr_package(package), bstr_destination(destination);
      const HRESULT hr = unpack->DoUnpack(bstr_package.Get(), bstr_destination.Get());
      if (SUCCEEDED(hr)) {
        if (UpdaterKey key(true); key)
          key.Write(kDeleteUpgradePackageValue, package);
      }
      return hr;
    }
    case kRemindLaterId:
      return S_OK;
    case kSkipVersionId:
      if (UpdaterKey key(true); key)
        key.Write(kSkipVersionValue, version_);
      return S_OK;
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
  AddRef();
  if (!QueueWork([this] { Work(); })) {
    Release();
    return E_FAIL;
  }
  return S_OK;
}

void CUpdateDownload::Work() {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  const std::u16string package = UpdatePackagePathFor(url_);
  if (!package.empty()) {
    // The signature travels beside the package; without it there is
    // nothing to offer.
    HRESULT hr = DownloadUrlToFile(url_, package);
    if (SUCCEEDED(hr))
      hr = DownloadUrlToFile(url_ + kUpdateSignatureSuffix, UpdateSignaturePath(package));
    if (FAILED(hr))
      RemovePackage(package);
    SendToActiveTab(kTabDownloadCompleteMessage, hr, package);
  }
  Release();
  CoUninitialize();
}

HRESULT CUpdateUnpack::DoUnpack(BSTR package, BSTR destination) {
  const std::u16string path = ovp::BstrToU16String(package);
  const std::u16string folder = ovp::BstrToU16String(destination);
  if (path.size() > kMaxUpdatePath || folder.size() > kMaxUpdatePath)
    return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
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
  std::u16string library = destination_;
  if (!library.empty() && library.back() != u'/')
    library += u'/';
  library += kUpdateLibraryName;
  if (library.size() > kMaxUpdatePath)
    library.clear();
  if (!VerifyUpdatePackage(package_)) {
    RemovePackage(package_);
    SendToActiveTab(kTabUnpackCompleteMessage, E_FAIL, library);
  } else if (EndsWithNoCase(package_, u".cab")) {
    const HRESULT hr = CabinetExtract(package_, destination_);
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
  key.Delete(kDeleteUpgradePackageValue);
  // Only a package of ours: the stored path may have been changed.
  const std::u16string folder = UpdateFolder();
  if (folder.empty() || package.size() <= folder.size() || package.compare(0, folder.size(), folder) ||
      package.find(u'/', folder.size()) != std::u16string::npos)
    return;
  const std::u16string name = package.substr(folder.size());
  if (name == u"." || name == u"..")
    return;
  RemovePackage(package);
}

std::u16string UpdateFolder() {
  const std::u16string data = AppData::Instance().GetLocalDataFolder();
  if (data.empty())
    return {};
  const std::u16string folder = data + u"/Orvella/Updates";
  if (!CreatePrivateFolders(folder))
    return {};
  return folder + u"/";
}

std::u16string UpdatePackagePathFor(const std::u16string& url) {
  std::u16string path = url.substr(0, url.find_first_of(u"?#"));
  const size_t slash = path.rfind(u'/');
  if (slash == std::u16string::npos)
    return {};
  const std::u16string name = path.substr(slash + 1);
  if (name.empty() || name == u"." || name == u".." ||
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
  UpdateDialogLock lock;
  if (!lock.held())
    return kUpdateDialogCancel;
  RegisterDialogClasses();
  DialogState state;
  state.update = update;
  HWND dialog = CreateWindowExW(0, kDialogClass, kDialogCaption.text, WS_POPUP | WS_CAPTION, 0,
                                0, kDialogCaption.width * kDialogUnitX / 4,
                                kDialogCaption.height * kDialogUnitY / 8, owner, nullptr, nullptr,
                                &state);
  if (!dialog)
    return kUpdateDialogCancel;
  for (const DialogControl& control : kDialogControls) {
    CreateWindowExW(0, kControlClass, control.text, WS_CHILD | WS_VISIBLE,
                    control.x * kDialogUnitX / 4, control.y * kDialogUnitY / 8,
                    control.width * kDialogUnitX / 4, control.height * kDialogUnitY / 8, dialog,
                    reinterpret_cast<HMENU>(static_cast<intptr_t>(control.id)), nullptr, nullptr);
  }
  SendMessageW(dialog, WM_INITDIALOG, 0, reinterpret_cast<LPARAM>(update));
  PostMessageW(dialog, kAskResponder, 0, 0);
  ovp::RunModalLoop([&] { return state.done || !IsWindow(dialog); });
  if (IsWindow(dialog))
    DestroyWindow(dialog);
  return state.result;
}

UpdateDialogResponder SetUpdateDialogResponder(UpdateDialogResponder responder) {
  std::lock_guard<std::mutex> lock(ResponderMutex());
  std::swap(responder, Responder());
  return responder;
}

bool PressUpdateDialogButton(HWND dialog, int id) {
  HWND button = GetDlgItem(dialog, id);
  if (id == kUpdateDialogCancel) {
    // The Escape key: a command with no control behind it.
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), 0), 0);
    return true;
  }
  if (!button)
    return false;
  SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), 0),
               reinterpret_cast<LPARAM>(button));
  return true;
}

}  // namespace lumetra
