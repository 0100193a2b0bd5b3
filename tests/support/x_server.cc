/*
 * Starts an Xvfb process for each XServer and looks at it through Xlib and XTest. The constructor
 * forks, then learns the display number from a pipe; an XClient opened on that display reads
 * windows and pixels and sends input. Protocol errors arrive through one process-wide handler and
 * counter, so only one XClient may live at a time. Where, Children, Named and ScreenPosition
 * expect that a window may vanish: they note the counter first and put it back afterwards.
 */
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
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/win32/x11_backend.h"
#include "tests/support/wait_deadline.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace ovtest {

// Each failing path returns with display_ still empty, which is what ok() reads.
XServer::XServer(int width, int height, std::vector<std::string> extra) {
  int fds[2];
  if (pipe(fds) != 0) {
    ADD_FAILURE() << "no pipe for the X server's display number";
    return;
  }
  // Everything the child needs is made before the fork.
  const std::string fd_text = std::to_string(fds[1]);
  // The default size gives "1600x1000x24"; the depth of 24 is what lets Shot take eight bits for
  // each colour.
  const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
  std::vector<const char*> argv = {"Xvfb",   "-displayfd", fd_text.c_str(), "-screen", "0",
                                   screen.c_str(), "-nolisten", "tcp", "-noreset"};
  // Taken by reference because argv keeps pointers into these strings; a copy would be gone after
  // its round.
  for (const std::string& arg : extra)
    argv.push_back(arg.c_str());
  argv.push_back(nullptr);
  const pid_t parent = getpid();
  // The death signal asked for below is tied to the thread that forks, so the object must be made
  // on a thread that outlives it.
  pid_t pid = fork();
  if (pid == 0) {
    // The server goes when the test does, however it ends.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // If the parent died before the prctl call, no signal will come; the changed parent id shows
    // it.
    if (getppid() != parent)
      _exit(1);
    close(fds[0]);
    int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
      dup2(null, STDOUT_FILENO);
      dup2(null, STDERR_FILENO);
    }
    execvp("Xvfb", const_cast<char* const*>(argv.data()));
    // Leaves without running the exit handlers copied from the test. The pipe's write end closes
    // with the child, so a missing Xvfb is noticed at once.
    _exit(127);
  }
  // While the parent held this end open, a server that died would never show as end of file, and
  // the wait would run to its deadline.
  close(fds[1]);
  if (pid < 0) {
    close(fds[0]);
    ADD_FAILURE() << "could not start Xvfb";
    return;
  }
  // Stored before the wait, so the destructor also stops a server that never reported.
  pid_ = pid;
  // The server writes its display number once it accepts connections.
  const auto deadline = std::chrono::steady_clock::now() + kWaitDeadline;
  std::string number;
  while (number.empty() || number.back() != '\n') {
    // The time left is worked out anew for each byte, so the deadline bounds the whole number and
    // not each read.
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
  // A number without its newline may be cut short and is refused; "12" and a newline become ":12".
  if (number.empty() || number.back() != '\n') {
    ADD_FAILURE() << "Xvfb did not report its display";
    return;
  }
  number.pop_back();
  display_ = ":" + number;
}

XServer::~XServer() {
  // The guard matters: kill with -1 would signal every process the user may signal. Waiting
  // afterwards reaps the child.
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    int status;
    waitpid(pid_, &status, 0);
  }
}

namespace {

// Xlib's error handler is given no pointer of the caller's, so the connection to count for is kept
// here.
Display* g_client = nullptr;
int g_client_errors = 0;
XErrorHandler g_other_handler = nullptr;

int CountClientError(Display* display, XErrorEvent* error) {
  if (display == g_client) {
    ++g_client_errors;
    return 0;
  }
  return g_other_handler ? g_other_handler(display, error) : 0;
}

}  // namespace

XClient::XClient(const char* display) {
  display_ = XOpenDisplay(display);
  if (!display_) {
    ADD_FAILURE() << "the test cannot reach " << display;
    return;
  }
  // Set before the handler goes in, so that no error of this connection is passed on to the
  // earlier one.
  g_client = display_;
  g_client_errors = 0;
  g_other_handler = XSetErrorHandler(CountClientError);
}

XClient::~XClient() {
  if (!display_)
    return;
  XSetErrorHandler(g_other_handler);
  XCloseDisplay(display_);
  g_client = nullptr;
}

// An error counts only once Xlib has read it, so a request not yet synced may still add one.
int XClient::errors() const {
  return g_client_errors;
}

unsigned long XClient::Root() const {
  return DefaultRootWindow(display_);
}

XClient::Placement XClient::Where(unsigned long xwin) {
  ovp::X11Sync();
  Placement p;
  const int before = g_client_errors;
  XWindowAttributes a;
  // The call waits for the server's reply, so an error for a vanished window is already counted
  // here. The result then keeps exists false.
  if (!XGetWindowAttributes(display_, xwin, &a) || g_client_errors != before) {
    XSync(display_, False);
    g_client_errors = before;
    return p;
  }
  ::Window root, parent, *children = nullptr;
  unsigned n = 0;
  XQueryTree(display_, xwin, &root, &parent, &children, &n);
  if (children)
    XFree(children);
  p.exists = true;
  p.parent = parent;
  // These are relative to the parent; ScreenPosition gives the place on the screen.
  p.x = a.x;
  p.y = a.y;
  p.width = a.width;
  p.height = a.height;
  p.viewable = a.map_state == IsViewable;
  p.override_redirect = a.override_redirect;
  return p;
}

