#include "tests/support/busy_machine.h"

#include <algorithm>
#include <cstdint>

namespace ovtest {

namespace {

// Each round walks a buffer larger than a core's caches, so the load also
// competes for memory, as a build beside the test does.
constexpr size_t kBufferBytes = 8u << 20;
constexpr size_t kStride = 64;

}  // namespace

BusyMachine::BusyMachine(std::chrono::seconds limit, unsigned threads) {
  if (threads == 0)
    threads = std::max(1u, std::thread::hardware_concurrency());
  const auto until = std::chrono::steady_clock::now() + limit;
  for (unsigned i = 0; i < threads; ++i) {
    threads_.emplace_back([this, until, seed = i + 1] {
      std::vector<uint8_t> buffer(kBufferBytes, static_cast<uint8_t>(seed));
      uint32_t x = seed;
      while (!stop_.load(std::memory_order_relaxed) && std::chrono::steady_clock::now() < until) {
        for (size_t at = 0; at < buffer.size(); at += kStride) {
          x = x * 1664525u + 1013904223u + buffer[at];
          buffer[at] = static_cast<uint8_t>(x >> 24);
        }
        rounds_.fetch_add(1, std::memory_order_relaxed);
      }
    });
  }
}

BusyMachine::~BusyMachine() {
  stop_ = true;
  for (std::thread& t : threads_)
    t.join();
}

}  // namespace ovtest
