#pragma once

// A private X server (Xvfb) for one test: its own screen, pointer and
// keyboard focus, so tests that move the pointer or take the focus never
// meet another test's windows on a shared server. Started with a real-time
// deadline; stopped, with everything on it, when the object goes.

#include <string>
#include <vector>

#include <sys/types.h>

#include "tests/support/golden_image.h"

typedef struct _XDisplay Display;

namespace ovtest {

class XServer {
 public:
  // Fails the test (ok() false) when the server does not start. |extra|
  // goes on the server's command line ("-extension", "RANDR").
  explicit XServer(int width = 1600, int height = 1000, std::vector<std::string> extra = {});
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

// The test's own connection to a server: it looks at the windows there and
// clicks and types with XTest. Protocol errors on it are counted instead of
// ending the program; errors on other connections go on to the handler that
// was there before.
class XClient {
 public:
  explicit XClient(const char* display);
  ~XClient();
  XClient(const XClient&) = delete;
  XClient& operator=(const XClient&) = delete;

  Display* display() const { return display_; }
  int errors() const;

  // Where the server has a window, once it handled all the back end sent.
  struct Placement {
    bool exists = false;
    unsigned long parent = 0;
    int x = 0, y = 0, width = 0, height = 0;
    bool viewable = false;
    bool override_redirect = false;
  };
  Placement Where(unsigned long xwin);
  unsigned long Root() const;
  // The windows inside |xwin|, bottom first, and the top-level ones (the
  // root's) whose name is |name|.
  std::vector<unsigned long> Children(unsigned long xwin);
  std::vector<unsigned long> TopLevelNamed(const std::string& name);
  // Every window of the screen named |name|, at any depth, parents first.
  std::vector<unsigned long> Named(const std::string& name);
  // Where the top-left corner of |xwin| lies on the screen; false when the
  // window is gone.
  bool ScreenPosition(unsigned long xwin, int* x, int* y);
  // The top-level window named |name| once it and one of its children are
  // viewable (a browser window with the wall in it); 0 when none is within
  // a minute.
  unsigned long WaitForShownTopLevel(const std::string& name);
  // Asks the owner of the top-level |xwin| to close it, as a window
  // manager's close button does.
  void RequestClose(unsigned long xwin);

  // The screen's pixels in that rectangle, once the server handled all the
  // back end sent (opaque; empty where nothing could be read).
  RgbaImage Shot(int x, int y, int width, int height);

  // Input, handled by the server before each returns.
  void MoveTo(int x, int y);
  void Click(int x, int y, unsigned button = 1);
  void Key(unsigned long keysym, bool down);

 private:
  Display* display_ = nullptr;
};

// Keeps the OpenGL drivers that are loaded now in memory for the rest of
// the process. Closing the last display unloads them, and what they keep
// allocated would then look leaked; call it before the display goes.
void PinGlDrivers();

}  // namespace ovtest
