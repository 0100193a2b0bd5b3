#pragma once

// An exchange with one of the maker's services that runs at start-up and,
// for some, again on a repeating timer.

namespace lumetra {

class BaseUpdater {
 public:
  virtual ~BaseUpdater() = default;
  // Starts the exchange (asynchronous).
  virtual void Run() = 0;
  // Stops the repeating timer; harmless when none runs.
  virtual void StopTimer() = 0;
};

}  // namespace lumetra
