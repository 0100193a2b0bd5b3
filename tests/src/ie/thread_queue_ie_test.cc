#include "src/ie/thread_queue_ie.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/com/apartment.h"
#include "platform/win32/sync.h"
#include "platform/win32/time_source.h"
#include "platform/win32/user.h"
#include "src/core/app/application_thread.h"
#include "src/core/feeds/web_page.h"
#include "tests/support/app_thread.h"
#include "tests/support/manual_clock.h"
#include "tests/support/run_until_idle.h"
#include "tests/support/test_window.h"
#include "tests/support/wait_deadline.h"

namespace lumetra {
namespace {

// A log that tasks on the application thread and the test both write.
class Log {
 public:
  void Add(std::string entry) {
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.push_back(std::move(entry));
  }
  std::vector<std::string> entries() {
    std::lock_guard<std::mutex> lock(mutex_);
    return entries_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> entries_;
};

// An event the application thread blocks on so that the test can queue
// several things before any of them is looked at.
class Gate {
 public:
  Gate() : entered_(CreateEventW(nullptr, TRUE, FALSE, nullptr)), open_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
  ~Gate() {
    CloseHandle(entered_);
    CloseHandle(open_);
  }
  // Run on the thread to be held.
  void Hold() {
    SetEvent(entered_);
    EXPECT_TRUE(ovtest::WaitFor(open_, "the test to open the gate"));
  }
  void WaitUntilHeld() { EXPECT_TRUE(ovtest::WaitFor(entered_, "the gate to be held")); }
  void Open() { SetEvent(open_); }

 private:
  HANDLE entered_;
  HANDLE open_;
};

TEST(ThreadQueueIE, TasksRunOnTheApplicationThreadOnly) {
  ThreadQueueIE queue;
  EXPECT_FALSE(queue.IsOwningThread());
  EXPECT_NE(queue.thread_id(), GetCurrentThreadId());
  DWORD ran_on = 0;
  bool owning = false;
  ovp::ApartmentKind apartment = ovp::ApartmentKind::kNone;
  queue.Post([&] {
    ran_on = GetCurrentThreadId();
    owning = queue.IsOwningThread();
    apartment = ovp::CurrentApartmentKind();
  });
  ovtest::FlushQueue(&queue);
  EXPECT_EQ(apartment, ovp::ApartmentKind::kSingleThreaded);
  EXPECT_EQ(ran_on, queue.thread_id());
  EXPECT_TRUE(owning);
}

TEST(ThreadQueueIE, PostFromTheApplicationThreadRunsAfterTheCurrentTask) {
  ThreadQueueIE queue;
  Log log;
  queue.Post([&] {
    log.Add("outer start");
    queue.Post([&] { log.Add("inner"); });
    log.Add("outer end");
  });
  ovtest::FlushQueue(&queue);
  EXPECT_EQ(log.entries(), (std::vector<std::string>{"outer start", "outer end", "inner"}));
}

TEST(ThreadQueueIE, BurstFromThreeThreadsRunsInPostingOrder) {
  ThreadQueueIE queue;
  Gate gate;
  Log log;
  std::vector<DWORD> threads(3);
  queue.Post([&] { gate.Hold(); });
  gate.WaitUntilHeld();
  for (int i = 0; i < 3; ++i) {
    std::thread([&, i] {
      queue.Post([&, i] {
        log.Add("task " + std::to_string(i));
        threads[i] = GetCurrentThreadId();
      });
    }).join();
  }
  gate.Open();
  ovtest::FlushQueue(&queue);
  EXPECT_EQ(log.entries(), (std::vector<std::string>{"task 0", "task 1", "task 2"}));
  EXPECT_EQ(threads, std::vector<DWORD>(3, queue.thread_id()));
}

TEST(ThreadQueueIE, UrgentTasksRunInsideAModalLoopWhileNormalOnesWait) {
  ThreadQueueIE queue;
  Log log;
  HANDLE in_modal = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  bool leave_modal = false;
  queue.Post([&] {
    log.Add("modal start");
    SetEvent(in_modal);
    // Holds the thread in a modal loop, as a message box would.
    ovp::RunModalLoop([&] { return leave_modal; });
    log.Add("modal end");
  });
  EXPECT_TRUE(ovtest::WaitFor(in_modal, "the task to enter its modal loop"));
  queue.Post([&] { log.Add("normal"); });
  queue.PostAndSignal([&] { log.Add("urgent 1"); });
  queue.PostAndSignal([&] {
    log.Add("urgent 2");
    leave_modal = true;
  });
  ovtest::FlushQueue(&queue);
  EXPECT_EQ(log.entries(), (std::vector<std::string>{"modal start", "urgent 1", "urgent 2",
                                                     "modal end", "normal"}));
  CloseHandle(in_modal);
}

// Holds the application thread in a task whose thread has no wake-up
// waiting (harmless, but one would blur which message comes next), so the
// test knows exactly what the thread's queue holds. The wake-ups are dropped
// only once Post has returned: the task may start before the wake-up that
// posting it sends has arrived.
class QuietHold {
 public:
  explicit QuietHold(ThreadQueueIE& queue) {
    queue.Post([this] {
      posted_.Hold();
      MSG msg;
      while (PeekMessageW(&msg, reinterpret_cast<HWND>(-1), WM_APP_PROCESSWORKITEMS,
                          WM_APP_PROCESSWORKITEMS, PM_REMOVE)) {
      }
      held_.Hold();
    });
    posted_.Open();
    held_.WaitUntilHeld();
  }
  void Open() { held_.Open(); }

