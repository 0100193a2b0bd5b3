/*
 * Opens regular files as descriptors and carries out reading, writing, seeking and resizing on
 * them. Both Open functions take one path: the access and creation values become open flags, the
 * path becomes a native one, and the object is made only once the lock is held. From then on its
 * methods work on fd_ and share that descriptor's single file position. Close sets fd_ to -1,
 * after which they fail instead of touching a number the system may have given to another file.
 */
#include "src/win/file_win.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/win32/local_file.h"
#include "src/core/app/file_utils.h"

namespace lumetra {

namespace {

// One call moves at most this much, as a 32-bit byte count would.
constexpr int64_t kMaxTransfer = 0xFFFFFFFF;

}  // namespace

std::unique_ptr<File> File::Open(const std::u16string& path, int32_t access,
                                 int32_t creation) {
  return FileWin::Open(path, access, creation);
}

std::unique_ptr<FileWin> FileWin::Open(const std::u16string& path,
                                       int32_t access, int32_t creation) {
  int flags;
  switch (access) {
    case kRead: flags = O_RDONLY; break;
    case kWrite: flags = O_WRONLY; break;
    case kReadWrite: flags = O_RDWR; break;
    default: return nullptr;
  }
  switch (creation) {
    // With kRead no O_CREAT is added, so this opens just as kOpenExisting does; only a writer can
    // make the file.
    case kOpenOrCreate:
      if (access != kRead)
        flags |= O_CREAT;
      break;
    case kOpenExisting:
      break;
    case kCreateNew:
      if (access == kRead)
        return nullptr;
      flags |= O_CREAT | O_EXCL;
      break;
    default:
      return nullptr;
  }
  std::string native;
  if (!PathToNative(AddLongPathPrefix(path), native) || native.empty())
    return nullptr;
  // Folders, named pipes, devices and sockets are no files: a pipe would
  // block the opener and a device never ends.
  const int fd = ovp::OpenRegularFile(native, flags).fd;
  if (fd < 0)
    return nullptr;
  // LOCK_NB refuses at once instead of waiting: a second reader gets its LOCK_SH beside the first,
  // while a writer's LOCK_EX then fails and Open returns null. Closing the descriptor gives the
  // lock back.
  if (::flock(fd, (access == kRead ? LOCK_SH : LOCK_EX) | LOCK_NB) != 0) {
    ::close(fd);
    return nullptr;
  }
  return std::unique_ptr<FileWin>(
      new FileWin(access, AddLongPathPrefix(path), fd));
}

FileWin::FileWin(int32_t access, const std::u16string& path, int fd)
    : File(access, path), fd_(fd) {}

FileWin::~FileWin() { Close(); }

int64_t FileWin::Read(void* buffer, int64_t count) {
  if (!buffer || count < 0 || fd_ < 0)
    return -1;
  // A larger request is cut, not refused, so the caller must compare the result with what it asked
  // for.
  count = std::min(count, kMaxTransfer);
  auto* p = static_cast<char*>(buffer);
  int64_t done = 0;
  // read() may stop short of a large request; a file read stops only at the
  // end of the file.
  while (done < count) {
    const ssize_t n = ::read(fd_, p + done, static_cast<size_t>(count - done));
    if (n < 0) {
      if (errno == EINTR)
        continue;
      // Bytes read in earlier rounds are not reported, yet the file position has moved past them.
      return -1;
    }
    if (n == 0)
      break;
    done += n;
  }
  return done;
}

int64_t FileWin::Write(const void* buffer, int64_t count) {
  if (access_mode() == kRead || !buffer || count < 0 || fd_ < 0)
    return -1;
  count = std::min(count, kMaxTransfer);
  const auto* p = static_cast<const char*>(buffer);
  int64_t done = 0;
  while (done < count) {
    const ssize_t n = ::write(fd_, p + done, static_cast<size_t>(count - done));
    if (n < 0) {
      if (errno == EINTR)
        continue;
      return -1;
    }
    done += n;
  }
  return done;
}

bool FileWin::Flush() { return fd_ >= 0 && ::fsync(fd_) == 0; }

bool FileWin::Seek(int64_t offset, int32_t origin) {
  if (fd_ < 0)
    return false;
  // An origin other than kCurrent and kEnd counts from the start of the file.
  const int whence =
      origin == kCurrent ? SEEK_CUR : origin == kEnd ? SEEK_END : SEEK_SET;
  return ::lseek(fd_, static_cast<off_t>(offset), whence) >= 0;
}

int64_t FileWin::Tell() {
  if (fd_ < 0)
    return -1;
  const off_t position = ::lseek(fd_, 0, SEEK_CUR);
  return position < 0 ? -1 : static_cast<int64_t>(position);
}

int64_t FileWin::GetSize() {
  struct stat st;
  if (fd_ < 0 || ::fstat(fd_, &st) != 0)
    return -1;
  return static_cast<int64_t>(st.st_size);
}

bool FileWin::Truncate(int64_t offset) {
  if (offset < 0 || fd_ < 0)
    return false;
  const int64_t position = Tell();
  if (position < 0 || !Seek(offset, kBegin))
    return false;
  const bool ok = ::ftruncate(fd_, static_cast<off_t>(offset)) == 0;
  // The old position comes back even if it now lies past the end: at 100 in a file cut to 40 it
  // stays 100, and a write there leaves a gap that reads as zeros.
  Seek(position, kBegin);
  return ok;
}

void FileWin::Close() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

}  // namespace lumetra
