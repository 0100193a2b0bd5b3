#pragma once

// Opening local files without ever blocking. open() of a named pipe waits for
// its other end, and a device or a socket never reaches an end of file, so
// whatever reads or writes a local file opens it here, and only regular
// files are opened at all; the rest is refused and named for what it is.
//
// Threading: any thread.

#include <string>

namespace ovp {

enum class LocalFileKind { kMissing, kRegular, kFolder, kPipe, kDevice, kSocket, kOther };

// What |path| is (links followed); kMissing when it cannot be looked at.
LocalFileKind LocalFileKindAt(const std::string& path);
// For messages: "a regular file", "a folder", "a named pipe", ...
const char* LocalFileKindText(LocalFileKind kind);

struct LocalFileOpen {
  int fd = -1;  // owned by the caller; -1 when refused or failed
  LocalFileKind kind = LocalFileKind::kMissing;  // what was found at the path
  int error = 0;  // errno of a failed open()
};

// open(|path|, |flags| | O_CLOEXEC, |mode|) that never waits: anything but a
// regular file is refused before and after opening (it might be swapped
// between the two), and the open itself does not block. The descriptor
// comes back in blocking mode.
LocalFileOpen OpenRegularFile(const std::string& path, int flags, unsigned mode = 0666);

}  // namespace ovp
