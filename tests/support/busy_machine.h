#pragma once

// Keeps every core of the machine busy while it lives, for at most a given
// time, so a test can show that what it checks does not depend on the
// machine's pace: a run that waits for time instead of for the event it needs
// comes out differently when its threads lose the processor at other moments.
// Threading: made and destroyed on one thread; the load runs on its own.

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace ovtest {

class BusyMachine {
 public:
  // |threads| 0: one per core. The load ends at destruction or after
  // |limit|, whichever comes first, so a test that hangs does not keep the
  // machine busy.
  explicit BusyMachine(std::chrono::seconds limit, unsigned threads = 0);
  ~BusyMachine();
  BusyMachine(const BusyMachine&) = delete;
  BusyMachine& operator=(const BusyMachine&) = delete;

  // How many rounds of work the load threads have done, so a test can make
  // sure the load ran while it did.
  unsigned long long rounds() const { return rounds_.load(); }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<unsigned long long> rounds_{0};
  std::vector<std::thread> threads_;
};

}  // namespace ovtest
