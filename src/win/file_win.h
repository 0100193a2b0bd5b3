#pragma once

// The platform form of File over a POSIX file descriptor. Windows' sharing
// rules are kept with flock(): readers share, writers exclude every other
// opener that takes part (every File of this process does).

#include "src/core/app/file.h"

namespace lumetra {

class FileWin : public File {
 public:
  // Null when the file cannot be opened as asked.
  static std::unique_ptr<FileWin> Open(const std::u16string& path,
                                       int32_t access, int32_t creation);
  ~FileWin() override;

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  bool Flush() override;
  bool Seek(int64_t offset, int32_t origin) override;
  int64_t Tell() override;
  int64_t GetSize() override;
  bool Truncate(int64_t offset) override;
  void Close() override;

 private:
  FileWin(int32_t access, const std::u16string& path, int fd);

  int fd_ = -1;  // -1 when closed
};

}  // namespace lumetra
