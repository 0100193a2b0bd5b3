/*
 * Drives the process-wide bitmap loader against a local HTTP server and local image files, and
 * checks what it decodes, shares, parks, refuses and remembers. The fixture asks for bitmaps on
 * the application thread, keeps references to them there and hands raw pointers to the test
 * thread. A waiter connected to each bitmap's loaded signal counts ended loads, so a test
 * requests, waits for a running total, and then reads copied values. Gates in server handlers keep
 * loads unfinished while a test looks at the loader's counts. References have to be dropped on the
 * application thread, and posted deletions flushed, before a test can ask whether a bitmap is
 * gone.
 */
#include "src/core/render/bitmap_loader.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/win32/monitor.h"
#include "src/core/app/file_utils.h"
#include "src/core/app/preference_keys.h"
#include "src/core/app/shared_service_mgr.h"
#include "src/core/app/string_utils.h"
#include "src/core/app/url.h"
#include "src/core/render/bitmap.h"
#include "src/core/render/texture_limits.h"
#include "src/core/service/system_info.h"
#include "tests/support/app_thread.h"
#include "tests/support/fresh_profile.h"
#include "tests/support/image_files.h"
#include "tests/support/temp_home.h"
#include "tests/support/test_data.h"
#include "tests/support/test_http_server.h"
#include "tests/support/wait_deadline.h"

namespace lumetra {
namespace {

using ovtest::Rgba;
using ovtest::RunOnAppThread;
using ovtest::RunOnAppThreadAndFlush;
using ovtest::TestHttpServer;
using Response = TestHttpServer::Response;

std::u16string U(const std::string& text) {
  return Utf8ToWideString(text);
}

std::string ImagesFolder() {
  return std::string(OV_SOURCE_DIR) + "/tests/data/images";
}

// The prefix goes in front of a complete file URL, not a bare path, so the loader sees two nested
// schemes.
std::u16string ThumbnailUrl(const std::string& path) {
  return u"thumbnail:" + PathToFileUrl(U(path));
}

Response Image(std::string bytes, std::string type) {
  return Response::Text(std::move(bytes), std::move(type));
}

// Counts the ends of bitmaps' loads (on the application thread) for the
// test thread to wait on.
// Its connection to a bitmap also tells whether the bitmap still exists.
class LoadWaiter : public has_slots {
 public:
  // Runs on the application thread. A bitmap handed out twice is still connected the second time
  // and returns early, so its load counts once however often it is requested.
  void Watch(Bitmap* bitmap) {
    // A new bitmap can take the address of one that was deleted, which is no
    // longer connected.
    if (Alive(bitmap))
      return;
    // Overwrites the entry left by a deleted bitmap at the same address; the old signal pointer
    // must not be consulted for the new one.
    signals_[bitmap] = &bitmap->loaded;
    bitmap->loaded.connect(this, &LoadWaiter::Ended);
    // A bitmap that is already loaded or failed when handed out is counted here, since a test that
    // waited for its signal could wait in vain.
    if (bitmap->state() != Bitmap::kPending)
      Ended(bitmap);
  }
  // Application thread.
  bool Alive(Bitmap* bitmap) const {
    // The pointer serves only as a map key and is not dereferenced, so the address of a deleted
    // bitmap may be passed.
    auto it = signals_.find(bitmap);
    return it != signals_.end() && is_connected_to(it->second);
  }
  void Ended(Bitmap*) {
    // The count is written from the signal's thread and read by the test thread, hence the lock.
    std::lock_guard<std::mutex> lock(mutex_);
    ++ended_;
    changed_.notify_all();
  }
  // False, with the test failed, when |count| loads have not ended in time.
  bool WaitFor(int count) {
    // The count is a running total since the fixture was built, not since the last call: after
    // WaitFor(8), two more requests need WaitFor(10). Loads that ended before the call satisfy it
    // at once.
    std::unique_lock<std::mutex> lock(mutex_);
    const bool ok = changed_.wait_for(lock, ovtest::kWaitDeadline, [&] { return ended_ >= count; });
    EXPECT_TRUE(ok) << "only " << ended_ << " of " << count << " loads ended";
    return ok;
  }
  int ended() {
    std::lock_guard<std::mutex> lock(mutex_);
    return ended_;
  }

