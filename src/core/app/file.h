#pragma once

// A file opened for reading, writing or both, and the whole-file helpers
// built on it. `File::Open` gives the platform form (`FileWin`). A File is
// used by one thread at a time; the whole-file helpers open and close their
// own and may be called from any thread.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace lumetra {

class File {
 public:
  enum AccessMode : int32_t { kRead = 0, kWrite = 1, kReadWrite = 2 };
  // kOpenOrCreate: read mode opens an existing file, the writable modes open
  // or create one; kOpenExisting: the file must exist; kCreateNew: the file
  // must not exist (refused for read mode).
  enum CreationMode : int32_t {
    kOpenOrCreate = 0,
    kOpenExisting = 1,
    kCreateNew = 2
  };
  enum SeekOrigin : int32_t { kBegin = 0, kCurrent = 1, kEnd = 2 };

  // Read mode shares the file with other readers; the writable modes share
  // it with no other opener of this process. Null on failure.
  static std::unique_ptr<File> Open(const std::u16string& path,
                                    int32_t access, int32_t creation);

  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // Bytes read (at most 0xFFFFFFFF per call) or -1.
  virtual int64_t Read(void* buffer, int64_t count) = 0;
  // Bytes written (at most 0xFFFFFFFF per call) or -1; -1 in read mode.
  virtual int64_t Write(const void* buffer, int64_t count) = 0;
  virtual bool Flush() = 0;
  // Any origin other than kCurrent and kEnd counts as kBegin.
  virtual bool Seek(int64_t offset, int32_t origin) = 0;
  virtual int64_t Tell() = 0;
  virtual int64_t GetSize() = 0;
  // Sets the end of the file at `offset`; the position is kept.
  virtual bool Truncate(int64_t offset) = 0;
  virtual ~File() = default;
  virtual void Close() = 0;

  int32_t access_mode() const { return access_mode_; }
  const std::u16string& path() const { return path_; }

 protected:
  File(int32_t access_mode, const std::u16string& path)
      : access_mode_(access_mode), path_(path) {}

 private:
  int32_t access_mode_;
  std::u16string path_;
};

// False when the file cannot be read whole (missing, 4 GiB or more, short
// read); `out` is then empty.
bool ReadWholeFile(std::vector<uint8_t>& out, const std::u16string& path);
// Replaces the file's content; true only when every byte was written.
bool WriteWholeFile(const std::u16string& path, const void* bytes,
                    size_t count);
// Size in bytes, -1 when the file cannot be opened.
int64_t GetFileSizeAt(const std::u16string& path);
// "0 KB", "488 KB", "0.954 MB": three significant digits, KB below 0.9 MB.
// Empty when the size cannot be found.
std::u16string FormatFileSize(const std::u16string& path);

}  // namespace lumetra
