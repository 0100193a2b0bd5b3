/*
 * Fills a folder with things that can be opened by path but are not regular files, and lists them
 * with a description for tests to loop over. The destructor frees a reader stuck on the pipe
 * before it closes the socket; the files themselves stay for the folder's owner to remove.
 */
#include "tests/support/special_files.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include <gtest/gtest.h>

namespace ovtest {

SpecialFiles::SpecialFiles(const std::filesystem::path& folder) {
  pipe_ = (folder / "pipe").string();
  EXPECT_EQ(::mkfifo(pipe_.c_str(), 0600), 0) << std::strerror(errno);
  const std::string socket_path = (folder / "socket").string();
  socket_fd_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Copies at most one byte less than the array holds; the zeroed struct then supplies the
  // terminator.
  std::strncpy(address.sun_path, socket_path.c_str(), sizeof address.sun_path - 1);
  EXPECT_EQ(::bind(socket_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0)
      << std::strerror(errno);
  ::listen(socket_fd_, 1);
  const std::string sub_folder = (folder / "folder").string();
  std::filesystem::create_directory(sub_folder);
  entries_ = {{"a named pipe", pipe_},
              {"a socket", socket_path},
              {"a folder", sub_folder},
              {"a device", "/dev/zero"}};
}

SpecialFiles::~SpecialFiles() {
  ReleasePipeReaders();
  if (socket_fd_ >= 0)
    ::close(socket_fd_);
}

void SpecialFiles::ReleasePipeReaders() const {
  // Succeeds only while a reader has the pipe open; it then sees the end.
  const int fd = ::open(pipe_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  // With O_NONBLOCK the open fails instead of waiting when nobody reads, so this can be called at
  // any time.
  if (fd >= 0)
    ::close(fd);
}

}  // namespace ovtest
