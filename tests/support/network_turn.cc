/*
 * Queues a request behind the answers already on their way and polls until it is done, using the
 * in-order delivery as a barrier. The request is created, observed and released on the application
 * thread, while the calling thread only waits.
 */
#include "tests/support/network_turn.h"

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "src/core/app/http_request.h"
#include "src/core/app/utf.h"
#include "tests/support/app_thread.h"
#include "tests/support/test_http_server.h"
#include "tests/support/wait_deadline.h"

namespace ovtest {

namespace {

class Done : public lumetra::HttpRequest::Listener {
 public:
  void readyStateChanged(lumetra::HttpRequest* request) override {
    if (request->GetReadyState() == lumetra::HttpRequest::kReadyStateDone)
      done = true;
  }
  bool done = false;
};

}  // namespace

void WaitForNetworkTurn(const TestHttpServer& server) {
  Done listener;
  lumetra::HttpRequest* request = nullptr;
  RunOnAppThread([&] {
    request = lumetra::HttpRequest::Create(lumetra::Utf8ToWideString(server.Url("/network-turn")),
                                           u"GET");
    if (!request)
      return;
    request->SetListener(&listener);
    if (!request->Send())
      listener.done = true;
  });
  ASSERT_TRUE(request) << "no request to the loopback server";
  const auto until = std::chrono::steady_clock::now() + kWaitDeadline;
  bool done = false;
  while (!done && std::chrono::steady_clock::now() < until) {
    // The flag is copied on the application thread, where answers arrive, so a plain bool needs no
    // lock.
    RunOnAppThreadAndFlush([&] { done = listener.done; });
    if (!done)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  RunOnAppThread([&] {
    // The listener lives on this function's stack, so it is detached before the request is let go,
    // also after a time-out.
    request->SetListener(nullptr);
    request->Release();
  });
  EXPECT_TRUE(done) << "the network thread never answered the test's own request";
}

}  // namespace ovtest
