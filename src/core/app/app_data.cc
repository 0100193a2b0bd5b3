/*
 * Builds the paths of the program's own files, creates the folders they lie in and opens SQLite
 * databases there. A file path is made by asking for its folder first, so the first request for a
 * path also creates that folder. The product folder's path, even an empty one, is kept after the
 * first call, so a local data folder that becomes known later goes unnoticed by the same object.
 */
#include "src/core/app/app_data.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sqlite3.h>

#include "src/core/app/instance_id.h"
#include "src/core/app/sqlite_database.h"
#include "src/core/app/string_utils.h"

namespace lumetra {

namespace {

constexpr char16_t kProductFolderName[] = u"Orvella";
constexpr char16_t kActivityLogFolderName[] = u"ua";
constexpr int kBusyTimeoutMs = 5000;

std::u16string Join(const std::u16string& folder, const std::u16string& name) {
  if (folder.empty())
    return {};
  return folder + u"/" + name;
}

}  // namespace

std::u16string AppData::GetProductFolder() {
  std::lock_guard<std::mutex> hold(folderLock);
  if (productFolder)
    return *productFolder;
  // The installation id lives in the browser storage, which only the
  // application thread may read: it is read once, here.
  std::u16string local = GetLocalDataFolder();
  // Storing an empty string marks the lookup as done, which an unset optional would not.
  if (local.empty() || local == u"/") {
    productFolder.emplace();
    return {};
  }
  productFolder = local + u"/" + kProductFolderName + u"/" + GetInstanceId();
  // Not retried in this process even when it fails; file operations on the
  // folder then fail where they are used.
  productFolderCreated = true;
  CreatePrivateFolders(*productFolder);
  return *productFolder;
}

std::u16string AppData::GetActivityLogFolder() {
  std::u16string folder = Join(GetProductFolder(), kActivityLogFolderName);
  // exchange returns the old value, so of several threads only one creates the folder.
  if (!folder.empty() && !activityLogFolderCreated.exchange(true))
    CreatePrivateFolders(folder);
  return folder;
}

std::u16string AppData::GetProductFilePath(const std::u16string& name) {
  return Join(GetProductFolder(), name);
}

std::u16string AppData::GetActivityLogFilePath(const std::u16string& name) {
  return Join(GetActivityLogFolder(), name);
}

bool AppData::DataFileExists(const std::u16string& name) {
  std::string path;
  if (!WideToUtf8(GetProductFilePath(name), path) || path.empty())
    return false;
  sqlite3* db = nullptr;
  bool opened = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK;
  // SQLite can hand back a handle even when opening fails, so it is closed in both cases.
  CloseDatabase(db);
  return opened;
}

bool AppData::OpenDataFile(DatabaseHandle& handle, const std::u16string& name) {
  std::string path;
  if (!WideToUtf8(GetProductFilePath(name), path) || path.empty()) {
    handle.lastResult = SQLITE_CANTOPEN;
    return false;
  }
  // Made private before SQLite sees it; SQLite gives its journal the mode
  // of the database file.
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd >= 0)
    close(fd);
  // A database the handle already holds is closed first, or its connection would leak.
  CloseDatabase(handle.db);
  handle.lastResult =
      sqlite3_open_v2(path.c_str(), &handle.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  if (handle.lastResult != SQLITE_OK) {
    CloseDatabase(handle.db);
    return false;
  }
  sqlite3_busy_timeout(handle.db, kBusyTimeoutMs);
  return true;
}

bool CreatePrivateFolders(const std::u16string& path) {
  std::string utf8;
  if (!WideToUtf8(path, utf8) || utf8.empty() || utf8[0] != '/')
    return false;
  // Makes each parent before its child: "/a/b" gives "/a" at pos 2 and "/a/b" at pos 4, the end.
  // Starting at 1 skips the root.
  for (size_t pos = 1; pos <= utf8.size(); ++pos) {
    if (pos != utf8.size() && utf8[pos] != '/')
      continue;
    std::string part = utf8.substr(0, pos);
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
      return false;
  }
  // EEXIST also comes for a plain file of that name, so the full path is checked to be a folder.
  struct stat st;
  return stat(utf8.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace lumetra
