/*
 * Runs a child process with its standard output and error on two pipes, drains both until they
 * close or time runs out, then reaps it and reports exit code, output and peak memory.
 * BrowserCommand builds an argument list in the form RunProgram takes, with the program's path
 * first.
 */
#include "tests/support/run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

extern char** environ;

namespace ovtest {

std::string BuiltProgram(const std::string& name) {
  return std::string(OV_BIN_DIR) + "/" + name;
}

std::vector<std::string> BrowserCommand(const std::vector<std::string>& args) {
  // Every service host the plug-in names.
  static constexpr const char* kMakerHosts[] = {"account",  "client", "discover", "ds",
                                                "layout",   "places", "pyrrax",   "search",
                                                "shopping", "static", "www",      "site-proxy"};
  std::vector<std::string> command = {BuiltProgram("orvella-browser")};
  command.insert(command.end(), args.begin(), args.end());
  // Each host adds two arguments, the option and its value, so the twelve hosts add 24.
  for (const char* host : kMakerHosts) {
    command.push_back("--connect-to");
    command.push_back(std::string(host) + ".orvella.com::127.0.0.1:9");
  }
  return command;
}

ProgramResult RunProgram(const std::vector<std::string>& argv,
                         const std::map<std::string, std::string>& env, int timeout_seconds) {
  ProgramResult result;
  std::map<std::string, std::string> vars;
  for (char** e = environ; *e; ++e) {
    // Splits at the first equals sign, so "A=b=c" gives A the value "b=c". Entries without one are
    // dropped.
    const char* eq = std::strchr(*e, '=');
    if (eq)
      vars[std::string(*e, eq - *e)] = eq + 1;
  }
  // What the suite runs stays on loopback, as the test programs themselves do.
  vars["ORVELLA_LOOPBACK_ONLY"] = "1";
  // Applied last, so a caller can also replace or unset the loopback variable.
  for (auto& [k, v] : env) {
    if (v == "\x01unset")
      vars.erase(k);
    else
      vars[k] = v;
  }
  std::vector<std::string> env_strings;
  for (auto& [k, v] : vars)
    env_strings.push_back(k + "=" + v);
  // These pointers reach into env_strings and argv_copy, which must be complete before any is
  // taken: growth would move the strings.
  std::vector<char*> envp, args;
  for (auto& s : env_strings)
    envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> argv_copy = argv;
  for (auto& s : argv_copy)
    args.push_back(s.data());
  args.push_back(nullptr);

  int out_pipe[2], err_pipe[2];
  // Close-on-exec keeps the spare pipe ends out of the child; the copies made by dup2 on 1 and 2
  // stay open there.
  if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0)
    return result;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
  pid_t pid = 0;
  // The path is used as given, without a PATH search. Errors come back as the return value, not in
  // errno.
  int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // While the parent held a write end, reading would never reach end of file.
  close(out_pipe[1]);
  close(err_pipe[1]);
  if (rc != 0) {
    close(out_pipe[0]);
    close(err_pipe[0]);
    result.err = std::string("cannot start ") + argv[0] + ": " + std::strerror(rc);
    return result;
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
  pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open_fds = 2;
  // Both pipes are served together, since a child blocked on one full pipe would never finish the
  // other.
  while (open_fds > 0) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now())
                    .count();
    if (left <= 0) {
      kill(pid, SIGKILL);
      break;
    }
    if (poll(fds, 2, static_cast<int>(left)) < 0 && errno != EINTR)
      break;
    for (int i = 0; i < 2; ++i) {
      // A pipe closed without data may report only POLLHUP; read then returns 0 and the pipe is
      // retired. poll skips an fd of -1.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
        continue;
      char buf[4096];
      ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        sinks[i]->append(buf, n);
      } else {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open_fds;
      }
    }
  }
  for (auto& f : fds)
    if (f.fd >= 0)
      close(f.fd);
  int status = 0;
  rusage usage{};
  // wait4 also returns this child's own resource usage, and is retried when a signal interrupts
  // it.
  while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status))
    result.exit_code = WEXITSTATUS(status);
  else if (WIFSIGNALED(status))
    result.err += std::string("[ended by signal ") + std::to_string(WTERMSIG(status)) + " (" +
                  strsignal(WTERMSIG(status)) + ")]\n";
  // Linux gives ru_maxrss in kilobytes.
  result.peak_resident_kb = usage.ru_maxrss;
  return result;
}

}  // namespace ovtest
