#pragma once

// Where the user's folders are and where the program keeps its own files:
// one product data folder per installation, "Orvella/<installation id>"
// under the user's local data folder, with usage logs in its "ua" folder.
// Every answer is a path, empty when the folder is unknown; a path built on
// an unknown folder is empty too, never one at the file-system root.
//
// Threading: the application thread, and worker threads for file paths.
// The product folder is worked out once per process, under a lock, by its
// first call (start-up's, on the application thread, which alone may read
// the installation id); every later call, on any thread, gets that path.

#include <atomic>
#include <mutex>
#include <optional>
#include <string>

namespace lumetra {

struct DatabaseHandle;

class AppData {
 public:
  // The process-wide AppDataWin, created under a lock on first use and never
  // destroyed (worker threads and the application thread may still ask for
  // paths while the process exits); defined with it in src/win.
  static AppData& Instance();
  // Forgets the process-wide object, so folders are looked up and created
  // afresh (tests that change the user).
  static void ResetForTesting();

  virtual ~AppData() = default;

  virtual std::u16string GetHomeFolder() = 0;
  virtual std::u16string GetPicturesFolder() = 0;
  virtual std::u16string GetDesktopFolder() = 0;
  virtual std::u16string GetLocalDataFolder() = 0;

  // Worked out and created (with missing parents) by the first call of the
  // process; later calls give the same path.
  std::u16string GetProductFolder();
  std::u16string GetActivityLogFolder();
  std::u16string GetProductFilePath(const std::u16string& name);
  std::u16string GetActivityLogFilePath(const std::u16string& name);

  // True when the file opens as an SQLite database read-only.
  bool DataFileExists(const std::u16string& name);
  // Opens the file read-write, creating it (mode 0600) when missing, with a
  // 5 s busy timeout. True when the database is open.
  bool OpenDataFile(DatabaseHandle& handle, const std::u16string& name);

 protected:
  AppData() = default;

  bool productFolderCreated = false;  // under folderLock
  std::atomic<bool> activityLogFolderCreated{false};

 private:
  std::mutex folderLock;
  std::optional<std::u16string> productFolder;  // under folderLock
};

// Creates |path| and its missing parents, private to the user (0700).
// True when the folder exists afterwards.
bool CreatePrivateFolders(const std::u16string& path);

}  // namespace lumetra
