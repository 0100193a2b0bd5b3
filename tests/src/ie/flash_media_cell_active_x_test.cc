/*
 * Runs the media cell that hosts a Flash control against a fake control, which writes what it is
 * told into a log shared with the test. FlashCellTest makes cells directly and compares that log
 * and the cell's bitmap with what is expected. FlashLayoutTest reaches the same kind of cell
 * through an item's style sheet, fetched from a local server. Cells are made, used and given up on
 * the application thread, and each TearDown drops them before it checks that no control is left
 * alive.
 */
#include "src/ie/flash_media_cell_active_x.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/com/com_object.h"
#include "platform/win32/monitor.h"
#include "platform/win32/user.h"
#include "src/core/app/settings_override.h"
#include "src/core/app/trust.h"
#include "src/core/app/utf.h"
#include "src/core/feeds/content_feed.h"
#include "src/core/feeds/content_item.h"
#include "src/core/layout/ov_layout_layer.h"
#include "src/core/layout/ov_layout_media_cell.h"
#include "src/core/render/texture_limits.h"
#include "src/core/render/window.h"
#include "src/core/views/ui_controller.h"
#include "src/ie/flash_com_object.h"
#include "tests/src/ie/fake_flash_control.h"
#include "tests/support/app_thread.h"
#include "tests/support/fresh_profile.h"
#include "tests/support/golden_png.h"
#include "tests/support/image_files.h"
#include "tests/support/layout_settle.h"
#include "tests/support/manual_clock.h"
#include "tests/support/recording_window.h"
#include "tests/support/test_http_server.h"
#include "tests/support/wait_deadline.h"

namespace lumetra {
namespace {

using ovtest::FakeFlashLog;
using ovtest::RunOnAppThread;
using ovtest::RunOnAppThreadAndFlush;

constexpr char16_t kMovie[] = u"http://media.test/clip.swf";
// The style in kMovieSheet, the logged "64x48" and the pixel positions below spell out or rely on
// the same size, so they change together.
constexpr int kWidth = 64;
constexpr int kHeight = 48;

class LoadCounter : public MediaCell::Listener {
 public:
  void mediaCellLoaded(MediaCell*) override { ++loaded; }
  int loaded = 0;
};

// The control's picture as the cell received it, at the movie's size.
std::unique_ptr<BitmapBufferBase> FramePixels(FlashMediaCell& cell) {
  const std::shared_ptr<BitmapBufferBase>& level = cell.GetBitmap()->GetBuffer();
  auto copy = std::make_unique<BitmapBufferBase>(cell.movie_width, cell.movie_height);
  // Copies only the movie's area from the top left. The result is the test's own, so a later
  // repaint of the cell does not alter it.
  for (int y = 0; y < cell.movie_height; ++y) {
    for (int x = 0; x < cell.movie_width; ++x)
      copy->Row(y)[x] = level->Row(y)[x];
  }
  return copy;
}

uint32_t FramePixel(FlashMediaCell& cell, int x, int y) {
  return cell.GetBitmap()->GetBuffer()->Row(y)[x];
}

// Delivers the timer messages that are due on the calling thread.
void PumpMessages() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
    DispatchMessageW(&msg);
}

class FlashCellTest : public ::testing::Test {
 protected:
  FlashCellTest() : log_(std::make_shared<FakeFlashLog>()) {}
  void SetUp() override {
    // With the fake's own frame timer off, the draw counts depend on activation and on Repaint
    // alone.
    log_->advise_timer = false;
    RunOnAppThread([this] { registration_ = std::make_unique<ovtest::FakeFlashRegistration>(log_); });
    // Checked out here because a failed ASSERT inside the lambda would leave just the lambda, and
    // the test body would still run.
    ASSERT_TRUE(registration_->registered());
  }
  void TearDown() override {
    RunOnAppThreadAndFlush([this] {
      // The cell lets go of its control while the registration it came from is still in place.
      cell_.reset();
      registration_.reset();
    });
    EXPECT_EQ(log_->alive, 0) << "every control made was given up";
  }
  // Makes the cell on the application thread, with counter_ listening from
  // before the movie plays on.
  std::shared_ptr<FlashMediaCellActiveX> Make(const std::u16string& url, bool transparent = false,
                                              int width = kWidth, int height = kHeight) {
    std::shared_ptr<FlashMediaCellActiveX> made;
    RunOnAppThread([&] {
      std::shared_ptr<FlashMediaCell> cell =
          FlashMediaCell::Create(url, nullptr, width, height, transparent, true);
      // Casting a null pointer gives null, so a movie that Create refuses comes back from Make as
      // null.
      made = std::static_pointer_cast<FlashMediaCellActiveX>(cell);
    });
    return made;
  }
  // Has the control ask for a repaint, as its frame timer does.
  void Repaint() {
    RunOnAppThread([this] {
      ASSERT_TRUE(log_->control);
      log_->control->RequestRepaint();
    });
  }

