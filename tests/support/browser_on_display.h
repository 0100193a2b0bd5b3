#pragma once

// orvella-browser started on an X server of its own (1280 x 800), in a home
// of its own, as a person would start it: with no arguments it shows the
// sample gallery, or it is given an address, a path or options. The tests of
// its windows drive it through the client and close it at the end.

#include <functional>
#include <future>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/run_program.h"
#include "tests/support/temp_home.h"
#include "tests/support/x_server.h"

namespace ovtest {

class BrowserOnDisplay {
 public:
  // |args| follow the program's name; |env| adds to the home's variables;
  // |prepare| sets the display up before the program starts (a desktop's
  // work area, say).
  explicit BrowserOnDisplay(std::vector<std::string> args = {},
                            std::map<std::string, std::string> env = {},
                            const std::function<void(XClient&)>& prepare = {});
  BrowserOnDisplay(const BrowserOnDisplay&) = delete;
  BrowserOnDisplay& operator=(const BrowserOnDisplay&) = delete;

  // Whether the server started; the program runs only then.
  bool ok() const { return server_.ok(); }
  XClient& client() { return *client_; }
  const TempHome& home() const { return home_; }
  // The browser's shown window ("Orvella browser"), once a wall shows
  // inside it; 0 when none came.
  unsigned long WaitForWall();
  // Asks the window to close, as a window manager's close button does, and
  // waits for the run to end; empty when it did not end in time.
  std::optional<ProgramResult> Close(unsigned long top);

 private:
  InstalledHome home_;
  XServer server_;
  std::optional<XClient> client_;
  // Destroyed first, and waited for then (a future of std::async is).
  std::future<ProgramResult> run_;
};

}  // namespace ovtest
