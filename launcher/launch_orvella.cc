// LaunchOrvella: opens the product's launch page in the user's default
// browser and ends. It reads no arguments and shares nothing with the plug-in.

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

extern char** environ;

namespace {

constexpr char kLaunchPage[] = "http://" OV_LAUNCH_HOST "/launch/index.php";

}  // namespace

int main() {
  // An argument array, never a shell line: nothing here is interpreted.
  char opener[] = "xdg-open";
  char page[sizeof kLaunchPage];
  std::memcpy(page, kLaunchPage, sizeof kLaunchPage);
  char* argv[] = {opener, page, nullptr};

  pid_t pid = 0;
  int err = posix_spawnp(&pid, opener, nullptr, nullptr, argv, environ);
  if (err != 0) {
    std::fprintf(stderr, "LaunchOrvella: cannot start xdg-open to open %s: %s\n", kLaunchPage,
                 std::strerror(err));
    return 1;
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "LaunchOrvella: xdg-open could not open %s\n", kLaunchPage);
    return 1;
  }
  return 0;
}