  std::shared_ptr<FakeFlashLog> log_;
  std::unique_ptr<ovtest::FakeFlashRegistration> registration_;
  std::shared_ptr<FlashMediaCellActiveX> cell_;
};

TEST_F(FlashCellTest, SetsUpTheControlAndActivatesItWhenTheMovieIsReady) {
  cell_ = Make(u"http://media.test/clip.swf#a=1&b=2");
  ASSERT_TRUE(cell_);
  // The order matters: site, window mode, event sink and FlashVars are all in place before Movie
  // starts the load. DoVerb stands ahead of the "ReadyState 4" line because the cell activates the
  // control inside that event, before answering it.
  EXPECT_EQ(log_->calls, (std::vector<std::string>{
                             "SetObjectRects 64x48",
                             "SetClientSite",
                             "WMode opaque",
                             "Advise",
                             "FlashVars a=1&b=2",
                             "Movie http://media.test/clip.swf",
                             "Play",
                             "ReadyState 3 -> not handled",
                             "DoVerb -5 site",
                             "ReadyState 4 -> ok",
                         }));
  EXPECT_EQ(cell_->GetUrl(), kMovie);
  EXPECT_EQ(cell_->flash_vars(), u"a=1&b=2");
  // What the movie found when it asked its site for the page around it.
  EXPECT_EQ(log_->browser_service, S_OK);
  EXPECT_EQ(log_->location_url, kMovie);
  EXPECT_EQ(log_->window_service, S_OK);
  EXPECT_EQ(log_->timer_service, S_OK);
  EXPECT_EQ(log_->moniker_name, kMovie);
  EXPECT_EQ(log_->draws, 1) << "activation asked for one repaint";
  EXPECT_EQ(cell_->GetLoadState(), MediaCell::kLoaded);
  EXPECT_TRUE(cell_->site()->content_shown());
}

TEST_F(FlashCellTest, AHashSplitsOffTheFlashVarsOnlyOnce) {
  // Everything from the first hash on leaves the movie's address, but with two hashes the vars are
  // dropped as well: a.swf#x=1#y=2 gives a.swf and an empty text, not "x=1#y=2".
  struct Case {
    const char16_t* url;
    const char16_t* movie;
    const char16_t* vars;
  } cases[] = {
      {u"http://media.test/a.swf#x=1", u"http://media.test/a.swf", u"x=1"},
      {u"http://media.test/a.swf#x=1#y=2", u"http://media.test/a.swf", u""},
      {u"http://media.test/a.swf", u"http://media.test/a.swf", u""},
      {u"https://media.test/a.swf#", u"https://media.test/a.swf", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8String(c.url));
    log_->calls.clear();
    std::shared_ptr<FlashMediaCellActiveX> cell = Make(c.url);
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->GetUrl(), c.movie);
    EXPECT_EQ(cell->flash_vars(), c.vars);
    // Places 4 and 5 follow from the setup order checked in the first test: rects, site, window
    // mode and Advise come before. FlashVars is set even when it is empty.
    EXPECT_EQ(log_->calls[4], "FlashVars " + WideToUtf8String(c.vars));
    EXPECT_EQ(log_->calls[5], "Movie " + WideToUtf8String(c.movie));
    // Given up inside the round, so that the calls of its teardown are in the log before the next
    // round clears it.
    RunOnAppThreadAndFlush([&] { cell.reset(); });
  }
}

TEST_F(FlashCellTest, OnlyWebMoviesAreHandedToTheControl) {
  // Only http and https addresses with a host get through. A fragment does not help a file
  // address, a host has to follow the slashes, and a leading hash leaves nothing in front of it to
  // serve as the movie.
  const char16_t* refused[] = {
      u"",
      u"file:///etc/passwd",
      u"file:///home/someone/movie.swf#x=1",
      u"javascript:alert(1)",
      u"ftp://media.test/a.swf",
      u"data:application/x-shockwave-flash;base64,RldT",
      u"http:///no-host.swf",
      u"#http://media.test/a.swf",
  };
  for (const char16_t* url : refused) {
    SCOPED_TRACE(WideToUtf8String(url));
    EXPECT_EQ(Make(url), nullptr);
  }
  EXPECT_TRUE(log_->calls.empty()) << "no control was made for any of them";
  cell_ = Make(u"https://media.test/a.swf");
  EXPECT_TRUE(cell_);
}