 private:
  Gate posted_;
  Gate held_;
};

TEST(ThreadQueueIE, DrainStopsAfterItsBudgetUntilTheNextMessage) {
  ovtest::ManualClock clock;
  ThreadQueueIE queue;
  Log log;
  std::unique_ptr<ovtest::TestWindow> window;
  queue.Post([&] {
    window = std::make_unique<ovtest::TestWindow>([&](UINT msg, WPARAM, LPARAM, LRESULT*) {
      if (msg == WM_USER)
        log.Add("message");
      return false;
    });
  });
  ovtest::FlushQueue(&queue);

  // With the thread held, queue a window message and two tasks; the first
  // task takes 20 ms of the clock, twice the budget.
  QuietHold gate(queue);
  PostMessageW(window->hwnd(), WM_USER, 0, 0);
  queue.Post([&] {
    log.Add("slow task");
    clock.AdvanceMillis(20);
  });
  queue.Post([&] { log.Add("next task"); });
  gate.Open();
  ovtest::FlushQueue(&queue);
  EXPECT_EQ(log.entries(), (std::vector<std::string>{"slow task", "message", "next task"}));

  // Within the budget one drain runs both before the message.
  QuietHold again(queue);
  PostMessageW(window->hwnd(), WM_USER, 0, 0);
  queue.Post([&] { log.Add("quick 1"); });
  queue.Post([&] { log.Add("quick 2"); });
  again.Open();
  ovtest::FlushQueue(&queue);
  EXPECT_EQ(log.entries(), (std::vector<std::string>{"slow task", "message", "next task", "quick 1",
                                                     "quick 2", "message"}));
  queue.Post([&] { window.reset(); });
  ovtest::FlushQueue(&queue);
}

// Each look the queue's thread takes at the wall clock finds a second gone,
// as when the thread is held up between reading its budget and using it.
class LeapingClock : public ovp::TimeSource {
 public:
  // Installed only once whole: timer threads of earlier tests may read the
  // clock at any moment.
  LeapingClock() { previous_ = ovp::SetTimeSourceForTesting(this); }
  ~LeapingClock() override { ovp::SetTimeSourceForTesting(previous_); }
  int64_t MonotonicMicros() override { return seconds_.load() * 1000000; }
  double WallSeconds() override {
    if (leaper.load() == GetCurrentThreadId())
      return static_cast<double>(++seconds_);
    return static_cast<double>(seconds_.load());
  }
  std::atomic<DWORD> leaper{0};

 private:
  std::atomic<int64_t> seconds_{1000000000};
  ovp::TimeSource* previous_ = nullptr;
};

TEST(ThreadQueueIE, EveryDrainRunsATaskThoughItsBudgetIsSpentAtOnce) {
  LeapingClock clock;
  ThreadQueueIE queue;
  clock.leaper = queue.thread_id();
  std::atomic<int> ran{0};
  for (int i = 0; i < 5; ++i)
    queue.Post([&] { ++ran; });
  // A drain that gave up before its first task would leave them waiting for
  // a wake-up that never comes.
  ovtest::FlushQueue(&queue);
  EXPECT_EQ(ran.load(), 5);
  clock.leaper = 0;
}

TEST(ThreadQueueIE, InstanceIsOneQueueForTheProcess) {
  ThreadQueueIE* app = ThreadQueueIE::Instance();
  EXPECT_EQ(app, ThreadQueueIE::Instance());
  EXPECT_FALSE(app->IsOwningThread());
  std::atomic<bool> ran{false};
  app->Post([&] { ran = true; });
  ovtest::FlushQueue(app);
  EXPECT_TRUE(ran);
}

TEST(ThreadQueueIE, TheProcessQueueIsTheApplicationThreadOfTheChecks) {
  ThreadQueueIE* app = ThreadQueueIE::Instance();
  EXPECT_EQ(ApplicationThreadId(), app->thread_id());
  // An application-thread-only function passes its check there.
  bool ran = false;
  ovtest::RunOnAppThread([&] {
    WebPage::GetPages();
    ran = true;
  });
  EXPECT_TRUE(ran);
}

TEST(ThreadQueueIEDeathTest, ApplicationThreadOnlyCodeAbortsOnAnotherThread) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  if (!OV_DCHECK_IS_ON())
    GTEST_SKIP() << "release builds compile the check away";
  EXPECT_DEATH(
      {
        ThreadQueueIE::Instance();
        WebPage::GetPages();
      },
      "DCHECK_ON_APPLICATION_THREAD failed in .*WebPage::GetPages");
}

}  // namespace
}  // namespace lumetra
