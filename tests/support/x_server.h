#pragma once

// A private X server (Xvfb) for one test: its own screen, pointer and
// keyboard focus, so tests that move the pointer or take the focus never
// meet another test's windows on a shared server. Started with a real-time
// deadline; stopped, with everything on it, when the object goes.

#include <string>

#include <sys/types.h>

namespace ovtest {

class XServer {
 public:
  // Fails the test (ok() false) when the server does not start.
  explicit XServer(int width = 1600, int height = 1000);
  ~XServer();
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;

  bool ok() const { return !display_.empty(); }
  // ":N", for XOpenDisplay and the back end's installation.
  const char* display() const { return display_.c_str(); }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// Keeps the OpenGL drivers that are loaded now in memory for the rest of
// the process. Closing the last display unloads them, and what they keep
// allocated would then look leaked; call it before the display goes.
void PinGlDrivers();

}  // namespace ovtest