TEST_F(FlashCellTest, AMissingSideGivesTheDefaultMovieSize) {
  // One side of zero or less replaces both: 0 x 300 becomes 550 x 400, not 550 x 300.
  const int sizes[][2] = {{0, 300}, {300, 0}, {-5, 40}};
  for (const auto& size : sizes) {
    SCOPED_TRACE(std::to_string(size[0]) + "x" + std::to_string(size[1]));
    log_->calls.clear();
    std::shared_ptr<FlashMediaCellActiveX> cell = Make(kMovie, false, size[0], size[1]);
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->movie_width, 550);
    EXPECT_EQ(cell->movie_height, 400);
    EXPECT_EQ(log_->calls.front(), "SetObjectRects 550x400");
    RunOnAppThreadAndFlush([&] { cell.reset(); });
  }
}

TEST_F(FlashCellTest, AMovieLargerThanTheLargestTextureIsNotMade) {
  int largest = 0;
  RunOnAppThread([&] { largest = static_cast<int>(MaxTextureSize()); });
  EXPECT_EQ(Make(kMovie, false, largest + 1, 10), nullptr);
  EXPECT_EQ(Make(kMovie, false, 10, 1 << 30), nullptr);
  EXPECT_TRUE(log_->calls.empty());
  // The limit itself is still allowed; a height of 2 keeps the surface small.
  cell_ = Make(kMovie, false, largest, 2);
  EXPECT_TRUE(cell_) << "one the size of the largest texture is";
}

TEST_F(FlashCellTest, AnOpaqueMovieFillsTheCellsBitmapOpaque) {
  cell_ = Make(kMovie);
  ASSERT_TRUE(cell_);
  RunOnAppThread([this] {
    EXPECT_TRUE(ovtest::MatchesGolden(*FramePixels(*cell_), "flash_cell_opaque"));
    // Pixels read as alpha, red, green, blue from the top byte down: 0xFFE02020 is opaque, with
    // red E0.
    EXPECT_EQ(FramePixel(*cell_, 40, 40), 0xFF808080u);
    EXPECT_EQ(FramePixel(*cell_, 5, 5), 0xFFE02020u);
    // Over the black the surface started with: the clear band is black.
    EXPECT_EQ(FramePixel(*cell_, 5, 30), 0xFF000000u);
  });
}

TEST_F(FlashCellTest, ATransparentMovieGetsItsAlphaFromADrawOnBlackAndOneOnWhite) {
  cell_ = Make(kMovie, true);
  ASSERT_TRUE(cell_);
  EXPECT_EQ(log_->calls[2], "WMode transparent");
  EXPECT_EQ(log_->draws, 2) << "one frame, two draws";
  RunOnAppThread([this] {
    EXPECT_TRUE(ovtest::MatchesGolden(*FramePixels(*cell_), "flash_cell_transparent"));
    // Alpha is 255 less the gap between the two draws. At 5,15 half green leaves red at 0 on black
    // and at 127 on white, so alpha is 255 - 127 = 128, or 0x80, and the colour is the one drawn
    // on black, 008000. Grey has no gap and gets 255; the clear band has a gap of 255 and gets 0.
    struct Case {
      int x, y;
      uint32_t pixel;
    } cases[] = {
        {40, 40, 0xFF808080u},  // mid grey on both backgrounds: opaque
        {5, 30, 0x00000000u},   // black on black, white on white: clear
        {5, 15, 0x80008000u},   // half green: half alpha, premultiplied colour
        {5, 5, 0xFFE02020u},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
      EXPECT_EQ(FramePixel(*cell_, c.x, c.y), c.pixel);
    }
    // With bounds as large as the movie, one unit is one movie pixel, so these are the positions
    // of the table above. Half alpha still counts as a hit.
    cell_->SetBounds(LmRect{0, 0, kWidth, kHeight});
    EXPECT_FALSE(cell_->containsPoint(5, 30)) << "the clear band lets the pointer through";
    EXPECT_TRUE(cell_->containsPoint(5, 15));
  });
}

