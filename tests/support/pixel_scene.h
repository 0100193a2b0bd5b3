#pragma once

// A recording window whose root lays its children out in window pixels
// from the top-left corner, as the heads-up layer does, and groups the
// controls below it in the controller's focus chain. Input is given in
// window pixels; time runs on a manual clock.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "src/core/app/utf.h"
#include "src/core/render/input_event.h"
#include "tests/support/fresh_profile.h"
#include "tests/support/manual_clock.h"
#include "tests/support/pixel_root.h"
#include "tests/support/recording_window.h"
#include "tests/support/test_resource_folder.h"
#include "tests/support/test_window_controller.h"

namespace ovtest {

class PixelScene {
 public:
  explicit PixelScene(int width = 400, int height = 300);
  ~PixelScene();

  // Pointer input at window pixels.
  void Press(float x, float y, int click_count = 1, int modifiers = 0);
  void Move(float x, float y);
  void Release(float x, float y);
  void Click(float x, float y, int click_count = 1, int modifiers = 0);
  void Wheel(float x, float y, float dy);
  // A key press and release, through the focused layer.
  void Key(uint16_t key, int modifiers = 0);
  void Type(const std::u16string& text);
  // Advances the clock, then runs one frame tick.
  void Tick(double seconds = 0.016);
  // Ticks until nothing asks for a redraw (at most |max_ticks|).
  void Settle(int max_ticks = 2000);
  // One paint with the call list cleared first.
  void Paint();

  FreshProfile profile;
  ManualClock clock{2000.0};
  TestWindowController controller;
  std::unique_ptr<RecordingWindow> window;
  std::unique_ptr<PixelRoot> root;
};

// A test whose scene lives on the application thread, as the layers'
// bitmaps need, with the installed UI-parts atlas loaded. Fixtures that add
// layers make them in their own SetUp after this one's and drop them in
// their TearDown before this one's.
class PixelSceneTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  TestResourceFolder resources{lumetra::Utf8ToWideString(OV_SOURCE_DIR "/data/")};
  std::optional<PixelScene> s;
};

}  // namespace ovtest