std::vector<unsigned long> XClient::Children(unsigned long xwin) {
  std::vector<unsigned long> out;
  ::Window root, parent, *children = nullptr;
  unsigned n = 0;
  const int before = g_client_errors;
  if (XQueryTree(display_, xwin, &root, &parent, &children, &n) && g_client_errors == before)
    out.assign(children, children + n);
  if (children)
    XFree(children);
  g_client_errors = before;
  return out;
}

std::vector<unsigned long> XClient::TopLevelNamed(const std::string& name) {
  std::vector<unsigned long> out;
  // Looks one level deep: a window that a window manager has put inside a frame is found by Named
  // instead.
  for (unsigned long xwin : Children(Root())) {
    char* found = nullptr;
    if (XFetchName(display_, xwin, &found) && found && name == found)
      out.push_back(xwin);
    if (found)
      XFree(found);
  }
  return out;
}

std::vector<unsigned long> XClient::Named(const std::string& name) {
  std::vector<unsigned long> out;
  // A window may go while the tree is read; that is no error of the test's.
  const int before = g_client_errors;
  std::vector<unsigned long> pending = Children(Root());
  // The list grows while it is walked, hence the index and the copied id. If the root holds A and
  // B, and A holds C, the order is A, B, C.
  for (size_t next = 0; next < pending.size(); ++next) {
    const unsigned long xwin = pending[next];
    char* found = nullptr;
    if (XFetchName(display_, xwin, &found) && found && name == found)
      out.push_back(xwin);
    if (found)
      XFree(found);
    for (unsigned long child : Children(xwin))
      pending.push_back(child);
  }
  // Brings in errors still on their way before the count is put back.
  XSync(display_, False);
  g_client_errors = before;
  return out;
}

bool XClient::ScreenPosition(unsigned long xwin, int* x, int* y) {
  ovp::X11Sync();
  const int before = g_client_errors;
  ::Window child = 0;
  const bool ok = XTranslateCoordinates(display_, xwin, Root(), 0, 0, x, y, &child);
  XSync(display_, False);
  const bool failed = !ok || g_client_errors != before;
  g_client_errors = before;
  return !failed;
}

unsigned long XClient::WaitForShownTopLevel(const std::string& name) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < until) {
    // The windows are listed afresh in each round, since they may be made or replaced during the
    // wait.
    for (unsigned long xwin : TopLevelNamed(name)) {
      if (!Where(xwin).viewable)
        continue;
      for (unsigned long child : Children(xwin)) {
        if (Where(child).viewable)
          return xwin;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return 0;
}

void XClient::RequestClose(unsigned long xwin) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = xwin;
  event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the server sends this to the client that made the window. The return
  // means only that the server took the request, not that the window closed.
  XSendEvent(display_, xwin, False, NoEventMask, &event);
  XSync(display_, False);
}

RgbaImage XClient::Shot(int x, int y, int width, int height) {
  ovp::X11Sync();
  RgbaImage shot(width, height);
  // The rectangle must lie wholly on the screen; otherwise the server refuses it, the error stays
  // counted and the image goes back unfilled.
  XImage* image = XGetImage(display_, DefaultRootWindow(display_), x, y,
                            static_cast<unsigned>(width), static_cast<unsigned>(height), AllPlanes,
                            ZPixmap);
  if (!image)
    return shot;
  for (int row = 0; row < height; ++row) {
    for (int col = 0; col < width; ++col) {
      const unsigned long p = XGetPixel(image, col, row);
      uint8_t* out = shot.At(col, row);
      // A pixel of 0x336699 gives red 51, green 102 and blue 153.
      out[0] = p >> 16 & 0xFF;
      out[1] = p >> 8 & 0xFF;
      out[2] = p & 0xFF;
      out[3] = 255;
    }
  }
  XDestroyImage(image);
  return shot;
}

void XClient::MoveTo(int x, int y) {
  XTestFakeMotionEvent(display_, 0, x, y, 0);
  XSync(display_, False);
}

void XClient::Click(int x, int y, unsigned button) {
  // The pointer moves first, so that press and release both land on the point.
  XTestFakeMotionEvent(display_, 0, x, y, 0);
  XTestFakeButtonEvent(display_, button, True, 0);
  XTestFakeButtonEvent(display_, button, False, 0);
  XSync(display_, False);
}

void XClient::Key(unsigned long keysym, bool down) {
  // The keysym only picks the key: "A" and "a" press the same one, so a capital needs Shift held
  // through a call of its own.
  XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, keysym), down ? True : False, 0);
  XSync(display_, False);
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
  // Reopened only after the walk, outside the loader's callback. RTLD_NOLOAD loads nothing new,
  // and RTLD_NODELETE keeps the driver mapped, so the handle is not needed.
  for (const std::string& path : drivers)
    dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

}  // namespace ovtest
