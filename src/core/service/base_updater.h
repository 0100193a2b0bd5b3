#pragma once

// An exchange with one of the maker's services that runs at start-up and,
// for some, again on a repeating timer. The updaters are first forms so far:
// each notes the calls start-up makes and sends nothing.

namespace lumetra {

class BaseUpdater {
 public:
  virtual ~BaseUpdater() = default;
  // Start-up asks for the exchange here; the first forms only note the call.
  virtual void Run() = 0;
  // Stops the repeating timer; harmless when none runs (no first form runs
  // one).
  virtual void StopTimer() = 0;
};

}  // namespace lumetra