TEST_F(FlashCellTest, WhiteFramesOfAnOpaqueMovieAreNotReportedAsShown) {
  // The draw at activation uses up the first white frame and the first Repaint the second. The
  // second Repaint is the first with content, and the third shows that the listener is not told
  // again.
  log_->blank_draws = 2;
  LoadCounter counter;
  cell_ = Make(kMovie);
  ASSERT_TRUE(cell_);
  RunOnAppThread([&] {
    cell_->listener = &counter;
    EXPECT_EQ(cell_->GetLoadState(), MediaCell::kLoading);
    EXPECT_FALSE(cell_->site()->content_shown());
    EXPECT_EQ(FramePixel(*cell_, 5, 5), 0xFFFFFFFFu) << "the white frame is still copied";
  });
  Repaint();
  RunOnAppThread([&] { EXPECT_EQ(counter.loaded, 0) << "still white"; });
  Repaint();
  Repaint();
  RunOnAppThread([&] {
    EXPECT_EQ(counter.loaded, 1) << "told once, at the first drawn frame";
    EXPECT_EQ(cell_->GetLoadState(), MediaCell::kLoaded);
    EXPECT_EQ(FramePixel(*cell_, 5, 5), 0xFFE02020u);
  });
}

TEST_F(FlashCellTest, AFailingDrawLeavesThePreviousFrame) {
  cell_ = Make(kMovie, true);
  ASSERT_TRUE(cell_);
  std::unique_ptr<BitmapBufferBase> before;
  // A copy, because the cell's own buffer is what a new frame would be written into.
  RunOnAppThread([&] { before = FramePixels(*cell_); });
  log_->fail_draws = true;
  Repaint();
  RunOnAppThread([&] {
    std::unique_ptr<BitmapBufferBase> after = FramePixels(*cell_);
    for (int y = 0; y < kHeight; ++y) {
      // The ASSERT leaves the lambda at the first difference, so a bad frame gives one failure and
      // not up to 3072.
      for (int x = 0; x < kWidth; ++x)
        ASSERT_EQ(after->Row(y)[x], before->Row(y)[x]) << x << "," << y;
    }
  });
}

TEST_F(FlashCellTest, TheMoviesTimerDrivesItsFrames) {
  // In place before the cell is made, so the movie's timer counts this clock's time from its
  // start.
  ovtest::ManualClock clock;
  log_->advise_timer = true;
  cell_ = Make(kMovie);
  ASSERT_TRUE(cell_);
  const int first = log_->draws;
  // Asked for 50 ms, the timer runs at 40.
  clock.AdvanceMillis(39);
  RunOnAppThread(PumpMessages);
  EXPECT_EQ(log_->draws, first);
  clock.AdvanceMillis(1);
  RunOnAppThread(PumpMessages);
  EXPECT_EQ(log_->draws, first + 1);
  RunOnAppThreadAndFlush([this] { cell_.reset(); });
  // Ten periods of 40 ms, any of which would have drawn a frame if the timer still ran.
  clock.AdvanceMillis(400);
  RunOnAppThread(PumpMessages);
  EXPECT_EQ(log_->draws, first + 1) << "closing the control stopped its timer";
}

TEST_F(FlashCellTest, FramesWithContentAskTheWallsWindowForARedraw) {
  ovtest::FreshProfile profile;
  std::unique_ptr<ovtest::RecordingWindow> wall_window;
  std::unique_ptr<UIController> ui;
  RunOnAppThread([&] {
    profile.OpenSettings();
    // The maker returns a plain pointer while wall_window keeps the ownership, so the window has
    // to outlive the controller. It also holds references to this test's locals and is taken out
    // again before they go.
    UIController::SetWindowMakerForTesting(
        [&](const LmRect& bounds, WindowController* controller, std::shared_ptr<Screen>, int mode,
            HWND) -> Window* {
          wall_window = std::make_unique<ovtest::RecordingWindow>(controller);
          wall_window->bounds = bounds;
          wall_window->placement_mode = mode;
          return wall_window.get();
        });
    ui.reset(UIController::Create());
    ASSERT_TRUE(ui->SetupUI(nullptr, LmRect()));
  });
  // Activation and the first Repaint draw white and ask for nothing; the second Repaint brings the
  // first frame worth showing.
  log_->blank_draws = 2;
  RunOnAppThread([&] {
    cell_ = FlashMediaCellActiveX::Make(kMovie, ui.get(), kWidth, kHeight, false, false);
    ASSERT_TRUE(cell_);
    // Cleared because building the wall and the cell may already have set it.
    wall_window->redraw_needed = false;
  });
  Repaint();
  RunOnAppThread([&] {
    EXPECT_FALSE(wall_window->redraw_needed) << "nothing to show yet";
  });
  Repaint();
  RunOnAppThread([&] {
    EXPECT_TRUE(wall_window->redraw_needed) << "the first drawn frame";
    wall_window->redraw_needed = false;
  });
  Repaint();
  // The cell goes first, then the controller it was given; the window is released in a step of its
  // own after both.
  RunOnAppThreadAndFlush([&] {
    EXPECT_TRUE(wall_window->redraw_needed);
    cell_.reset();
    ui->close();
    ui.reset();
    UIController::SetWindowMakerForTesting(nullptr);
  });
  RunOnAppThreadAndFlush([&] { wall_window.reset(); });
}

