/*
 * Tells what kind of file a path names and opens it only when it is a regular file or nothing is
 * there yet. OpenRegularFile checks twice: by path, so that other kinds are turned away unopened,
 * and then on the open descriptor, whose answer is the one reported.
 */
#include "platform/win32/local_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace ovp {

namespace {

LocalFileKind KindOfMode(mode_t mode) {
  if (S_ISREG(mode))
    return LocalFileKind::kRegular;
  if (S_ISDIR(mode))
    return LocalFileKind::kFolder;
  if (S_ISFIFO(mode))
    return LocalFileKind::kPipe;
  if (S_ISCHR(mode) || S_ISBLK(mode))
    return LocalFileKind::kDevice;
  if (S_ISSOCK(mode))
    return LocalFileKind::kSocket;
  return LocalFileKind::kOther;
}

}  // namespace

LocalFileKind LocalFileKindAt(const std::string& path) {
  struct stat st;
  if (path.empty() || ::stat(path.c_str(), &st) != 0)
    return LocalFileKind::kMissing;
  return KindOfMode(st.st_mode);
}

const char* LocalFileKindText(LocalFileKind kind) {
  switch (kind) {
    case LocalFileKind::kMissing: return "nothing";
    case LocalFileKind::kRegular: return "a regular file";
    case LocalFileKind::kFolder: return "a folder";
    case LocalFileKind::kPipe: return "a named pipe";
    case LocalFileKind::kDevice: return "a device";
    case LocalFileKind::kSocket: return "a socket";
    case LocalFileKind::kOther: return "not a regular file";
  }
  return "not a regular file";
}

LocalFileOpen OpenRegularFile(const std::string& path, int flags, unsigned mode) {
  LocalFileOpen result;
  // kMissing goes on to open(): with O_CREAT the file may be made there, and otherwise open()
  // supplies the errno that a failed stat() does not pass on.
  result.kind = LocalFileKindAt(path);
  // Devices are not even opened: opening some of them does something.
  if (result.kind != LocalFileKind::kRegular && result.kind != LocalFileKind::kMissing)
    return result;
  const int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, static_cast<mode_t>(mode));
  if (fd < 0) {
    result.error = errno;
    return result;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    result.error = errno;
    ::close(fd);
    return result;
  }
  // A file that open() has just created turns from kMissing to kRegular here.
  result.kind = KindOfMode(st.st_mode);
  if (result.kind != LocalFileKind::kRegular) {
    ::close(fd);
    return result;
  }
  // Only O_NONBLOCK is cleared; other status flags, such as O_APPEND, are written back as they
  // were read.
  const int status = ::fcntl(fd, F_GETFL);
  if (status >= 0)
    ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
  result.fd = fd;
  return result;
}

}  // namespace ovp
