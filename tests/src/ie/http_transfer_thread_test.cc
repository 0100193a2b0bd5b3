#include "src/ie/http_transfer_thread.h"

#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "tests/support/wait_deadline.h"

namespace lumetra {
namespace {

// Notes the end of its transfer with a relaxed store, so nothing orders the
// network thread's work before the test's exit, as nothing does before a
// real process's end.
class EndSink : public HttpTransferSink {
 public:
  explicit EndSink(std::atomic<bool>* ended) : ended_(ended) {}
  void transferResponse(int, std::string) override {}
  void transferData(const char*, size_t) override {}
  void transferDone(Result, int, std::string) override {
    ended_->store(true, std::memory_order_relaxed);
  }

 private:
  std::atomic<bool>* ended_;
};

// Carries one transfer of a local file to its end on the network thread,
// then ends the process while that thread lives on. What the threads touch
// is left to the exit.
void EndAfterATransfer() {
  static std::atomic<bool> ended{false};
  HttpTransferSpec spec;
  spec.url = std::string("file://") + OV_SOURCE_DIR + "/tests/data/html/windows-1252.html";
  spec.method = "GET";
  HttpTransferThread::Instance().Start(spec, std::make_shared<EndSink>(&ended));
  ovtest::WaitDeadline deadline("the transfer to end");
  while (!ended.load(std::memory_order_relaxed) && !deadline.expired())
    std::this_thread::yield();
  std::exit(deadline.expired() ? 1 : 0);
}

// The network thread is never stopped: the statics torn down at exit must
// not include what it reads. The thread sanitizer makes the child's exit
// status tell.
TEST(HttpTransferThread, TheProcessMayEndAfterTheNetworkThreadStarted) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(EndAfterATransfer(), testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace lumetra
