#pragma once

// orvella-browser started with no address (the sample gallery) on an X
// server of its own, in a home of its own, as a person would see it: the
// tests of its windows drive it through the client and close it at the end.

#include <future>
#include <optional>

#include "tests/support/run_program.h"
#include "tests/support/temp_home.h"
#include "tests/support/x_server.h"

namespace ovtest {

class BrowserOnDisplay {
 public:
  BrowserOnDisplay();
  BrowserOnDisplay(const BrowserOnDisplay&) = delete;
  BrowserOnDisplay& operator=(const BrowserOnDisplay&) = delete;

  // Whether the server started; the program runs only then.
  bool ok() const { return server_.ok(); }
  XClient& client() { return *client_; }
  // The browser's shown window ("Orvella"), with its wall shown inside; 0
  // when none came.
  unsigned long WaitForWall();
  // Asks the window to close, as a window manager's close button does, and
  // waits for the run to end; empty when it did not end in time.
  std::optional<ProgramResult> Close(unsigned long top);

 private:
  TempHome home_;
  XServer server_;
  std::optional<XClient> client_;
  // Destroyed first, and waited for then (a future of std::async is).
  std::future<ProgramResult> run_;
};

}  // namespace ovtest
