/*
 * Drives an ImageLoader against a local HTTP server and checks which candidate it settles on, how
 * often it reports and what becomes of a load that is replaced. The loader is created, used and
 * destroyed on the application thread, while the test's thread waits for its finished signal.
 * Subject records the state at each signal, and a mutex guards that list because both threads read
 * it.
 */
#include "src/core/render/image_loader.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/monitor.h"
#include "src/core/app/string_utils.h"
#include "src/core/render/bitmap_loader.h"
#include "tests/support/app_thread.h"
#include "tests/support/image_files.h"
#include "tests/support/test_http_server.h"
#include "tests/support/wait_deadline.h"

namespace lumetra {
namespace {

using ovtest::RunOnAppThread;
using ovtest::RunOnAppThreadAndFlush;
using ovtest::TestHttpServer;
using Response = TestHttpServer::Response;

// One candidate loader on the application thread and what it told.
class Subject : public has_slots {
 public:
  Subject() { loader.set_max_size(256, 256); }
  // Stores the state as it is at the signal, since a later Load changes what the loader itself
  // would answer.
  void Finished(ImageLoaderBase* which) {
    std::lock_guard<std::mutex> lock(mutex_);
    states.push_back(which->state());
    changed_.notify_all();
  }
  // |count| is the total since the Subject was made, not since the last wait. Signals that came
  // before the call count too, so none can be missed between Load and the wait.
  bool WaitForFinished(size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    const bool ok =
        changed_.wait_for(lock, ovtest::kWaitDeadline, [&] { return states.size() >= count; });
    EXPECT_TRUE(ok) << "finished " << states.size() << " times, not " << count;
    return ok;
  }
  // Returns a copy made under the lock, which the caller can compare while further signals arrive.
  std::vector<int> Finishes() {
    std::lock_guard<std::mutex> lock(mutex_);
    return states;
  }

  ImageLoader loader;

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<int> states;
};

class ImageLoaderTest : public testing::Test {
 protected:
  ImageLoaderTest() {
    ovp::SetScreens({ovp::ScreenConfig{RECT{0, 0, 1920, 1080}, 32}});
    RunOnAppThread([&] {
      subject = std::make_unique<Subject>();
      subject->loader.finished.connect(subject.get(), &Subject::Finished);
    });
    server.Route("/ok.png", Response::Text(ovtest::SolidPng(40, 30, ovtest::Rgba{}), "image/png"));
    server.Route("/gone.png", Response::Status(404));
  }
  ~ImageLoaderTest() override {
    // The loader goes on its own thread, and the flush runs the tasks it leaves behind while the
    // server still exists.
    RunOnAppThreadAndFlush([&] { subject.reset(); });
    ovp::SetScreens({});
  }

  std::u16string Url(const std::string& path) { return Utf8ToWideString(server.Url(path)); }
  void Load(std::vector<std::u16string> candidates) {
    // |candidates| is captured by reference, which relies on RunOnAppThread returning only after
    // the lambda has run.
    RunOnAppThread([&] { subject->loader.Load(candidates, u"http://pages.example/"); });
  }

