#pragma once

// A wall view for the panel tests: a UI controller whose windows are
// recording windows of 1000 x 700 pixels, under a manual clock, a fresh
// profile and the installation's data folder (atlas and strings), with a
// browser host that records the pages it is asked to open. Everything runs
// on the application thread: call the controller inside OnApp. Pointer
// helpers take window pixels, as the heads-up layer places its panels.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "src/core/app/utf.h"
#include "src/core/render/input_event.h"
#include "src/core/render/matrix4.h"
#include "src/core/views/ui_controller.h"
#include "src/core/views/ui_controller_host.h"
#include "tests/support/fresh_profile.h"
#include "tests/support/manual_clock.h"
#include "tests/support/recording_window.h"
#include "tests/support/test_resource_folder.h"

namespace lumetra {
class HudLayer;
class PanelContainer;
}  // namespace lumetra

namespace ovtest {

class PagesOpened : public lumetra::UIControllerHost {
 public:
  void uiOpenedOrClosed(lumetra::UIController* /*controller*/) override {}
  bool OpenUrl(const std::u16string& url, bool /*new_tab*/, bool /*foreground*/,
               const lumetra::NavigationArguments* /*arguments*/) override {
    opened.push_back(url);
    return true;
  }
  std::vector<std::u16string> opened;
};

// A key press as the window hands it to the layers.
inline lumetra::InputEvent KeyDownEvent(uint16_t key) {
  lumetra::InputEvent event;
  event.type = lumetra::kEventKey;
  event.down = true;
  event.key = key;
  return event;
}

class PanelView : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Runs |fn| on the application thread, then the tasks it left posted.
  void OnApp(const std::function<void()>& fn);
  // Opens the wall full screen and lays the view out.
  void Open();
  RecordingWindow* window() const { return windows.empty() ? nullptr : windows.back().get(); }
  // Moves the manual clock on and runs one frame of the open window.
  void Tick(double seconds);
  // Ticks of |step| seconds until |seconds| have passed.
  void Run(double seconds, double step = 0.05);
  // Posted timer ticks that are due by now run.
  void RunTimers();
  // Frames of 16 ms until |done| (asked on the application thread) holds;
  // false when the real-time deadline passes first (loads over loopback).
  bool WaitUntil(const std::function<bool()>& done);

  // The plane point of a window pixel.
  lumetra::PlanePoint Plane(float x, float y) const;
  void Press(float x, float y);
  void Move(float x, float y);
  void Release(float x, float y);
  void Click(float x, float y);
  void Key(uint16_t key, bool down = true);

  lumetra::HudLayer& hud();
  lumetra::PanelContainer& panels();

  FreshProfile profile;
  ManualClock clock;
  PagesOpened host;
  TestResourceFolder resources{lumetra::Utf8ToWideString(OV_SOURCE_DIR "/data/")};
  std::unique_ptr<lumetra::UIController> ui;
  std::vector<std::unique_ptr<RecordingWindow>> windows;
};

}  // namespace ovtest
