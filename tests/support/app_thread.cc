/*
 * Runs test code on the application thread while the calling thread blocks, with a time limit that
 * turns a stuck task into a test failure. The flushing and the polling variants are both built on
 * RunOnAppThread.
 */
#include "tests/support/app_thread.h"

#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "src/ie/thread_queue_ie.h"
#include "tests/support/run_until_idle.h"
#include "tests/support/wait_deadline.h"

namespace ovtest {

void RunOnAppThread(const std::function<void()>& fn) {
  // Shared, so a task that ends after the time-out still finds its promise.
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> finished = done->get_future();
  // |fn| is copied into the task as well, since the task may start after a timed-out call has
  // returned.
  lumetra::ThreadQueueIE::Instance()->Post([fn, done] {
    fn();
    done->set_value();
  });
  if (finished.wait_for(std::chrono::seconds(60)) != std::future_status::ready)
    ADD_FAILURE() << "the application thread did not run the task within a minute";
}

void RunOnAppThreadAndFlush(const std::function<void()>& fn) {
  RunOnAppThread(fn);
  FlushQueue(lumetra::ThreadQueueIE::Instance());
}

void WaitOnAppThread(const std::function<bool()>& done) {
  const auto until = std::chrono::steady_clock::now() + kWaitDeadline;
  for (;;) {
    bool yes = false;
    RunOnAppThread([&] { yes = done(); });
    if (yes)
      return;
    // Looked at after the answer, so |done| is asked at least once and a late yes still counts.
    if (std::chrono::steady_clock::now() >= until) {
      ADD_FAILURE() << "the application thread never reached the awaited state";
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

}  // namespace ovtest