TEST_F(FlashCellTest, InputReachesTheMovieAtThePointUnderThePointer) {
  cell_ = Make(kMovie);
  ASSERT_TRUE(cell_);
  RunOnAppThread([this] {
    ovtest::RecordingWindow window;
    window.Resize(640, 480);
    cell_->SetBounds(LmRect{-0.5f, -0.25f, 1.0f, 0.75f});
    window.SetRootLayer(cell_.get());
    // At 640 x 480 the points land on window pixels 260,240 then 392,336 then 32,24. The last one
    // lies left of and above the cell, so a pointer outside the bounds has to be mapped as well.
    struct Case {
      float x, y;
    } cases[] = {{-0.25f, 0.0f}, {0.3f, 0.4f}, {-1.2f, -0.9f}};
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
      log_->messages.clear();
      InputEvent move;
      move.type = kEventMouseMove;
      move.x = c.x;
      move.y = c.y;
      // The native message carries zeros, so the position the control receives has to be worked
      // out from x and y.
      move.native = {static_cast<uint16_t>(WM_MOUSEMOVE), 0, 0};
      cell_->mouseMoved(move);
      ASSERT_EQ(log_->messages.size(), 1u);
      const FakeFlashLog::Message& got = log_->messages[0];
      EXPECT_EQ(got.id, WM_MOUSEMOVE);
      // 640 x 480: aspect 4/3, 240 pixels per unit.
      EXPECT_EQ(got.window_x, std::lround((c.x + 4.0f / 3.0f) * 240));
      EXPECT_EQ(got.window_y, std::lround((c.y + 1) * 240));
      float movie_x = 0, movie_y = 0;
      cell_->ConvertToMovie(c.x, c.y, &movie_x, &movie_y);
      // The window position was rounded to whole pixels, so the movie point can be off by a
      // fraction.
      EXPECT_NEAR(got.movie_x, movie_x, 1.0) << "the control finds the movie point there";
      EXPECT_NEAR(got.movie_y, movie_y, 1.0);
    }
    // Keys keep their own message.
    log_->messages.clear();
    InputEvent key;
    key.type = kEventChar;
    key.key = u'q';
    key.native = {static_cast<uint16_t>(WM_CHAR), u'q', 0x10001};
    cell_->keyChar(key);
    ASSERT_EQ(log_->messages.size(), 1u);
    EXPECT_EQ(log_->messages[0].id, WM_CHAR);
    EXPECT_EQ(log_->messages[0].wparam, static_cast<WPARAM>(u'q'));
    // 1 is the low word of 0x10001: the key's own lparam came through and was not replaced by a
    // pointer position.
    EXPECT_EQ(log_->messages[0].window_x, 1);
    // The window is local to this lambda while the cell lives on, so the two are parted before it
    // goes.
    window.SetRootLayer(nullptr);
  });
}

TEST_F(FlashCellTest, TearDownStopsAndClosesTheControlThenCallsNothing) {
  const long objects_before = ovp::LiveComObjectCount();
  cell_ = Make(kMovie);
  ASSERT_TRUE(cell_);
  log_->calls.clear();
  RunOnAppThreadAndFlush([this] { cell_.reset(); });
  // Unadvise comes first, so whatever Stop and Close raise no longer arrives as an event.
  // Comparing the whole list also shows that no call follows "destroyed".
  EXPECT_EQ(log_->calls, (std::vector<std::string>{"Unadvise", "Stop", "SetClientSite(null)",
                                                   "Close(no save)", "destroyed"}));
  EXPECT_EQ(log_->alive, 0);
  EXPECT_EQ(ovp::LiveComObjectCount(), objects_before)
      << "the site and the browser, window and timer objects went with it";
}

