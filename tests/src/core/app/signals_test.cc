#include "src/core/app/signals.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace lumetra {
namespace {

struct Log {
  std::vector<std::string> calls;
};

class Receiver : public has_slots {
 public:
  Receiver(Log& log, std::string name) : log_(log), name_(std::move(name)) {}
  void OnZero() { log_.calls.push_back(name_); }
  void OnTwo(int a, const std::string& b) { log_.calls.push_back(name_ + ":" + std::to_string(a) + b); }
  void OnFour(int a, int b, int c, int d) {
    log_.calls.push_back(name_ + ":" + std::to_string(a + b + c + d));
  }

  std::function<void()> action;
  void OnAct() {
    log_.calls.push_back(name_);
    if (action)
      action();
  }

 private:
  Log& log_;
  std::string name_;
};

TEST(Signals, EmitCallsSlotsInConnectionOrderWithTheArguments) {
  Log log;
  Receiver a(log, "a"), b(log, "b");
  signal2<int, const std::string&> two;
  two.connect(&b, &Receiver::OnTwo);
  two.connect(&a, &Receiver::OnTwo);
  two.connect(&b, &Receiver::OnTwo);
  two(7, "x");
  EXPECT_EQ(log.calls, (std::vector<std::string>{"b:7x", "a:7x", "b:7x"}));

  log.calls.clear();
  two.disconnect(&b);  // the first of b's two connections only
  two.emit(1, "y");
  EXPECT_EQ(log.calls, (std::vector<std::string>{"a:1y", "b:1y"}));

  signal4<int, int, int, int> four;
  four.connect(&a, &Receiver::OnFour);
  log.calls.clear();
  four(1, 2, 3, 4);
  EXPECT_EQ(log.calls, (std::vector<std::string>{"a:10"}));
}

TEST(Signals, ConnectionsEndWithEitherSide) {
  Log log;
  signal0 zero;
  {
    Receiver gone(log, "gone");
    zero.connect(&gone, &Receiver::OnZero);
    EXPECT_EQ(zero.connection_count(), 1u);
  }
  EXPECT_TRUE(zero.empty());
  zero();
  EXPECT_TRUE(log.calls.empty());

  // The receiver outlives the signal: its destructor must not reach back.
  auto receiver = std::make_unique<Receiver>(log, "r");
  {
    signal0 shortLived;
    shortLived.connect(receiver.get(), &Receiver::OnZero);
    signal0 other;
    other.connect(receiver.get(), &Receiver::OnZero);
  }
  receiver.reset();
}

TEST(Signals, SlotsMayChangeTheConnectionsDuringEmission) {
  Log log;
  signal0 zero;
  Receiver self(log, "self"), later(log, "later");
  auto victim = std::make_unique<Receiver>(log, "victim");

  // "self" disconnects itself and destroys "victim", which comes after it.
  self.action = [&] {
    zero.disconnect(&self);
    victim.reset();
  };
  zero.connect(&self, &Receiver::OnAct);
  zero.connect(victim.get(), &Receiver::OnAct);
  zero.connect(&later, &Receiver::OnAct);
  zero();
  EXPECT_EQ(log.calls, (std::vector<std::string>{"self", "later"}));

  log.calls.clear();
  zero();
  EXPECT_EQ(log.calls, (std::vector<std::string>{"later"}));
}

// Receivers "r0" .. "r<n-1>", each connected once to |signal| in that order.
std::vector<std::unique_ptr<Receiver>> ConnectMany(Log& log, signal0& signal, int n) {
  std::vector<std::unique_ptr<Receiver>> receivers;
  for (int i = 0; i < n; ++i) {
    receivers.push_back(std::make_unique<Receiver>(log, "r" + std::to_string(i)));
    signal.connect(receivers.back().get(), &Receiver::OnAct);
  }
  return receivers;
}

TEST(Signals, DroppedConnectionsLeaveTheRestInOrder) {
  // Drops by disconnect() or by the receiver's end, in orders that close the
  // list up at different points (it is closed up once most of it is gone).
  struct Case {
    const char* name;
    std::vector<int> disconnected;
    std::vector<int> destroyed;
  };
  const Case cases[] = {
      {"none", {}, {}},
      {"first and last", {0, 7}, {}},
      {"every other, from the back", {7, 5, 3, 1}, {}},
      {"all but one, mixed", {0, 1, 2}, {4, 5, 6, 7}},
      {"all", {3, 1}, {0, 2, 4, 5, 6, 7}},
      {"the middle, destroyed", {}, {2, 3, 4, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Log log;
    signal0 zero;
    auto receivers = ConnectMany(log, zero, 8);
    for (int i : c.disconnected)
      zero.disconnect(receivers[i].get());
    for (int i : c.destroyed)
      receivers[i].reset();
    std::vector<std::string> expected;
    for (int i = 0; i < static_cast<int>(receivers.size()); ++i) {
      const bool dropped = std::count(c.disconnected.begin(), c.disconnected.end(), i) +
                           std::count(c.destroyed.begin(), c.destroyed.end(), i);
      if (!dropped) {
        expected.push_back("r" + std::to_string(i));
        EXPECT_TRUE(receivers[i]->is_connected_to(&zero));
      } else if (receivers[i]) {
        EXPECT_FALSE(receivers[i]->is_connected_to(&zero));
      }
    }
    EXPECT_EQ(zero.connection_count(), expected.size());
    EXPECT_EQ(zero.empty(), expected.empty());
    zero();
    EXPECT_EQ(log.calls, expected);

    // A connection made now comes after the survivors, and disconnecting a
    // receiver that has none changes nothing.
    Receiver late(log, "late");
    zero.connect(&late, &Receiver::OnAct);
    if (!c.disconnected.empty())
      zero.disconnect(receivers[c.disconnected[0]].get());
    log.calls.clear();
    zero();
    expected.push_back("late");
    EXPECT_EQ(log.calls, expected);
  }
}

TEST(Signals, AReceiverOnManySignalsLeavesEachOfThem) {
  Log log;
  signal0 a, b;
  Receiver keep(log, "keep");
  auto both = std::make_unique<Receiver>(log, "both");
  a.connect(both.get(), &Receiver::OnAct);
  b.connect(&keep, &Receiver::OnAct);
  a.connect(&keep, &Receiver::OnAct);
  b.connect(both.get(), &Receiver::OnAct);
  a.connect(both.get(), &Receiver::OnAct);
  a.disconnect(both.get());  // its first connection to a, not the one to b
  a();
  b();
  EXPECT_EQ(log.calls, (std::vector<std::string>{"keep", "both", "keep", "both"}));

  both.reset();
  log.calls.clear();
  a();
  b();
  EXPECT_EQ(log.calls, (std::vector<std::string>{"keep", "keep"}));
  EXPECT_EQ(a.connection_count(), 1u);
  EXPECT_EQ(b.connection_count(), 1u);
}

TEST(Signals, ASlotMayDropMostConnectionsDuringEmission) {
  Log log;
  signal0 zero;
  auto receivers = ConnectMany(log, zero, 10);
  Receiver added(log, "added");
  // r2 drops everyone after it but r9, enough to close the list up in the
  // middle of the emission, and connects a newcomer.
  receivers[2]->action = [&] {
    for (int i = 3; i < 9; i += 2)
      zero.disconnect(receivers[i].get());
    for (int i = 4; i < 9; i += 2)
      receivers[i].reset();
    receivers[0].reset();
    zero.connect(&added, &Receiver::OnAct);
  };
  zero();
  // Those dropped before their turn are skipped; the newcomer waits for the
  // next emission.
  EXPECT_EQ(log.calls, (std::vector<std::string>{"r0", "r1", "r2", "r9"}));
  EXPECT_EQ(zero.connection_count(), 4u);

  receivers[2]->action = nullptr;
  log.calls.clear();
  zero();
  EXPECT_EQ(log.calls, (std::vector<std::string>{"r1", "r2", "r9", "added"}));
}

TEST(Signals, ASlotMayDestroyTheSignal) {
  Log log;
  auto signal = std::make_unique<signal0>();
  Receiver first(log, "first"), second(log, "second");
  first.action = [&] { signal.reset(); };
  signal->connect(&first, &Receiver::OnAct);
  signal->connect(&second, &Receiver::OnAct);
  signal->emit();
  EXPECT_EQ(log.calls, (std::vector<std::string>{"first"}));
}

TEST(Signals, ACopiedReceiverStartsUnconnected) {
  Log log;
  signal0 zero;
  Receiver original(log, "o");
  zero.connect(&original, &Receiver::OnZero);
  {
    Receiver copy(original);
    zero();
  }
  zero();
  EXPECT_EQ(log.calls, (std::vector<std::string>{"o", "o"}));
}

}  // namespace
}  // namespace lumetra