 private:
  std::map<Bitmap*, const signal_detail::SignalBase*> signals_;  // application thread
  std::mutex mutex_;
  std::condition_variable changed_;
  int ended_ = 0;
};

// Waits on the test thread until |condition| holds.
bool WaitUntil(const std::function<bool()>& condition, const char* what) {
  // Polls, because server and loader state has no signal to wait on. The condition runs on the
  // test thread and is tried at least once before the deadline is looked at.
  const auto until = std::chrono::steady_clock::now() + ovtest::kWaitDeadline;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > until) {
      ADD_FAILURE() << "timed out waiting until " << what;
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// Holds a handler's answer back until the test opens the gate.
class Gate {
 public:
  void Open() {
    std::lock_guard<std::mutex> lock(mutex_);
    // The gate never closes again, so handlers that arrive after this pass straight through.
    open_ = true;
    changed_.notify_all();
  }
  void Wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    // The wait is bounded and its result ignored: a handler whose gate stays shut answers anyway
    // once the deadline passes, instead of blocking the server for good.
    changed_.wait_for(lock, ovtest::kWaitDeadline, [&] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
};

class BitmapLoaderTest : public testing::Test {
 protected:
  // The sizes expected below depend on this screen. Its 16:9 shape turns a 256 x 256 maximum into
  // 256 x 144, because 256 * 1080 / 1920 = 144.
  BitmapLoaderTest() { ovp::SetScreens({ovp::ScreenConfig{RECT{0, 0, 1920, 1080}, 32}}); }
  ~BitmapLoaderTest() override {
    // The references go on the application thread, where they were taken, and the flush runs the
    // deletions this posts. The waiter is disconnected there too, before its destruction on the
    // test thread. The list is then empty, so its own destructor releases no bitmap on the wrong
    // thread.
    RunOnAppThreadAndFlush([&] {
      held_.clear();
      waiter.disconnect_all();
    });
    ovp::SetScreens({});
  }

  // A bitmap the test holds until it lets it go; on the application thread.
  Bitmap* Hold(const std::u16string& url,
               float max_width,
               float max_height,
               const std::u16string& referer = u"",
               const LocalReadScope& local = LocalReadScope()) {
    BitmapPtr bitmap = Bitmap::urlWithRefererAndSize(url, max_width, max_height, referer,
                                                     Bitmap::kMipmapped, local);
    // This reference keeps the returned raw pointer valid until Let or the end of the test. A
    // bitmap requested twice is stored twice.
    held_.push_back(bitmap);
    waiter.Watch(bitmap.get());
    return bitmap.get();
  }
  // The same from the test thread.
  Bitmap* Request(const std::u16string& url,
                  float max_width,
                  float max_height,
                  const std::u16string& referer = u"",
                  const LocalReadScope& local = LocalReadScope()) {
    Bitmap* raw = nullptr;
    // The pointer is written through a captured reference and returned right after, which relies
    // on RunOnAppThread coming back only once the call has run.
    RunOnAppThread([&] { raw = Hold(url, max_width, max_height, referer, local); });
    return raw;
  }
  // A local picture asked for with the scope of the test images' folder.
  Bitmap* RequestLocal(const std::u16string& url, float max_width, float max_height) {
    return Request(url, max_width, max_height, u"", ImagesScope());
  }
  static LocalReadScope ImagesScope() {
    return LocalReadScope::ForFolder(PathToFileUrl(U(ImagesFolder())));
  }
  // Takes a path on the test server and makes it a full URL. The string type picks the overload:
  // narrow strings are server paths, wide strings are complete addresses.
  Bitmap* Request(const std::string& path,
                  float max_width,
                  float max_height,
                  const std::u16string& referer = u"") {
    return Request(U(server.Url(path)), max_width, max_height, referer);
  }

  // Drops the test's references to |bitmap|.
  void Let(Bitmap* bitmap) {
    // Erases each entry that matches, so one call is enough for a bitmap that was requested
    // several times.
    RunOnAppThread(
        [&] { std::erase_if(held_, [&](const BitmapPtr& held) { return held.get() == bitmap; }); });
  }

  // Whether |bitmap| is still in memory, once the deletions posted so far
  // have run; asked without touching it.
  bool Alive(Bitmap* bitmap) {
    bool alive = false;
    // The empty call gives deletions posted by an earlier Let their turn. Without it a released
    // bitmap could still be connected and be reported as alive.
    RunOnAppThreadAndFlush([] {});
    RunOnAppThread([&] { alive = waiter.Alive(bitmap); });
    return alive;
  }

  template <typename T>
  T OnApp(const std::function<T()>& read) {
    // Starts from a default value that the application thread overwrites, so the result type must
    // be default constructible and assignable.
    T value{};
    RunOnAppThread([&] { value = read(); });
    return value;
  }

  BitmapLoader::Counts Counts() {
    return OnApp<BitmapLoader::Counts>([] { return BitmapLoader::Instance().GetCounts(); });
  }

  TestHttpServer server;
  LoadWaiter waiter;

 private:
  std::vector<BitmapPtr> held_;  // application thread only
};

// A copy of a bitmap's values that the test thread can compare without touching the bitmap itself.
struct Shape {
  int state;
  float width, height, native_width, native_height;
  int levels;
  bool has_level_1;
  bool stereo;
};

Shape ShapeOf(Bitmap* bitmap) {
  Shape s{};
  RunOnAppThread([&] {
    // Everything is read in one pass on the application thread, so state, sizes and levels belong
    // to the same moment of the load.
    s = Shape{bitmap->state(),
              bitmap->width(),
              bitmap->height(),
              bitmap->native_width(),
              bitmap->native_height(),
              bitmap->extra_level_count(),
              bitmap->GetLevelBuffer(1) != nullptr,
              bitmap->stereo()};
  });
  return s;
}

TEST_F(BitmapLoaderTest, LoadsEachFormatOverHttpIntoMipmappedBitmaps) {
  const auto gradient = [](int x, int y) {
    return Rgba{static_cast<uint8_t>(x), static_cast<uint8_t>(y), 90, 255};
  };
  // The width and height are those after fitting into 256 x 144. The 300 x 200 picture is bound by
  // its height: 144 / 200 = 0.72, giving 216 x 144. The others already fit and are not enlarged.
  struct Case {
    const char* path;
    std::string body;
    const char* type;
    float width, height;
  } cases[] = {
      {"/a.jpg", ovtest::EncodeJpeg(300, 200, gradient), "image/jpeg", 216, 144},
      {"/b.png", ovtest::EncodePng(120, 80, gradient), "image/png", 120, 80},
      {"/c.gif", ovtest::ReadTestData("images/gif_animated.gif"), "image/gif", 16, 16},
      {"/d.webp", ovtest::ReadTestData("images/webp_lossy.webp"), "image/webp", 30, 20},
      // Mislabelled: the content decides.
      {"/e.jpg", ovtest::EncodePng(64, 64, gradient), "image/jpeg", 64, 64},
  };
  // All routes are in place before the first request, so no load can reach the server ahead of its
  // answer.
  for (const Case& c : cases)
    server.Route(c.path, Image(c.body, c.type));
  std::vector<Bitmap*> bitmaps;
  for (const Case& c : cases)
    bitmaps.push_back(Request(c.path, 256, 256, u"http://pages.example/gallery.html"));
  ASSERT_TRUE(waiter.WaitFor(static_cast<int>(std::size(cases))));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.path);
    const Shape s = ShapeOf(bitmaps[i]);
    EXPECT_EQ(s.state, Bitmap::kLoaded);
    EXPECT_EQ(s.width, c.width);
    EXPECT_EQ(s.height, c.height);
    EXPECT_GT(s.native_width, 0);
    EXPECT_GE(s.levels, 1);
    EXPECT_TRUE(s.has_level_1) << "mip levels are made while decoding";
    const std::vector<TestHttpServer::Request> seen = server.RequestsFor(c.path);
    // Stops the test unless there is exactly one request, since the next line indexes it; it also
    // shows that one load makes one fetch.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].Header("Referer"), "http://pages.example/gallery.html");
  }
  // No referer, no header.
  server.Route("/f.png", Image(ovtest::SolidPng(4, 4, Rgba{}), "image/png"));
  Request("/f.png", 256, 256);
  ASSERT_TRUE(waiter.WaitFor(static_cast<int>(std::size(cases)) + 1));
  EXPECT_FALSE(server.RequestsFor("/f.png").at(0).HasHeader("Referer"));
}

// Counts a bitmap's progress signals.
class ProgressCounter : public has_slots {
 public:
  void Progressed(Bitmap*) { ++count; }
  int count = 0;  // application thread
};

TEST_F(BitmapLoaderTest, MarksStereoPairsAndReportsProgress) {
  // The same bytes are served from two paths without an extension, so the content type is all that
  // tells the pair from the plain picture.
  const std::string pair = ovtest::ReadTestData("images/stereo.jps");
  server.Route("/pair", Image(pair, "image/x-jps"));
  server.Route("/plain", Image(pair, "image/jpeg"));
  ProgressCounter progress;
  Bitmap* stereo = nullptr;
  RunOnAppThread([&] {
    stereo = Hold(U(server.Url("/pair")), 256, 256);
    // Before the dispatch that starts it runs.
    stereo->set_progress_reporting(true);
    stereo->progressed.connect(&progress, &ProgressCounter::Progressed);
  });
  Bitmap* plain = Request("/plain", 256, 256);
  // Both loads have to end first: the stereo mark and the content length are checked as final
  // values.
  ASSERT_TRUE(waiter.WaitFor(2));
  EXPECT_TRUE(ShapeOf(stereo).stereo);
  EXPECT_FALSE(ShapeOf(plain).stereo);
  RunOnAppThread([&] {
    EXPECT_GE(progress.count, 2) << "headers and data";
    EXPECT_EQ(stereo->content_length(), static_cast<int32_t>(pair.size()));
    // The counter is a local while the bitmap lives on in the fixture, so it is disconnected on
    // the application thread before it goes out of scope.
    progress.disconnect_all();
  });
}

TEST_F(BitmapLoaderTest, RunsAtMostSixLoadsInRequestOrder) {
  Gate gate;
  const std::string body = ovtest::SolidPng(8, 8, Rgba{1, 2, 3, 255});
  for (int i = 0; i < 10; ++i) {
    // Each handler blocks on the shared gate, which keeps its request in flight and its loader
    // slot taken until the test opens it.
    server.Route("/slow/" + std::to_string(i), TestHttpServer::Handler([&](const auto&) {
                   gate.Wait();
                   return Image(body, "image/png");
                 }));
  }
  // Ten requests made in one pass on the application thread.
  std::vector<Bitmap*> bitmaps(10);
  RunOnAppThread([&] {
    for (int i = 0; i < 10; ++i)
      bitmaps[static_cast<size_t>(i)] = Hold(U(server.Url("/slow/" + std::to_string(i))), 256, 256);
  });
  ASSERT_TRUE(WaitUntil([&] { return server.InFlight() == 6; }, "six requests arrive"));
  // With the gate shut nothing can finish, so the counts hold still: six active and four pending
  // make up the ten requests.
  const BitmapLoader::Counts waiting = Counts();
  EXPECT_EQ(waiting.active, 6u);
  EXPECT_EQ(waiting.pending, 4u);
  std::vector<std::string> first;
  for (const auto& r : server.Requests())
    first.push_back(r.path);
  // The six transfers run side by side and may arrive in any order. Sorting leaves the question of
  // which six were started, which must be the first six requested.
  std::sort(first.begin(), first.end());
  EXPECT_EQ(first, (std::vector<std::string>{"/slow/0", "/slow/1", "/slow/2", "/slow/3", "/slow/4",
                                             "/slow/5"}));
  gate.Open();
  ASSERT_TRUE(waiter.WaitFor(10));
  // The peak covers the whole run, including the moments after the gate opens when finished loads
  // hand their slots to the four that waited.
  EXPECT_LE(server.MaxInFlight(), 6);
  EXPECT_EQ(server.Requests().size(), 10u);
  for (Bitmap* bitmap : bitmaps)
    EXPECT_EQ(ShapeOf(bitmap).state, Bitmap::kLoaded);
  EXPECT_EQ(Counts().active, 0u);
}

TEST_F(BitmapLoaderTest, RemembersFailuresInsteadOfRetrying) {
  // Three ways to fail: an error status, a body that does not decode, and a connection closed
  // before any answer.
  server.Route("/gone.jpg", Response::Status(404));
  server.Route("/broken.png", Image("not a picture at all", "image/png"));
  server.Route("/dropped.jpg", [] {
    Response r;
    r.failure = TestHttpServer::Failure::kCloseBeforeResponse;
    return r;
  }());
  const char* paths[] = {"/gone.jpg", "/broken.png", "/dropped.jpg"};
  std::vector<Bitmap*> first;
  for (const char* path : paths)
    first.push_back(Request(path, 256, 256));
  // Not an address the loader can fetch, and no address at all.
  Bitmap* odd = Request(u"ftp://127.0.0.1/x.png", 256, 256);
  Bitmap* empty = Request(u"", 256, 256);
  // Three server failures, the unsupported scheme and the empty address make five. The empty one
  // counts even if it has failed before the waiter connects.
  ASSERT_TRUE(waiter.WaitFor(5));
  for (Bitmap* bitmap : first)
    EXPECT_EQ(ShapeOf(bitmap).state, Bitmap::kFailed);
  EXPECT_EQ(ShapeOf(odd).state, Bitmap::kFailed);
  EXPECT_EQ(ShapeOf(empty).state, Bitmap::kFailed);

  // Asked again, held or let go meanwhile: the same failed bitmap at once.
  Let(first[0]);
  for (size_t i = 0; i < std::size(paths); ++i) {
    SCOPED_TRACE(paths[i]);
    // Asks with a larger maximum than the first time: a failure stands for the address, whatever
    // size is wanted.
    Bitmap* again = Request(paths[i], 1024, 1024);
    EXPECT_EQ(again, first[i]);
    EXPECT_EQ(ShapeOf(again).state, Bitmap::kFailed);
    EXPECT_EQ(server.RequestsFor(paths[i]).size(), 1u);
  }
  // No address: failed at once every time, also after the last one went.
  Let(empty);
  Bitmap* emptyAgain = Request(u"", 256, 256);
  EXPECT_EQ(ShapeOf(emptyAgain).state, Bitmap::kFailed);
}

TEST_F(BitmapLoaderTest, NeverFetchesAFailedUrlAgain) {
  // More failures than any cache of the loader holds, each let go.
  constexpr int kFailures = 1100;
  std::vector<Bitmap*> failed;
  for (int i = 0; i < kFailures; ++i)
    failed.push_back(Request("/missing/" + std::to_string(i) + ".png", 256, 256));
  ASSERT_TRUE(waiter.WaitFor(kFailures));
  for (Bitmap* bitmap : failed)
    Let(bitmap);
  // Lets the deletions posted by the releases run, so the requests below meet the loader without
  // the released bitmaps that were due to go.
  RunOnAppThreadAndFlush([] {});
  // Takes the first, middle and last failure, 0, 550 and 1099. A bounded list that dropped its
  // oldest entries would lose the first one.
  for (int i : {0, kFailures / 2, kFailures - 1}) {
    SCOPED_TRACE(i);
    const std::string path = "/missing/" + std::to_string(i) + ".png";
    Bitmap* again = Request(path, 256, 256);
    // Read without waiting for a load: a bitmap that was being fetched again would still be
    // pending here.
    EXPECT_EQ(ShapeOf(again).state, Bitmap::kFailed) << "failed at once";
    EXPECT_EQ(server.RequestsFor(path).size(), 1u) << "and not fetched again";
  }
}

TEST_F(BitmapLoaderTest, ReleasingAnUnfinishedLoadAbortsItsTransfer) {
  Response endless;
  // The body has no end of its own, so the disconnect counted below comes from the client giving
  // up and not from a finished transfer.
  endless.stream_until_closed = true;
  endless.content_type = "image/png";
  server.Route("/endless.png", endless);
  Gate gate;
  for (int i = 0; i < 6; ++i) {
    server.Route("/held/" + std::to_string(i), TestHttpServer::Handler([&](const auto&) {
                   gate.Wait();
                   return Image(ovtest::SolidPng(4, 4, Rgba{}), "image/png");
                 }));
  }
  Bitmap* streaming = Request("/endless.png", 256, 256);
  for (int i = 0; i < 5; ++i)
    Request("/held/" + std::to_string(i), 256, 256);
  // The seventh waits for a free slot.
  Bitmap* waiting = Request("/held/5", 256, 256);
  // The endless transfer and five held ones fill the six slots, leaving one request for the queue.
  ASSERT_TRUE(WaitUntil([&] { return server.Requests().size() == 6; }, "six requests arrive"));
  EXPECT_EQ(Counts().pending, 1u);

  // Drops the last reference while data is still arriving, which must both end the transfer and
  // delete the bitmap.
  Let(streaming);
  ASSERT_TRUE(WaitUntil([&] { return server.ClientDisconnects() == 1; }, "the transfer ends"));
  EXPECT_FALSE(Alive(streaming));
  // Its slot went to the waiting load.
  ASSERT_TRUE(WaitUntil([&] { return server.RequestsFor("/held/5").size() == 1; },
                        "the waiting load starts"));
  gate.Open();
  // Five held loads and the one that waited make six; the released load is not among them.
  ASSERT_TRUE(waiter.WaitFor(6));
  EXPECT_EQ(ShapeOf(waiting).state, Bitmap::kLoaded);
}

TEST_F(BitmapLoaderTest, FindsWhatItDecodedAgain) {
  server.Route("/wide.png", Image(ovtest::ReadTestData("images/png_1500x1000.png"), "image/png"));
  server.Route("/small.png", Image(ovtest::SolidPng(100, 50, Rgba{}), "image/png"));
  // Pending, one bitmap stands for every size.
  Bitmap* thumb = Request("/wide.png", 256, 256);
  // Both requests return the same bitmap, which the waiter counts once, so the wait below is for
  // one load and not two.
  EXPECT_EQ(Request("/wide.png", 1024, 1024), thumb);
  ASSERT_TRUE(waiter.WaitFor(1));
  // Within 256 x 144, the box of the 1920 x 1080 screen in 256 x 256.
  const Shape s = ShapeOf(thumb);
  // The 1500 x 1000 picture is bound by the height of the box: 1500 * 144 / 1000 = 216.
  EXPECT_EQ(s.width, 216);
  EXPECT_EQ(s.height, 144);
  EXPECT_EQ(s.native_width, 1500);
  EXPECT_EQ(s.native_height, 1000);
  // The same maximum finds it again; a larger one makes a larger picture.
  EXPECT_EQ(Request("/wide.png", 256, 256), thumb);
  EXPECT_EQ(server.RequestsFor("/wide.png").size(), 1u);
  Bitmap* large = Request("/wide.png", 1024, 1024);
  EXPECT_NE(large, thumb);
  ASSERT_TRUE(waiter.WaitFor(2));
  // A maximum of 1024 gives a box of 1024 x 576 on this screen, and 1500 * 576 / 1000 = 864.
  EXPECT_EQ(ShapeOf(large).width, 864);
  EXPECT_EQ(server.RequestsFor("/wide.png").size(), 2u);
  // A picture smaller than both limits is the same for both.
  Bitmap* small = Request("/small.png", 256, 256);
  ASSERT_TRUE(waiter.WaitFor(3));
  // At 100 x 50 the picture was not scaled down for 256, so a larger maximum could not yield a
  // better one and no second fetch is made.
  EXPECT_EQ(Request("/small.png", 1024, 1024), small);
  EXPECT_EQ(server.RequestsFor("/small.png").size(), 1u);
}

TEST_F(BitmapLoaderTest, ParksReleasedBitmapsBySize) {
  // One more than the 96 bitmaps the small cache keeps, so releasing all of them pushes out
  // exactly one.
  constexpr int kSmall = 97;
  for (int i = 0; i < kSmall; ++i)
    server.Route("/p/" + std::to_string(i), Image(ovtest::SolidPng(8, 8, Rgba{}), "image/png"));
  std::vector<Bitmap*> bitmaps;
  for (int i = 0; i < kSmall; ++i)
    bitmaps.push_back(Request("/p/" + std::to_string(i), 256, 256));
  ASSERT_TRUE(waiter.WaitFor(kSmall));
  // The order of release is the order of parking, which makes the first bitmap the one to be
  // evicted.
  for (Bitmap* bitmap : bitmaps)
    Let(bitmap);
  RunOnAppThreadAndFlush([] {});
  const BitmapLoader::Counts parked = Counts();
  EXPECT_EQ(parked.parked[BitmapLoader::kSmallCache], 96u);
  // The longest parked went; the others come back without a fetch.
  EXPECT_FALSE(Alive(bitmaps[0]));
  Bitmap* revived = Request("/p/1", 256, 256);
  EXPECT_EQ(revived, bitmaps[1]);
  EXPECT_EQ(ShapeOf(revived).state, Bitmap::kLoaded);
  // A bitmap in use again leaves the cache, so 96 becomes 95.
  EXPECT_EQ(Counts().parked[BitmapLoader::kSmallCache], 95u);
  EXPECT_EQ(server.RequestsFor("/p/1").size(), 1u);
  Bitmap* refetched = Request("/p/0", 256, 256);
  // The revived bitmap is still connected from its first load and adds nothing to the total. Only
  // the new fetch does, making 98.
  ASSERT_TRUE(waiter.WaitFor(kSmall + 1));
  EXPECT_EQ(ShapeOf(refetched).state, Bitmap::kLoaded);
  EXPECT_EQ(server.RequestsFor("/p/0").size(), 2u);

  // A larger bitmap goes to the medium cache; one made from pixels is
  // deleted, since nothing could find it again.
  server.Route("/m.png", Image(ovtest::SolidPng(100, 100, Rgba{}), "image/png"));
  Bitmap* medium = Request("/m.png", 256, 256);
  ASSERT_TRUE(waiter.WaitFor(kSmall + 2));
  // Compared as a difference, because the loader is shared by the whole process and may already
  // have medium bitmaps parked.
  const size_t before = Counts().parked[BitmapLoader::kMediumCache];
  Let(medium);
  EXPECT_EQ(Counts().parked[BitmapLoader::kMediumCache], before + 1);
  // Starts as true so that the check below fails if the code that sets it does not run.
  bool pixels_parked = true;
  RunOnAppThreadAndFlush([&] {
    const BitmapLoader::Counts counts = BitmapLoader::Instance().GetCounts();
    // The result is not kept, so the new bitmap is released at the end of this statement, between
    // the two counts.
    Bitmap::CreateFilled(40, 40, 1, 1, 1, 1);
    pixels_parked = BitmapLoader::Instance().GetCounts().parked[BitmapLoader::kMediumCache] !=
                    counts.parked[BitmapLoader::kMediumCache];
  });
  EXPECT_FALSE(pixels_parked);
}

TEST_F(BitmapLoaderTest, DecodesTheLocalFilesItsScopeAllowsWithoutHttp) {
  // Colours are packed as alpha, red, green, blue. The same two corners are expected for all eight
  // orientations, which holds only if each file is turned upright while decoding.
  const uint32_t top_left = 0xFFDC1E1Eu, bottom_right = 0xFFF0E628u;
  std::vector<Bitmap*> bitmaps;
  for (int k = 1; k <= 8; ++k)
    bitmaps.push_back(RequestLocal(
        ThumbnailUrl(ImagesFolder() + "/orientation_" + std::to_string(k) + ".jpg"), 128, 128));
  ASSERT_TRUE(waiter.WaitFor(8));
  for (int k = 1; k <= 8; ++k) {
    SCOPED_TRACE(testing::Message() << "orientation " << k);
    Bitmap* bitmap = bitmaps[static_cast<size_t>(k - 1)];
    const Shape s = ShapeOf(bitmap);
    ASSERT_EQ(s.state, Bitmap::kLoaded);
    // Local thumbnails are 256 wide at most whatever the maximum; this one
    // is smaller, so it keeps its size.
    EXPECT_EQ(s.width, 64);
    EXPECT_EQ(s.height, 32);
    EXPECT_EQ(s.native_width, 64);
    uint32_t tl = 0, br = 0;
    RunOnAppThread([&] {
      // Samples a quarter and three quarters of the way across the 64 x 32 picture, (16, 8) and
      // (48, 24), well away from its edges.
      tl = bitmap->GetBuffer()->Row(8)[16];
      br = bitmap->GetBuffer()->Row(24)[48];
    });
    // JPEG is lossy, so each channel, alpha included, may differ by up to 24: an expected red of
    // 220 accepts 196 to 244.
    auto near = [](uint32_t a, uint32_t b) {
      for (int shift = 0; shift < 32; shift += 8)
        if (std::abs(static_cast<int>((a >> shift) & 0xFF) -
                     static_cast<int>((b >> shift) & 0xFF)) > 24)
          return false;
      return true;
    };
    EXPECT_TRUE(near(tl, top_left)) << std::hex << tl;
    EXPECT_TRUE(near(br, bottom_right)) << std::hex << br;
  }
  // A file URL decodes within its limit; a stereo pair is marked.
  Bitmap* file = RequestLocal(PathToFileUrl(U(ImagesFolder() + "/png_1500x1000.png")), 256, 256);
  Bitmap* stereo = RequestLocal(PathToFileUrl(U(ImagesFolder() + "/stereo.jps")), 256, 256);
  ASSERT_TRUE(waiter.WaitFor(10));
  EXPECT_EQ(ShapeOf(file).width, 216);
  EXPECT_EQ(ShapeOf(file).native_width, 1500);
  EXPECT_TRUE(ShapeOf(stereo).stereo);
  // Ten local pictures were decoded by now and none of them reached the server.
  EXPECT_TRUE(server.Requests().empty());

  // Outside the scope nothing is read: the load fails.
  ovtest::TempDir elsewhere;
  const std::string outside = (elsewhere.path() / "elsewhere.png").string();
  ASSERT_TRUE(ovtest::WriteBytes(outside, ovtest::SolidPng(8, 8, Rgba{})));
  Bitmap* refused = RequestLocal(ThumbnailUrl(outside), 256, 256);
  Bitmap* refused_file = RequestLocal(PathToFileUrl(U(outside)), 256, 256);
  // Nor through ".." out of the scope's folder.
  std::string up;
  // Adds one step up for each folder of the path, so "/a/b" gives "/../..", which leads back to
  // the root. The absolute outside path appended to it then names the same file as before, though
  // the text still begins with the scope's folder.
  for (const auto& part : std::filesystem::path(ImagesFolder()).relative_path())
    up += part.empty() ? "" : "/..";
  Bitmap* climbing =
      RequestLocal(u"thumbnail:" + PathToFileUrl(U(ImagesFolder() + up + outside)), 256, 256);
  // Refused loads end like others and are counted: ten from above plus these three.
  ASSERT_TRUE(waiter.WaitFor(13));
  EXPECT_EQ(ShapeOf(refused).state, Bitmap::kFailed);
  EXPECT_EQ(ShapeOf(refused_file).state, Bitmap::kFailed);
  EXPECT_EQ(ShapeOf(climbing).state, Bitmap::kFailed);
}

TEST_F(BitmapLoaderTest, DecodesLocalFilesOfTheInstalledCodecs) {
  ovtest::TempDir folder;
  auto red = [](int, int) { return Rgba{220, 30, 30, 255}; };
  const std::string preview = ovtest::EncodeJpeg(320, 213, red);
  // Thumbnails are bound by a width of 256 here, not by the screen's 144 high box: 400 * 256 / 600
  // rounds to 171. The DNG's 170 comes from its 320 x 213 preview (170.4); its own 384 x 256 would
  // round to 171.
  const struct {
    const char* name;
    std::string bytes;
    float width, height;
  } files[] = {
      {"a.bmp", ovtest::EncodeBmp(600, 400, red), 256, 171},
      {"b.tif", ovtest::EncodeTiff(600, 400, red), 256, 171},
      {"c.dng", ovtest::EncodeDng(384, 256, preview, 320, 213), 256, 170},
  };
  const LocalReadScope scope = LocalReadScope::ForFolder(PathToFileUrl(U(folder.path().string())));
  std::vector<Bitmap*> thumbnails, whole;
  for (const auto& f : files) {
    const std::string path = (folder.path() / f.name).string();
    ASSERT_TRUE(ovtest::WriteBytes(path, f.bytes));
    thumbnails.push_back(Request(ThumbnailUrl(path), 256, 256, u"", scope));
    // A file URL of a name that is not a common image type is hinted as raw.
    whole.push_back(Request(PathToFileUrl(U(path)), 1024, 1024, u"", scope));
  }
  // Each of the three files is requested twice, as a thumbnail and as a whole file.
  ASSERT_TRUE(waiter.WaitFor(6));
  for (size_t i = 0; i < std::size(files); ++i) {
    SCOPED_TRACE(files[i].name);
    const Shape t = ShapeOf(thumbnails[i]);
    ASSERT_EQ(t.state, Bitmap::kLoaded);
    EXPECT_EQ(t.width, files[i].width);
    EXPECT_EQ(t.height, files[i].height);
    EXPECT_EQ(ShapeOf(whole[i]).state, Bitmap::kLoaded);
  }
  EXPECT_TRUE(server.Requests().empty());
}

TEST_F(BitmapLoaderTest, SharesNoLocalPictureAcrossScopes) {
  // A request from outside (no scope) for a picture an allowed requester
  // already loaded gets no pixels of it, and is not kept.
  const std::u16string url = ThumbnailUrl(ImagesFolder() + "/jpeg_gray.jpg");
  Bitmap* allowed = RequestLocal(url, 256, 256);
  ASSERT_TRUE(waiter.WaitFor(1));
  ASSERT_EQ(ShapeOf(allowed).state, Bitmap::kLoaded);
  // No scope is passed, so the default one applies, which does not allow this file even though its
  // pixels are already in memory.
  Bitmap* outside = Request(url, 256, 256);
  ASSERT_TRUE(waiter.WaitFor(2));
  EXPECT_NE(outside, allowed);
  EXPECT_EQ(ShapeOf(outside).state, Bitmap::kFailed);
  EXPECT_EQ(server.Requests().size(), 0u);
  Let(outside);
  // Unlike a failed web address, a refusal is deleted once released, so it cannot answer a later
  // request that is allowed.
  EXPECT_FALSE(Alive(outside));

  // The other way round: a refusal first does not stand for the picture as
  // failed when the allowed requester comes.
  const std::u16string other = ThumbnailUrl(ImagesFolder() + "/png_interlaced.png");
  Bitmap* first = Request(other, 256, 256);
  ASSERT_TRUE(waiter.WaitFor(3));
  EXPECT_EQ(ShapeOf(first).state, Bitmap::kFailed);
  // The refused bitmap is still held at this point, so the loader has to tell the two requests
  // apart by more than the address.
  Bitmap* later = RequestLocal(other, 256, 256);
  ASSERT_TRUE(waiter.WaitFor(4));
  EXPECT_NE(later, first);
  EXPECT_EQ(ShapeOf(later).state, Bitmap::kLoaded);
  // The loaded one is found again by the next allowed requester.
  EXPECT_EQ(RequestLocal(other, 256, 256), later);
}



TEST_F(BitmapLoaderTest, CountsLocalThumbnailsAmongTheSixLoads) {
  Gate gate;
  for (int i = 0; i < 6; ++i) {
    server.Route("/busy/" + std::to_string(i), TestHttpServer::Handler([&](const auto&) {
                   gate.Wait();
                   return Image(ovtest::SolidPng(4, 4, Rgba{}), "image/png");
                 }));
    // The six server loads are requested before the local one, so they take the slots and the
    // local picture has to queue.
    Request("/busy/" + std::to_string(i), 256, 256);
  }
  Bitmap* local = RequestLocal(ThumbnailUrl(ImagesFolder() + "/png_alpha.png"), 256, 256);
  ASSERT_TRUE(WaitUntil([&] { return server.InFlight() == 6; }, "six requests arrive"));
  // It needs no network, yet it stays pending: the limit covers decoding from disk as well as
  // transfers.
  EXPECT_EQ(ShapeOf(local).state, Bitmap::kPending);
  EXPECT_EQ(Counts().pending, 1u);
  gate.Open();
  ASSERT_TRUE(waiter.WaitFor(7));
  EXPECT_EQ(ShapeOf(local).state, Bitmap::kLoaded);
}

TEST_F(BitmapLoaderTest, ReadsResourceImagesOnce) {
  // Static, because the resolver below captures nothing and outlives the call that installs it.
  // The value is assigned separately so that it is set on each run of the test.
  static std::u16string folder;
  folder = U(ImagesFolder());
  RunOnAppThread([] {
    SetResourcePathResolver([](const std::u16string& name) { return JoinPath(folder, name); });
  });
  BitmapPtr first, again, missing, missing_again, climbing;
  RunOnAppThread([&] {
    first = Bitmap::GetResourceBitmap(u"png_alpha.png");
    again = Bitmap::GetResourceBitmap(u"png_alpha.png");
    missing = Bitmap::GetResourceBitmap(u"no_such_image.png");
    missing_again = Bitmap::GetResourceBitmap(u"no_such_image.png");
    // Joined to the folder, this name leads back to the very picture loaded above, so the null
    // result comes from the climbing name and not from an absent file.
    climbing = Bitmap::GetResourceBitmap(u"../images/png_alpha.png");
  });
  ASSERT_TRUE(first);
  EXPECT_EQ(first, again);
  EXPECT_FALSE(missing);
  EXPECT_FALSE(missing_again);
  EXPECT_FALSE(climbing);
  RunOnAppThreadAndFlush([&] {
    EXPECT_EQ(first->state(), Bitmap::kLoaded);
    EXPECT_EQ(first->width(), 20);
    EXPECT_EQ(first->flags(), 0);
    // Both references are dropped on the application thread, before the locals go out of scope on
    // the test thread. The resolver is cleared so that later tests do not inherit this folder.
    first.reset();
    again.reset();
    SetResourcePathResolver(nullptr);
  });
}

TEST_F(BitmapLoaderTest, AResourceAskedForBeforeTheFolderIsKnownIsLookedForAgain) {
  static std::u16string folder;
  folder = U(ImagesFolder());
  BitmapPtr early, later;
  RunOnAppThread([&] {
    SetResourcePathResolver(nullptr);
    // No other test here asks for this name, so neither a cached picture nor an earlier miss can
    // decide the outcome.
    early = Bitmap::GetResourceBitmap(u"meta_plain.png");
    SetResourcePathResolver([](const std::u16string& name) { return JoinPath(folder, name); });
    later = Bitmap::GetResourceBitmap(u"meta_plain.png");
  });
  EXPECT_FALSE(early);
  EXPECT_TRUE(later) << "the miss before the folder was known is not kept";
  RunOnAppThreadAndFlush([&] {
    later.reset();
    SetResourcePathResolver(nullptr);
  });
}

class ThumbnailSizeTest : public testing::Test {
 protected:
  ThumbnailSizeTest() {
    // The preference is written through the local configuration, so the settings are opened before
    // a test body runs.
    RunOnAppThread([&] { profile.OpenSettings(); });
  }
  ~ThumbnailSizeTest() override { ovp::SetScreens({}); }
  ovtest::FreshProfile profile;
};

TEST_F(ThumbnailSizeTest, FollowsThePreferenceOrTheScreen) {
  constexpr uint64_t k2Gb = uint64_t{2} << 30;
  // Only a plain number above 1 is taken as the edge: "2" gives 2, while "1", "abc" and "300px"
  // fall back to the automatic choice. That is 256, or 128 on the 1280 x 768 screen or with little
  // memory. The limits are tested from both sides, 1048575 against 1048576 KB of memory and 65535
  // against 65536 KB of graphics memory. Unknown amounts do not reduce the edge, and an explicit
  // 300 holds even with 1024 KB of graphics memory.
  struct Case {
    const char16_t* preference;
    int screen_width, screen_height;
    float edge;
    // Memory and graphics memory; 0: not known.
    uint64_t memory_bytes = k2Gb;
    int32_t graphics_kb = 262144;
  } cases[] = {
      {u"300", 1920, 1080, 300},  {u"1", 1920, 1080, 256},     {u"abc", 1920, 1080, 256},
      {u"auto", 1920, 1080, 256}, {u"300px", 1920, 1080, 256}, {u"auto", 1280, 768, 128},
      {u"2", 1280, 768, 2},
      // Machines short of memory, or of graphics memory, get the small edge.
      {u"auto", 1920, 1080, 128, uint64_t{1048575} * 1024},
      {u"auto", 1920, 1080, 256, uint64_t{1048576} * 1024},
      {u"auto", 1920, 1080, 128, k2Gb, 65535},
      {u"auto", 1920, 1080, 256, k2Gb, 65536},
      {u"auto", 1920, 1080, 256, 0, 0},
      {u"300", 1920, 1080, 300, k2Gb, 1024},
  };
  // A copy, not a reference: the loop changes the shared instance, and the original values are put
  // back from here.
  const SystemInfo saved = SystemInfo::Instance();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << WideToUtf8String(c.preference) << " on " << c.screen_width
                                    << "x" << c.screen_height << ", " << c.memory_bytes
                                    << " bytes, " << c.graphics_kb << " KB of graphics memory");
    ovp::SetScreens({ovp::ScreenConfig{RECT{0, 0, c.screen_width, c.screen_height}, 32}});
    // The system values, the preference and the query share one pass, so nothing else on the
    // application thread runs between setting and reading them.
    RunOnAppThread([&] {
      SystemInfo::Instance().arch.physicalMemory = c.memory_bytes;
      SystemInfo::Instance().renderer_info.set_graphics_memory_kb(c.graphics_kb);
      SharedServiceMgr::Instance().localConfig->Set(kPrefGfxMaxThumbnailSize, c.preference,
                                                    PropertyGroup::kChangeUser);
      EXPECT_EQ(Bitmap::GetMaxThumbnailSize(), (BitmapSize{c.edge, c.edge}));
    });
  }
  // Other tests in the process use the same instance, so the two members changed above are
  // restored.
  RunOnAppThread([&] {
    SystemInfo::Instance().arch = saved.arch;
    SystemInfo::Instance().renderer_info = saved.renderer_info;
  });
  // The screen limit stops at the largest texture.
  ovp::SetScreens({ovp::ScreenConfig{RECT{0, 0, 3840, 2160}, 32}});
  // Each side is capped by itself, 3840 and 2160 both to 2048, so the limit does not keep the
  // screen's proportions.
  EXPECT_EQ(Bitmap::GetScreenSizeLimit(), (BitmapSize{2048, 2048}));
}

}  // namespace
}  // namespace lumetra
