/*
 * Registers a folder with inotify, then on request empties the kernel's queue of open events into
 * a list of names without waiting.
 */
#include "tests/support/file_open_watch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include <gtest/gtest.h>

namespace ovtest {

FileOpenWatch::FileOpenWatch(const std::filesystem::path& folder)
    : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
  EXPECT_GE(fd_, 0) << "inotify: " << errno;
  if (fd_ >= 0) {
    EXPECT_GE(inotify_add_watch(fd_, folder.c_str(), IN_OPEN), 0) << folder;
  }
}

FileOpenWatch::~FileOpenWatch() {
  if (fd_ >= 0)
    close(fd_);
}

std::vector<std::string> FileOpenWatch::TakeOpened() {
  std::vector<std::string> names;
  // Holds sixteen events with the longest possible name, so even the largest one fits a read.
  alignas(inotify_event) char buffer[16 * (sizeof(inotify_event) + NAME_MAX + 1)];
  for (;;) {
    // An empty queue gives -1 here, as does a failed set-up.
    const ssize_t n = fd_ >= 0 ? read(fd_, buffer, sizeof buffer) : -1;
    if (n <= 0)
      break;
    for (ssize_t at = 0; at < n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      // Opens of the folder itself (a listing) come without a name.
      names.push_back(event->len ? event->name : ".");
      // len includes the name's padding, so this reaches the next header.
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
  return names;
}

}  // namespace ovtest
