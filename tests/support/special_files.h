#pragma once

// Local files that are no regular files, made in a test's folder: a named
// pipe nobody writes to, a listening socket, a folder, and a device. Readers
// must refuse them without blocking. If a reader under test blocks on the
// pipe anyway, the destructor opens its other end so that the reader (and
// the test program) can still finish, and the test fails on its own
// deadline instead of hanging.

#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/wait_deadline.h"

namespace ovtest {

class SpecialFiles {
 public:
  explicit SpecialFiles(const std::filesystem::path& folder);
  ~SpecialFiles();
  SpecialFiles(const SpecialFiles&) = delete;
  SpecialFiles& operator=(const SpecialFiles&) = delete;

  // Lets a reader that blocked on the pipe go: the pipe gets a writer that
  // closes at once.
  void ReleasePipeReaders() const;

  // Runs |work| on a thread of its own and answers what it answered; when it
  // blocks past the deadline the test fails and the pipe is released so
  // that it ends.
  template <typename Work>
  auto Guarded(const char* what, Work work) const {
    auto running = std::async(std::launch::async, work);
    if (running.wait_for(kWaitDeadline) != std::future_status::ready) {
      ADD_FAILURE() << what << " blocked";
      ReleasePipeReaders();
    }
    return running.get();
  }

  struct Entry {
    const char* what;  // "a named pipe", "a device", ...
    std::string path;
  };
  const std::vector<Entry>& entries() const { return entries_; }
  const std::string& pipe() const { return pipe_; }

 private:
  std::string pipe_;
  int socket_fd_ = -1;
  std::vector<Entry> entries_;
};

}  // namespace ovtest