TEST_F(FlashCellTest, AControlThatKeepsItsSiteReachesNothingOnceTheCellIsGone) {
  log_->keep_site_after_close = true;
  cell_ = Make(kMovie);
  ASSERT_TRUE(cell_);
  // Keeps the control alive past its cell, so that it can still call the site it held on to.
  ovp::ComPtr<ovtest::FakeFlashControl> kept;
  RunOnAppThread([&] { kept = log_->control; });
  RunOnAppThreadAndFlush([this] { cell_.reset(); });
  const int draws = log_->draws;
  // E_FAIL is neither the answer given during setup nor the one expected now, so the values
  // checked below must come from the poke.
  log_->browser_service = log_->window_service = log_->timer_service = E_FAIL;
  log_->moniker_name.clear();
  RunOnAppThread([&] { kept->PokeKeptSite(); });
  EXPECT_EQ(log_->moniker_name, kMovie) << "the poke reached the site";
  EXPECT_EQ(log_->draws, draws) << "no cell to paint into";
  EXPECT_EQ(log_->browser_service, E_NOINTERFACE);
  EXPECT_EQ(log_->window_service, E_NOINTERFACE);
  EXPECT_EQ(log_->timer_service, E_NOINTERFACE);
  // Let go before TearDown, which expects no control to be alive.
  RunOnAppThreadAndFlush([&] { kept = nullptr; });
}

TEST_F(FlashCellTest, SiteAnswers) {
  cell_ = Make(kMovie);
  ASSERT_TRUE(cell_);
  RunOnAppThread([this] {
    FlashCOMObject* site = cell_->site();
    // Faces.
    const IID faces[] = {IID_IUnknown,
                         IID_IOleWindow,
                         IID_IOleInPlaceSite,
                         IID_IOleInPlaceSiteEx,
                         IID_IOleInPlaceSiteWindowless,
                         IID_IDispatch,
                         DIID__IShockwaveFlashEvents,
                         IID_IServiceProvider,
                         IID_IOleClientSite};
    for (const IID& iid : faces) {
      ovp::ComPtr<IUnknown> face;
      EXPECT_EQ(site->QueryInterface(iid, face.PutVoid()), S_OK);
    }
    ovp::ComPtr<IUnknown> none;
    EXPECT_EQ(site->QueryInterface(IID_IOleObject, none.PutVoid()), E_NOINTERFACE);
    void* service = nullptr;
    EXPECT_EQ(site->QueryService(IID_IOleObject, IID_IUnknown, &service), E_NOINTERFACE);

    // Events: only ready state 4 activates; the others are taken or not known.
    struct Event {
      DISPID id;
      long state;
      HRESULT result;
    } events[] = {{kFlashReadyStateChange, 1, DISP_E_MEMBERNOTFOUND},
                  {kFlashReadyStateChange, 3, DISP_E_MEMBERNOTFOUND},
                  {kFlashFSCommand, 0, S_OK},
                  {kFlashOnProgress, 0, S_OK},
                  {7, 0, DISP_E_MEMBERNOTFOUND}};
    for (const Event& e : events) {
      SCOPED_TRACE(e.id);
      log_->calls.clear();
      VARIANT argument;
      VariantInit(&argument);
      argument.vt = VT_I4;
      argument.lVal = e.state;
      DISPPARAMS params{&argument, nullptr, 1, 0};
      EXPECT_EQ(site->Invoke(e.id, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr,
                             nullptr),
                e.result);
      EXPECT_TRUE(log_->calls.empty()) << "nothing activated";
    }

    // Filled with 9, and the pointers below with 1, so that a value the site fails to write is
    // noticed. The pointers are compared and not followed.
    RECT position{9, 9, 9, 9}, clip{9, 9, 9, 9};
    OLEINPLACEFRAMEINFO info{};
    info.cb = sizeof info;
    info.fMDIApp = TRUE;
    IOleInPlaceFrame* frame = reinterpret_cast<IOleInPlaceFrame*>(1);
    IOleInPlaceUIWindow* document = reinterpret_cast<IOleInPlaceUIWindow*>(1);
    EXPECT_EQ(site->GetWindowContext(&frame, &document, &position, &clip, &info), S_OK);
    EXPECT_EQ(frame, nullptr);
    EXPECT_EQ(document, nullptr);
    EXPECT_EQ(position.right, kWidth);
    EXPECT_EQ(clip.bottom, kHeight);
    // The size is the caller's to set and has to survive, while fMDIApp, set to TRUE above, must
    // be cleared.
    EXPECT_EQ(info.cb, sizeof info);
    EXPECT_FALSE(info.fMDIApp);
    EXPECT_EQ(site->AdjustRect(&position), S_OK);
    EXPECT_EQ(site->AdjustRect(nullptr), E_INVALIDARG);
    // S_FALSE counts as success in COM: the site declines without reporting an error.
    EXPECT_EQ(site->RequestUIActivate(), S_FALSE);
    EXPECT_EQ(site->GetCapture(), S_FALSE);
    HDC dc = reinterpret_cast<HDC>(1);
    EXPECT_EQ(site->GetDC(nullptr, 0, &dc), E_NOTIMPL);
    IOleContainer* container = reinterpret_cast<IOleContainer*>(1);
    EXPECT_EQ(site->GetContainer(&container), E_NOINTERFACE);
    EXPECT_EQ(container, nullptr);
  });
}

