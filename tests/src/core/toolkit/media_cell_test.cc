/*
 * Checks the cells that show pictures, Flash movies and HTML pages: how they load, what size they
 * report, what they draw and which input they take. Picture tests fetch from a test server; their
 * cells live on the application thread while the test thread polls until loading has ended. The
 * Flash tests use a cell that records events instead of passing them to a movie. Pictures are
 * shared by address, so the tests add their own name to each address to stay apart.
 */
#include "src/core/toolkit/media_cell.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "platform/win32/monitor.h"
#include "src/core/app/utf.h"
#include "src/core/render/input_event.h"
#include "tests/support/app_thread.h"
#include "tests/support/image_files.h"
#include "tests/support/recording_window.h"
#include "tests/support/test_http_server.h"
#include "tests/support/wait_deadline.h"

namespace lumetra {
namespace {

using ovtest::RunOnAppThreadAndFlush;
using ovtest::TestHttpServer;
using Response = TestHttpServer::Response;

class Counter : public MediaCell::Listener {
 public:
  void mediaCellLoaded(MediaCell* /*cell*/) override { ++loaded; }
  void mediaCellProgress(MediaCell* /*cell*/) override { ++progress; }
  // Goes up when loading ends, for a failed picture as well as for a good one, so a test has to
  // read the load state too.
  int loaded = 0;
  int progress = 0;
};

class ImageCellTest : public testing::Test {
 protected:
  ImageCellTest() {
    ovp::SetScreens({ovp::ScreenConfig{RECT{0, 0, 1920, 1080}, 32}});
    server.Route("/ok.png", Response::Text(ovtest::SolidPng(40, 30, {10, 20, 30, 255}), "image/png"));
    server.Route("/gone.png", Response::Status(404, "nothing here"));
  }
  ~ImageCellTest() override {
    // The cells belong to the application thread, so they are destroyed there, before the screens
    // are reset and while the server member still exists.
    RunOnAppThreadAndFlush([&] { cells.clear(); });
    ovp::SetScreens({});
  }
  std::u16string Url(const std::string& path) {
    // The test's name goes into the query. A picture loaded by another test therefore has a
    // different address, while two cells in one test can still share theirs.
    const std::string test = testing::UnitTest::GetInstance()->current_test_info()->name();
    return Utf8ToWideString(server.Url(path + "?" + test));
  }
  // Makes a cell for |url| with |counter| listening, then waits until it
  // is no longer loading.
  ImageUrlMediaCell* MakeAndWait(const std::u16string& url, Counter& counter) {
    ImageUrlMediaCell* cell = nullptr;
    RunOnAppThreadAndFlush([&] {
      cells.push_back(std::make_shared<ImageUrlMediaCell>(url, u"", 512, 512));
      cell = static_cast<ImageUrlMediaCell*>(cells.back().get());
      // Set in the same task that makes the cell, so a result delivered on this thread cannot
      // arrive before there is a listener.
      cell->listener = &counter;
    });
    // A steady clock keeps the time limit right even if the system time is changed during the
    // wait.
    const auto until = std::chrono::steady_clock::now() + ovtest::kWaitDeadline;
    int32_t state = MediaCell::kLoading;
    while (std::chrono::steady_clock::now() < until) {
      // The state is read on the cell's own thread. The short sleep further down is on the test
      // thread, which leaves the application thread free to take in the result.
      RunOnAppThreadAndFlush([&] { state = cell->GetLoadState(); });
      if (state != MediaCell::kLoading)
        break;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // EXPECT rather than ASSERT, because a fatal check cannot be used in a function that returns a
    // value.
    EXPECT_NE(state, MediaCell::kLoading);
    return cell;
  }

  TestHttpServer server;
  std::vector<MediaCellPtr> cells;  // application thread
};

TEST_F(ImageCellTest, LoadsItsPictureAndDrawsItOverItsBounds) {
  Counter counter;
  ImageUrlMediaCell* cell = MakeAndWait(Url("/ok.png"), counter);
  RunOnAppThreadAndFlush([&] {
    EXPECT_EQ(counter.loaded, 1);
    EXPECT_EQ(cell->GetLoadState(), MediaCell::kLoaded);
    EXPECT_EQ(cell->GetMediaType(), MediaCell::kMediaImage);
    EXPECT_EQ(cell->GetUrl(), Url("/ok.png"));
    EXPECT_TRUE(cell->TracksLoadProgress());
    EXPECT_FALSE(cell->IsInteractive());
    float w = 0, h = 0;
    cell->GetNativeSize(&w, &h);
    EXPECT_EQ(w, 40);
    EXPECT_EQ(h, 30);
    EXPECT_EQ(cell->GetBytesTotal(), cell->bitmap->content_length());
    ovtest::RecordingWindow window;
    // Twice the picture's 40 by 30 and away from the origin, so the quad must follow the bounds
    // and not the native size.
    cell->SetBounds(LmRect{5, 6, 80, 60});
    cell->draw(&window);
    int images = 0;
    for (const ovtest::RecordingWindow::Call& call : window.calls) {
      if (call.op != ovtest::RecordingWindow::Op::kDrawImage)
        continue;
      ++images;
      EXPECT_EQ(call.quad, Quad::FromRect(5, 6, 80, 60));
      EXPECT_EQ(call.image, cell->bitmap.get());
    }
    EXPECT_EQ(images, 1);
  });
  // A second cell for the loaded picture is loaded at once and says nothing.
  Counter second;
  RunOnAppThreadAndFlush([&] {
    cells.push_back(std::make_shared<ImageUrlMediaCell>(Url("/ok.png"), u"", 512, 512));
    cells.back()->listener = &second;
    EXPECT_EQ(cells.back()->GetLoadState(), MediaCell::kLoaded);
  });
  // A second trip to the application thread gives a report queued by the new cell the chance to
  // arrive before it is counted.
  RunOnAppThreadAndFlush([&] { EXPECT_EQ(second.loaded, 0); });
}

TEST_F(ImageCellTest, AFailedPictureReportsNoBytesAndIsNeverTriedAgain) {
  Counter counter;
  ImageUrlMediaCell* cell = MakeAndWait(Url("/gone.png"), counter);
  RunOnAppThreadAndFlush([&] {
    EXPECT_EQ(counter.loaded, 1);
    EXPECT_EQ(cell->GetLoadState(), MediaCell::kFailed);
    // The request is let go after the failure, so the loaded byte count has to fall back to the
    // picture's content length.
    EXPECT_EQ(cell->bitmap->request(), nullptr);
    EXPECT_EQ(cell->GetBytesLoaded(), cell->bitmap->content_length()) << "no request left";
    EXPECT_EQ(cell->GetBytesTotal(), cell->bitmap->content_length());
    // Starts at 1 so that the zeros below must have been written by the call.
    float w = 1, h = 1;
    cell->GetNativeSize(&w, &h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
  });
  EXPECT_EQ(server.RequestsFor("/gone.png").size(), 1u);
}

TEST(NinePartImageUrlMediaCell, GridInsetsComeTopRightBottomLeft) {
  ovp::SetScreens({ovp::ScreenConfig{RECT{0, 0, 1920, 1080}, 32}});
  RunOnAppThreadAndFlush([] {
    // An empty address fails at once: no request, no signal.
    NinePartImageUrlMediaCell cell(u"", u"", 64, 64);
    EXPECT_EQ(cell.GetLoadState(), MediaCell::kFailed);
    // Four different values, so a swap of two sides cannot go unnoticed. The first goes to the
    // top, and the last, 40, to the left.
    cell.SetGridInsets(10, 20, 30, 40);
    EXPECT_EQ(cell.image.left, 40);
    EXPECT_EQ(cell.image.top, 10);
    EXPECT_EQ(cell.image.right, 20);
    EXPECT_EQ(cell.image.bottom, 30);
    ovtest::RecordingWindow window;
    cell.draw(&window);
    EXPECT_TRUE(window.calls.empty()) << "nothing to cut before the picture loads";
  });
  // An empty round lets work that the cell left queued finish before the screens are reset.
  RunOnAppThreadAndFlush([] {});
  ovp::SetScreens({});
}

// A movie cell that records what it would send to the movie.
class RecordingMovie : public FlashMediaCell {
 public:
  RecordingMovie() : FlashMediaCell(u"http://media.example/clip.swf", 0, 0, false, true) {}
  // Keeps a copy of the event, so the tests can count what the movie would have heard without a
  // player.
  void SendEvent(const InputEvent& event) override { sent.push_back(event); }
  std::vector<InputEvent> sent;
};

TEST(FlashMediaCell, NoMovieIsAvailableHere) {
  // No Flash control is installed: the host makes no cell.
  RunOnAppThreadAndFlush([] {
    EXPECT_EQ(
        FlashMediaCell::Create(u"http://media.example/clip.swf", nullptr, 320, 240, false, true),
        nullptr);
    EXPECT_EQ(FlashMediaCell::Create(u"", nullptr, 320, 240, false, true), nullptr);
  });
}

TEST(FlashMediaCell, OnlyPaintedPixelsOfTheMovieTakeThePointer) {
  RunOnAppThreadAndFlush([] {
    RecordingMovie movie;
    float w = 0, h = 0;
    movie.GetNativeSize(&w, &h);
    EXPECT_EQ(w, 550) << "0 x 0 becomes the default movie size";
    EXPECT_EQ(h, 400);
    // Half of 550 by 400 each way, so one step in local units is about two pixels of the movie.
    movie.SetBounds(LmRect{0, 0, 275, 200});
    EXPECT_FALSE(movie.containsPoint(100, 50)) << "a transparent frame lets the pointer through";
    // Local (100, 50) is movie pixel (200, 100): 199.64 and 99.75 rounded.
    movie.frame->GetBuffer()->Row(100)[200] = 0xFF102030u;
    EXPECT_TRUE(movie.containsPoint(100, 50));
    // Local 101 maps to 101 * 549 / 275 = 201.6, which rounds to pixel 202, and that one is still
    // transparent.
    EXPECT_FALSE(movie.containsPoint(101, 50));
    EXPECT_FALSE(movie.containsPoint(300, 50)) << "outside the bounds";
  });
  RunOnAppThreadAndFlush([] {});
}

TEST(FlashMediaCell, PassesInputToTheMovieButLeavesTheWallItsKeys) {
  RunOnAppThreadAndFlush([] {
    RecordingMovie movie;
    InputEvent right;
    right.button = 1;
    EXPECT_TRUE(movie.mouseDown(right)) << "taken";
    EXPECT_TRUE(movie.sent.empty()) << "the right button stays with the program";
    InputEvent left;
    // The button is left at its default, which counts as the left one and is passed on to the
    // movie.
    EXPECT_TRUE(movie.mouseDown(left));
    EXPECT_EQ(movie.sent.size(), 1u);
    struct Case {
      uint16_t key;
      bool taken;
    };
    // The return value says whether the key is used up. Arrows, Tab and Escape answer false, so
    // the wall can still act on them although the movie has heard them.
    const Case kCases[] = {{kKeyLeftArrow, false}, {kKeyTab, false}, {kKeyEscape, false},
                           {'a', true}, {kKeyEnter, true}};
    for (const Case& c : kCases) {
      SCOPED_TRACE(c.key);
      InputEvent key;
      key.type = kEventKey;
      key.key = c.key;
      const size_t before = movie.sent.size();
      EXPECT_EQ(movie.keyDown(key), c.taken);
      EXPECT_EQ(movie.sent.size(), before + 1) << "the movie hears it either way";
    }
    EXPECT_FALSE(movie.scrollWheel(InputEvent()));
  });
  RunOnAppThreadAndFlush([] {});
}

TEST(HTMLMediaCell, IsLoadedAtOnceAtThePageSize) {
  std::shared_ptr<HTMLMediaCell> page = HTMLMediaCell::Create(u"http://pages.example/card.html");
  ASSERT_TRUE(page);
  // There is no wait before this check: the page counts as loaded as soon as Create returns.
  EXPECT_EQ(page->GetLoadState(), MediaCell::kLoaded);
  EXPECT_EQ(page->GetMediaType(), MediaCell::kMediaHtml);
  EXPECT_TRUE(page->IsInteractive());
  float w = 0, h = 0;
  page->GetNativeSize(&w, &h);
  EXPECT_EQ(w, 1024);
  EXPECT_EQ(h, 768);
  EXPECT_TRUE(page->mouseDown(InputEvent()));
  // With the flag off the same press is no longer taken.
  page->interactive = false;
  EXPECT_FALSE(page->mouseDown(InputEvent()));
}

}  // namespace
}  // namespace lumetra
