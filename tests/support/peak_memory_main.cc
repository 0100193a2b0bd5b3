// peak-memory FILE PROGRAM [ARG ...]: runs PROGRAM and writes the most
// memory it held at once (kB) to FILE; exits as PROGRAM did.
//
// A process that starts a program carries its own high-water mark into the
// child's figure: the kernel records the old address space's peak at exec,
// and a spawned child execs from a copy (or the very pages) of its parent.
// This small process forks the program itself, so a big benchmark that
// starts it measures only the program.

#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: peak-memory FILE PROGRAM [ARG ...]\n");
    return 2;
  }
  const pid_t parent = getpid();
  const pid_t child = fork();
  if (child < 0) {
    std::perror("peak-memory: fork");
    return 2;
  }
  if (child == 0) {
    // Killed with this process, which is what a caller's time-out kills.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent)
      _exit(127);
    execv(argv[2], argv + 2);
    std::perror("peak-memory: exec");
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  while (wait4(child, &status, 0, &usage) < 0) {
    if (errno != EINTR) {
      std::perror("peak-memory: wait");
      return 2;
    }
  }
  if (FILE* out = std::fopen(argv[1], "w")) {
    std::fprintf(out, "%ld\n", usage.ru_maxrss);
    std::fclose(out);
  }
  if (WIFEXITED(status))
    return WEXITSTATUS(status);
  return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}
