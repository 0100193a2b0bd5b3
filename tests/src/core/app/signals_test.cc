#include "src/core/app/signals.h"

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
