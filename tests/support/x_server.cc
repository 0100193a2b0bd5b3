#include "tests/support/x_server.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/wait_deadline.h"

namespace ovtest {

XServer::XServer(int width, int height) {
  int fds[2];
  if (pipe(fds) != 0) {
    ADD_FAILURE() << "no pipe for the X server's display number";
    return;
  }
  // Everything the child needs is made before the fork.
  const std::string fd_text = std::to_string(fds[1]);
  const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
  std::vector<const char*> argv = {"Xvfb",   "-displayfd", fd_text.c_str(), "-screen", "0",
                                   screen.c_str(), "-nolisten", "tcp", "-noreset", nullptr};
  const pid_t parent = getpid();
  pid_t pid = fork();
  if (pid == 0) {
    // The server goes when the test does, however it ends.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent)
      _exit(1);
    close(fds[0]);
    int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
      dup2(null, STDOUT_FILENO);
      dup2(null, STDERR_FILENO);
    }
    execvp("Xvfb", const_cast<char* const*>(argv.data()));
    _exit(127);
  }
  close(fds[1]);
  if (pid < 0) {
    close(fds[0]);
    ADD_FAILURE() << "could not start Xvfb";
    return;
  }
  pid_ = pid;
  // The server writes its display number once it accepts connections.
  const auto deadline = std::chrono::steady_clock::now() + kWaitDeadline;
  std::string number;
  while (number.empty() || number.back() != '\n') {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd p{fds[0], POLLIN, 0};
    if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0)
      break;
    char c;
    if (read(fds[0], &c, 1) != 1)
      break;
    number += c;
  }
  close(fds[0]);
  if (number.empty() || number.back() != '\n') {
    ADD_FAILURE() << "Xvfb did not report its display";
    return;
  }
  number.pop_back();
  display_ = ":" + number;
}

XServer::~XServer() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    int status;
    waitpid(pid_, &status, 0);
  }
}

void PinGlDrivers() {
  std::vector<std::string> drivers;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        if (info->dlpi_name && std::strstr(info->dlpi_name, "_dri.so"))
          static_cast<std::vector<std::string>*>(data)->push_back(info->dlpi_name);
        return 0;
      },
      &drivers);
  for (const std::string& path : drivers)
    dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

}  // namespace ovtest