// An item's layout whose media element names a movie before a picture: the
// layout shows the movie when a Flash control can be made, and passes over
// to the picture when none can.
constexpr char kMovieSheet[] = R"(<?xml version="1.0"?>
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform"
    xmlns:xul="http://www.mozilla.org/keymaster/gatekeeper/there.is.only.xul"
    xmlns:media="http://search.yahoo.com/mrss/"
    xmlns:ov="http://schemas.orvella.net/layout/2008"
    exclude-result-prefixes="media">
  <xsl:template match="/item">
    <xul:window>
      <xul:vbox id="page" flex="1">
        <ov:embedGroup id="movie" flex="1">
          <ov:embed src="http://media.test/clip.swf#autoplay=1" type="application/x-shockwave-flash"
              style="-ov-image-width: 64px; -ov-image-height: 48px"/>
          <xsl:for-each select="media:group/media:content">
            <xul:image src="{@url}"/>
          </xsl:for-each>
        </ov:embedGroup>
      </xul:vbox>
    </xul:window>
  </xsl:template>
</xsl:stylesheet>
)";

class FlashLayoutTest : public ::testing::Test {
 protected:
  using Response = ovtest::TestHttpServer::Response;

  void SetUp() override {
    ovp::SetScreens({ovp::ScreenConfig{RECT{0, 0, 1920, 1080}, 32}});
    // The style sheet and the picture come from the loopback host over plain http, so both the
    // host list and the http setting need an override.
    SetSettingOverride(kSiteHostsSettingsGroup, kTrustedHostsKey, u"127.0.0.1");
    SetSettingOverride(kSiteHostsSettingsGroup, kTrustHttpKey, u"true");
    server_.Route("/movie.xsl", Response::Text(kMovieSheet, "text/xml"));
    server_.Route("/still.png",
                  Response::Text(ovtest::SolidPng(40, 30, {20, 160, 60, 255}), "image/png"));
    ovtest::RunOnAppThreadAndFlush([this] {
      profile_.OpenSettings();
      window_ = std::make_unique<ovtest::RecordingWindow>();
      window_->Resize(800, 600);
      feed_ = std::make_shared<ContentFeed>(0, u"http://photos.example/feed.xml");
      item_ = std::make_shared<ContentItem>(feed_);
      // The sheet turns each of the item's contents into an image after the embed, so this entry
      // is the picture the group can fall back on.
      MediaContent still;
      still.url = Url("/still.png");
      item_->contents.push_back(still);
      item_->stylesheetUrl = Url("/movie.xsl");
      layer_ = std::make_unique<OvLayoutLayer>(nullptr);
      window_->SetRootLayer(layer_.get());
    });
  }
  void TearDown() override {
    ovtest::RunOnAppThreadAndFlush([this] {
      // The window lets go of the layer before the layer is destroyed. The registration goes last,
      // after the layout has given up its movie.
      window_->SetRootLayer(nullptr);
      layer_.reset();
      item_.reset();
      feed_.reset();
      window_.reset();
      registration_.reset();
    });
    EXPECT_EQ(log_->alive, 0);
    // Overrides and screens are global and would otherwise carry over into later tests.
    ClearSettingOverrides();
    ovp::SetScreens({});
  }
  std::u16string Url(const std::string& path) {
    // The test's name in the query gives each test addresses of its own, so nothing kept under
    // another test's address can match.
    const std::string test = testing::UnitTest::GetInstance()->current_test_info()->name();
    return Utf8ToWideString(server_.Url(path + "?" + test));
  }
  // Lays the item out selected at 400 x 300; the cell of the "movie"
  // element once the layout is done.
  MediaCellPtr ShowMovie() {
    ovtest::RunOnAppThreadAndFlush([this] {
      layer_->requested_width = 400;
      layer_->requested_height = 300;
      layer_->SetPropertyGroup(item_);
      layer_->SetDisplayState(OvLayoutLayer::kDisplaySelected);
    });
    const auto until = std::chrono::steady_clock::now() + ovtest::kWaitDeadline;
    MediaCellPtr cell;
    bool done = false;
    // The style sheet has to be fetched first, so one settling may not be enough; the layout is
    // looked at again every 2 ms until it is done or the deadline passes.
    while (!done && std::chrono::steady_clock::now() < until) {
      ovtest::SettleLayouts();
      ovtest::RunOnAppThreadAndFlush([&] {
        done = layer_->layout_state == OvLayoutLayer::kLayoutDone;
        auto found = layer_->elements_by_id.find("movie");
        // A missing element, or one of another kind, gives a null cell, which the callers check
        // with ASSERT.
        auto* element = found == layer_->elements_by_id.end()
                            ? nullptr
                            : dynamic_cast<OvLayoutMediaCell*>(found->second);
        cell = element ? element->cell : nullptr;
      });
      if (!done)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // A timeout is recorded as a failure here, but the function still returns what it last found.
    EXPECT_TRUE(done) << "state " << layer_->layout_state;
    return cell;
  }

  std::shared_ptr<FakeFlashLog> log_ = std::make_shared<FakeFlashLog>();
  // Left empty by SetUp: a test fills it when a control is to be available, and leaves it empty
  // when none is.
  std::unique_ptr<ovtest::FakeFlashRegistration> registration_;
  ovtest::FreshProfile profile_;
  ovtest::TestHttpServer server_;
  std::unique_ptr<ovtest::RecordingWindow> window_;
  std::shared_ptr<ContentFeed> feed_;
  std::shared_ptr<ContentItem> item_;
  std::unique_ptr<OvLayoutLayer> layer_;
};

TEST_F(FlashLayoutTest, ALayoutShowsTheMovieWhenAControlCanBeMade) {
  log_->advise_timer = false;
  RunOnAppThread([this] { registration_ = std::make_unique<ovtest::FakeFlashRegistration>(log_); });
  MediaCellPtr cell = ShowMovie();
  ASSERT_TRUE(cell);
  RunOnAppThread([&] {
    EXPECT_EQ(cell->GetMediaType(), MediaCell::kMediaFlash);
    EXPECT_EQ(cell->GetUrl(), u"http://media.test/clip.swf");
    EXPECT_EQ(cell->GetLoadState(), MediaCell::kLoaded) << "the first frame was drawn";
    float w = 0, h = 0;
    cell->GetNativeSize(&w, &h);
    EXPECT_EQ(w, kWidth);
    EXPECT_EQ(h, kHeight);
    EXPECT_EQ(cell->GetBitmap()->GetBuffer()->Row(40)[40], 0xFF808080u);
    // Drops the test's own reference on the application thread, so the control counted below is
    // held by the layout.
    cell.reset();
  });
  EXPECT_EQ(log_->alive, 1) << "the layout holds the movie";
  EXPECT_NE(std::find(log_->calls.begin(), log_->calls.end(), "FlashVars autoplay=1"),
            log_->calls.end());
}

TEST_F(FlashLayoutTest, WithoutAControlTheLayoutShowsTheNextSource) {
  MediaCellPtr cell = ShowMovie();
  ASSERT_TRUE(cell);
  RunOnAppThread([&] {
    EXPECT_EQ(cell->GetMediaType(), MediaCell::kMediaImage);
    EXPECT_EQ(cell->GetUrl(), Url("/still.png"));
    cell.reset();
  });
  // The fake was not registered in this test, so the picture was reached without a call to any
  // control.
  EXPECT_TRUE(log_->calls.empty());
}

}  // namespace
}  // namespace lumetra
