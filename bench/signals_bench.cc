// A receiver made and destroyed on a signal that already holds |slots|
// connections, as a wall cell's layout comes and goes on the shared property
// groups every cell listens to; next to the same on a signal holding none,
// the floor: the cost should not grow with the slots already there.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "src/core/app/signals.h"

namespace {

using namespace lumetra;

class Listener : public has_slots {
 public:
  void Changed(int value) { benchmark::DoNotOptimize(value); }
};

double NanosecondsPerChurn(benchmark::State& state, int slots) {
  signal1<int> changed;
  std::vector<std::unique_ptr<Listener>> resident;
  for (int i = 0; i < slots; ++i) {
    resident.push_back(std::make_unique<Listener>());
    changed.connect(resident.back().get(), &Listener::Changed);
  }
  // The receivers that churn sit among the resident ones, not only at the end.
  size_t next = 0;
  int64_t churns = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    if (!resident.empty()) {
      resident[next] = std::make_unique<Listener>();
      changed.connect(resident[next].get(), &Listener::Changed);
      next = (next + 7919) % resident.size();
    } else {
      Listener once;
      changed.connect(&once, &Listener::Changed);
    }
    ++churns;
  }
  const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
  return churns ? ns / static_cast<double>(churns) : 0;
}

void BM_ReceiverChurn(benchmark::State& state) {
  const int slots = static_cast<int>(state.range(0));
  const double ns = NanosecondsPerChurn(state, slots);
  state.counters["ns_per_churn"] = ns;
  std::printf("receiver made and destroyed beside %6d slots: %8.1f ns\n", slots, ns);
  std::fflush(stdout);
}
// Fixed iterations, so each case runs (and prints) once.
BENCHMARK(BM_ReceiverChurn)->ArgName("slots")->Arg(0)->Arg(20000)->Arg(100000)->Iterations(4000);

}  // namespace
