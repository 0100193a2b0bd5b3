#pragma once

// The package updater: an offered version that is new to the user is
// downloaded (with its detached signature) into the update folder, the user
// is asked in the update dialog, and on "Update Now" the package is checked
// against the signature and a cabinet unpacked into a folder of its own
// beside it. Installer packages are never started. A skipped version is remembered, and a
// package handed over is removed at the next start.
//
// Threading: DoUpdate and DoDownload on the application thread; the download
// and unpack workers on threads of their own, each holding a reference;
// DownloadComplete, the dialog, DoUnpack and UnpackComplete on the thread of
// the tab that was active when a worker finished (the worker sends its
// message to that tab's worker window and waits for the answer).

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
  // Looked up by DoUpdate, since the dialog runs on a tab's thread (the
  // resource's own text where a key has none).
  const UpdateDialogTexts& dialog_texts() const { return texts_; }
  // The dialog's texts from the string table; on the application thread.
  void LoadDialogTexts();
  void SetDialogTexts(UpdateDialogTexts texts) { texts_ = std::move(texts); }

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

// The folder packages are downloaded to, with a "/" at the end (created
// when missing); empty when the user's data folder is unknown.
std::u16string UpdateFolder();
// The folder of its own a package is unpacked into, inside the update
// folder, made empty (what an earlier package left is removed) with a "/"
// at the end; so an unpacked file can never replace the package, its
// signature or the dialog's lock. Empty when it cannot be made.
inline constexpr char16_t kUnpackFolderName[] = u"unpacked";
// The file whose lock keeps the update dialog single for the user.
inline constexpr char16_t kUpdateDialogLockName[] = u"UpdateDialogMutex";
std::u16string PrepareUnpackFolder();
// The package's path for |url|: the update folder + the last segment of the
// URL's path; empty when that is missing, not a plain file name, or the
// path too long.
std::u16string UpdatePackagePathFor(const std::u16string& url);

// The update dialog (resource 2002 of the library), modal on the calling
// thread inside the library's activation context, centred on the screen,
// with |update|'s texts (the resource's own without an update), the
// buttons grown to their ideal widths, the shield on "Update Now" and the
// focus moved to it. The answer is the id of the pressed button, or
// kUpdateDialogCancel for Escape, when it could not be shown (no display)
// or another one is open for this user.
int ShowUpdateDialog(HWND owner, CUpdate* update);

}  // namespace lumetra