  TestHttpServer server;
  std::unique_ptr<Subject> subject;  // application thread
};

TEST_F(ImageLoaderTest, TriesCandidatesUntilOneLoads) {
  // The first candidate answers 404, the second loads, and the third must never be asked for.
  Load({Url("/gone.png"), Url("/ok.png"), Url("/never.png")});
  ASSERT_TRUE(subject->WaitForFinished(1));
  EXPECT_EQ(subject->Finishes(), std::vector<int>{ImageLoaderBase::kLoaded});
  RunOnAppThread([&] {
    const ImageLoader& loader = subject->loader;
    EXPECT_EQ(loader.state(), ImageLoaderBase::kLoaded);
    EXPECT_EQ(loader.progress(), 1.0f);
    EXPECT_EQ(subject->loader.GetProgress(), 1.0f);
    ASSERT_TRUE(loader.bitmap());
    EXPECT_EQ(loader.bitmap()->url(), Url("/ok.png"));
    EXPECT_EQ(loader.bitmap()->width(), 40);
    EXPECT_EQ(loader.bitmap()->flags(), Bitmap::kMipmapped);
  });
  EXPECT_EQ(server.RequestsFor("/gone.png").size(), 1u);
  EXPECT_EQ(server.RequestsFor("/ok.png").size(), 1u);
  EXPECT_TRUE(server.RequestsFor("/never.png").empty());
  // The page address given to Load is sent along as the referrer.
  EXPECT_EQ(server.RequestsFor("/ok.png")[0].Header("Referer"), "http://pages.example/");
}

TEST_F(ImageLoaderTest, ReportsFailureOnceWhenNoCandidateWorks) {
  // An empty list fails inside Load.
  RunOnAppThread([&] {
    subject->loader.Load({}, u"");
    // Read inside the same task, so the signal must have come during Load and not from a posted
    // task.
    EXPECT_EQ(subject->Finishes(), std::vector<int>{ImageLoaderBase::kFailed});
  });
  Load({Url("/gone.png"), Url("/gone2.png")});
  // The empty list already counted as one finish, so this load's failure is the second.
  ASSERT_TRUE(subject->WaitForFinished(2));
  // A candidate that failed before fails at once: the next one is asked for
  // within the same call, and a list of known failures ends inside Load.
  RunOnAppThread([&] {
    subject->loader.Load({Url("/gone.png"), Url("/gone2.png")}, u"");
    EXPECT_EQ(subject->loader.state(), ImageLoaderBase::kFailed);
    EXPECT_FALSE(subject->loader.bitmap());
  });
  // One failure for each of the three loads, not one for each candidate.
  EXPECT_EQ(subject->Finishes(),
            (std::vector<int>{ImageLoaderBase::kFailed, ImageLoaderBase::kFailed,
                              ImageLoaderBase::kFailed}));
  // Still a single request each: the third load knew about both failures and did not ask the
  // server again.
  EXPECT_EQ(server.RequestsFor("/gone.png").size(), 1u);
  EXPECT_EQ(server.RequestsFor("/gone2.png").size(), 1u);
}

TEST_F(ImageLoaderTest, LoadingAgainCancelsTheBitmapInFlight) {
  Response endless;
  // The response stays open until the client leaves, which keeps the first load in flight for as
  // long as the test needs.
  endless.stream_until_closed = true;
  server.Route("/endless.png", endless);
  Load({Url("/endless.png")});
  // Waits until the server has seen the request. Replacing the load earlier could cancel it before
  // it connected, and there would be no disconnect to count below.
  ASSERT_TRUE([&] {
    const auto until = std::chrono::steady_clock::now() + ovtest::kWaitDeadline;
    while (server.RequestsFor("/endless.png").empty()) {
      if (std::chrono::steady_clock::now() > until)
        return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }());
  RunOnAppThread([&] {
    EXPECT_EQ(subject->loader.state(), ImageLoaderBase::kLoading);
    BitmapPtr streaming = subject->loader.bitmap();
    ASSERT_TRUE(streaming);
    // The test's own reference has to go before Load, or it would keep the old bitmap and its
    // transfer alive.
    streaming.reset();
    subject->loader.Load({Url("/ok.png")}, u"");
    // The old bitmap's last reference goes in a posted task, not here: its
    // load is still on.
    EXPECT_EQ(BitmapLoader::Instance().GetCounts().active, 1u);
    // The new bitmap waits as pending while the old load is still the active one.
    EXPECT_EQ(BitmapLoader::Instance().GetCounts().pending, 1u);
  });
  ASSERT_TRUE(subject->WaitForFinished(1));
  // A single finish: the replaced load reports nothing.
  EXPECT_EQ(subject->Finishes(), std::vector<int>{ImageLoaderBase::kLoaded});
  const auto until = std::chrono::steady_clock::now() + ovtest::kWaitDeadline;
  // The server may notice the dropped connection only after the new picture has loaded, so this
  // polls up to the deadline and leaves the verdict to the check below.
  while (server.ClientDisconnects() == 0 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_EQ(server.ClientDisconnects(), 1) << "the cancelled transfer was aborted";
}

}  // namespace
}  // namespace lumetra
