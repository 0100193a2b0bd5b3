#pragma once

// The package updater: an offered version that is new to the user is
// downloaded (with its detached signature) into the update folder, the user
// is asked in the update dialog, and on "Update Now" the package is checked
// against the signature and a cabinet unpacked into that folder. Installer
// packages are never started. A skipped version is remembered, and a
// package handed over is removed at the next start.
//
// Threading: DoUpdate and DoDownload on the application thread; the download
// and unpack workers on threads of their own, each holding a reference;
// DownloadComplete, the dialog, DoUnpack and UnpackComplete on the thread of
// the tab that was active when a worker finished (the worker sends its
// message to that tab's worker window and waits for the answer).

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/com/com_object.h"
#include "platform/win32/win_types.h"
#include "src/ie/type_library.h"

namespace lumetra {

inline constexpr char16_t kUpdaterKeyPath[] = u"Software\\orvella\\lumetra";
inline constexpr char16_t kUpdaterVersionValue[] = u"UpdaterVersion";
inline constexpr char16_t kUpdaterFormat[] = u"2.0";
inline constexpr char16_t kSkipVersionValue[] = u"SkipVersion";
inline constexpr char16_t kDeleteUpgradePackageValue[] = u"DeleteUpgradePackage";
// Values of the older updater, dropped when the format changes.
inline constexpr const char16_t* kOldUpdaterValues[] = {u"NeverPrompt", u"PromptAgainTime",
                                                        u"UpdateUrl", u"UpdateVersion"};
inline constexpr size_t kMaxUpdateVersion = 31;
inline constexpr size_t kMaxUpdateUrl = 2083;
// The library a cabinet package carries.
inline constexpr char16_t kUpdateLibraryName[] = u"liborvella.so";

// Update dialog (resource 2002) controls and answers.
inline constexpr int kUpdateDialogId = 2002;
inline constexpr int kUpdateIconId = 2001;
inline constexpr int kUpdateNowId = 2003;
inline constexpr int kRemindLaterId = 2004;
inline constexpr int kSkipVersionId = 2005;
inline constexpr int kUpdateAvailableTextId = 2006;
inline constexpr int kRestartTextId = 2007;
inline constexpr int kUpdateDialogCancel = 2;

inline constexpr char16_t kUpdateFailedText[] =
    u"The update failed to install correctly.  We will try again later.  Sorry for the "
    u"inconvenience.";
inline constexpr char16_t kUpdateFailedCaption[] = u"Update Failed";

// The dialog's texts by control id (0: the caption).
using UpdateDialogTexts = std::vector<std::pair<int, std::u16string>>;

class CUpdate final : public ovp::ComObject<ILumetraUpdater> {
 public:
  HRESULT DoUpdate(BSTR version, BSTR url) override;
  HRESULT DownloadComplete(HRESULT download, BSTR file) override;
  HRESULT UnpackComplete(HRESULT unpack, BSTR library) override;

  const std::u16string& version() const { return version_; }
  // Looked up by DoUpdate, since the dialog runs on a tab's thread.
  const UpdateDialogTexts& dialog_texts() const { return texts_; }

 private:
  ~CUpdate() override = default;

  UpdateDialogTexts texts_;

  HWND owner_ = nullptr;  // of the dialog and the failure box
  std::u16string version_;
  std::u16string url_;
};

class CUpdateDownload final : public ovp::ComObject<ILumetraUpdateDownloader> {
 public:
  HRESULT DoDownload(BSTR url) override;

 private:
  ~CUpdateDownload() override = default;
  void Work();

  std::u16string url_;
};

class CUpdateUnpack final : public ovp::ComObject<ILumetraUpdateUnpacker> {
 public:
  HRESULT DoUnpack(BSTR package, BSTR destination) override;

 private:
  ~CUpdateUnpack() override = default;
  void Work();

  std::u16string package_;
  std::u16string destination_;
};

// Removes the package a previous process handed over (and its signature).
void RemoveLeftoverUpdatePackage();

// The folder packages are downloaded to and unpacked in, with a "/" at the
// end (created when missing); empty when the user's data folder is unknown.
std::u16string UpdateFolder();
// The package's path for |url|: the update folder + the last segment of the
// URL's path; empty when that is missing, not a plain file name, or the
// path too long.
std::u16string UpdatePackagePathFor(const std::u16string& url);

// The update dialog, modal on the calling thread, with |update|'s texts
// (the built-in ones without an update); the answer is the id of
// the pressed button, or kUpdateDialogCancel when it could not be shown or
// another one is open for this user.
int ShowUpdateDialog(HWND owner, CUpdate* update);

// The dialog draws nothing of its own: the answer comes from the responder
// (called inside its modal loop with the dialog window, once it is up),
// which presses a button with PressUpdateDialogButton or sends it
// WM_COMMAND. Without one, the dialog answers "Remind Me Later".
using UpdateDialogResponder = std::function<void(HWND dialog)>;
UpdateDialogResponder SetUpdateDialogResponder(UpdateDialogResponder responder);
// kUpdateDialogCancel stands for the Escape key.
bool PressUpdateDialogButton(HWND dialog, int id);

}  // namespace lumetra
