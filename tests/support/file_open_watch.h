#pragma once

// Notices every open of a file in one folder (by this process or any
// other), so a test can show that nothing read a local file: the kernel
// reports each open through inotify, also one that reads not a single byte.

#include <filesystem>
#include <string>
#include <vector>

namespace ovtest {

class FileOpenWatch {
 public:
  // Watches the files directly inside |folder| from now on.
  explicit FileOpenWatch(const std::filesystem::path& folder);
  ~FileOpenWatch();
  FileOpenWatch(const FileOpenWatch&) = delete;
  FileOpenWatch& operator=(const FileOpenWatch&) = delete;

  // The names of the files opened since the last call, in order.
  std::vector<std::string> TakeOpened();

 private:
  int fd_ = -1;
};

}  // namespace ovtest
