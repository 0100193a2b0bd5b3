#pragma once

// A UI controller whose window factory hands out recording windows (1000 x
// 700 pixels unless bounds are given), under a manual clock and a fresh
// profile, with a browser host that records what it is told. Everything
// runs on the application thread: call the controller inside OnApp.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "src/core/feeds/content_feed.h"
#include "src/core/render/input_event.h"
#include "src/core/toolkit/layer_2d.h"
#include "src/core/views/ui_controller.h"
#include "src/core/views/ui_controller_host.h"
#include "tests/support/fresh_profile.h"
#include "tests/support/manual_clock.h"
#include "tests/support/recording_window.h"
#include "tests/support/test_resource_folder.h"

namespace ovtest {

// Records the opened-or-closed notices (as IsOpen at the time) and the URLs
// opened in the browser.
class RecordingUIHost : public lumetra::UIControllerHost {
 public:
  struct Opened {
    std::u16string url;
    bool new_tab = false;
    bool foreground = false;
  };
  void uiOpenedOrClosed(lumetra::UIController* controller) override {
    notices.push_back(controller->IsOpen());
  }
  bool OpenUrl(const std::u16string& url, bool new_tab, bool foreground,
               const lumetra::NavigationArguments* /*arguments*/) override {
    opened.push_back({url, new_tab, foreground});
    return true;
  }

  std::vector<bool> notices;
  std::vector<Opened> opened;
};

// A feed that remembers the ranges it was asked for, as a paging feed keeps
// its pending range.
class RangeFeed : public lumetra::ContentFeed {
 public:
  RangeFeed() : ContentFeed(0, u"http://photos.example/feed.xml") {}
  void RequestRange(lumetra::IndexRange range) override {
    asked.push_back(range);
    pendingRange = range;
  }
  std::vector<lumetra::IndexRange> asked;
};

// A key press as the window hands it to the layers.
inline lumetra::InputEvent KeyDown(uint16_t key, int modifiers = 0) {
  lumetra::InputEvent event;
  event.type = lumetra::kEventKey;
  event.down = true;
  event.key = key;
  event.modifiers = modifiers;
  return event;
}

// A press of the left button, the |clicks|-th in a row, at (x, y) in window
// pixels.
inline lumetra::InputEvent MouseDown(int clicks = 1, float x = 0, float y = 0) {
  lumetra::InputEvent event;
  event.type = lumetra::kEventMouseButton;
  event.down = true;
  event.click_count = clicks;
  event.x = x;
  event.y = y;
  return event;
}

// A turn of the wheel by |dy|.
inline lumetra::InputEvent WheelTurn(float dy) {
  lumetra::InputEvent event;
  event.type = lumetra::kEventScrollWheel;
  event.wheel_dy = dy;
  return event;
}

class WallView : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Runs |fn| on the application thread, then the tasks it left posted.
  void OnApp(const std::function<void()>& fn);
  // Opens the wall full screen (no host window); the test fails when it
  // does not open.
  void Open();
  // The window made last.
  RecordingWindow* window() const { return windows.empty() ? nullptr : windows.back().get(); }
  // Moves the manual clock on and runs one frame of the open window.
  void Tick(double seconds);
  // A press and release at the centre of |layer|'s place on screen, or at
  // (dx, dy) inside it.
  void ClickOn(lumetra::Layer2D& layer, float dx = -1, float dy = -1);
  // Frames that a switch of display or a settling selection may take.
  static constexpr int kLandingFrames = 60;
  // Frames |seconds| apart of the manual clock until |done| holds on the
  // application thread; after kLandingFrames of them, frames that leave the
  // clock where it is, until the wait deadline, for work done off the
  // application thread (pictures, media). False when |done| never held.
  bool TickUntil(double seconds, const std::function<bool()>& done);
  void SetPreference(const char16_t* key, const std::u16string& value);
  // Fills |feed| with |count| items (guids "0", "1", ..., each finished by
  // |fill|), shows it through the feed controller and runs the two frames
  // that lay the wall out and load around the view.
  void ShowItems(const std::shared_ptr<lumetra::ContentFeed>& feed, int count,
                 const std::function<void(lumetra::ContentItem&, int)>& fill);
  lumetra::FeedController* feeds();
  lumetra::WallLayer& wall();
  // Answers the installation's data folder from now on and loads its atlas
  // (arrows, frames, shadows) for the test; call before SetUp, so the
  // controller is made knowing the folder.
  void UseInstalledAtlas();

  FreshProfile profile;
  ManualClock clock;
  RecordingUIHost host;
  std::unique_ptr<lumetra::UIController> ui;
  std::vector<std::unique_ptr<RecordingWindow>> windows;
  // Placement mode of every window the factory was asked for.
  std::vector<int> modes;
  std::unique_ptr<TestResourceFolder> resources;
};

}  // namespace ovtest
