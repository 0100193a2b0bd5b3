#include "tests/support/app_thread.h"

#include <chrono>
#include <future>
#include <memory>

#include <gtest/gtest.h>

#include "src/ie/thread_queue_ie.h"
#include "tests/support/run_until_idle.h"

namespace ovtest {

void RunOnAppThread(const std::function<void()>& fn) {
  // Shared, so a task that ends after the time-out still finds its promise.
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> finished = done->get_future();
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

}  // namespace ovtest
