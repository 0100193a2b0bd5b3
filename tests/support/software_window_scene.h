#pragma once

// A window of one of the software-drawn back ends (Direct3D over swr, or the
// software rasteriser) on the headless window back end, for drawing tests:
// made and shown on the application thread with a fresh profile, it draws
// frames of the test's choosing and reads each back as the frame left it
// before it was presented.

#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "src/win/window_win.h"
#include "tests/support/fresh_profile.h"
#include "tests/support/golden_image.h"
#include "tests/support/test_window_controller.h"

namespace ovtest {

class SoftwareWindowScene {
 public:
  using Maker = std::function<lumetra::WindowWin*(lumetra::WindowController*)>;
  // Reads the frame being drawn; false when it cannot.
  using Reader = std::function<bool(lumetra::Window*, RgbaImage*)>;

  // |before_show| runs on the application thread before the window is made.
  SoftwareWindowScene(Maker make, Reader read, int width, int height,
                      const std::function<void()>& before_show = nullptr);
  ~SoftwareWindowScene();
  SoftwareWindowScene(const SoftwareWindowScene&) = delete;
  SoftwareWindowScene& operator=(const SoftwareWindowScene&) = delete;

  lumetra::WindowWin* window() const { return window_; }
  int width() const { return width_; }
  int height() const { return height_; }
  void OnApp(const std::function<void()>& fn);

  // One frame through the window's paint: |draw| runs as the root layer
  // draws, in window pixels (y down from the top-left corner), then the
  // frame is read. An empty image when the frame was not drawn.
  RgbaImage Frame(const std::function<void(lumetra::WindowWin&)>& draw);

 private:
  class RootLayer;

  int width_;
  int height_;
  Reader read_;
  FreshProfile profile_;
  std::unique_ptr<TestWindowController> controller_;
  std::unique_ptr<RootLayer> root_;
  lumetra::WindowWin* window_ = nullptr;
};

// The frame being drawn by a Direct3D window, or by a software rasteriser
// window (ReadDirect3DFrame, ReadSoftwareFrame of frame_capture.h).
bool ReadDirect3DFrameInto(lumetra::Window* window, RgbaImage* out);
bool ReadSoftwareFrameInto(lumetra::Window* window, RgbaImage* out);

// Pixels that differ by more than |channel_tolerance| in some channel.
int CountDifferingPixels(const RgbaImage& a, const RgbaImage& b, int channel_tolerance);

// |frame| matches its own golden |name| (within 1) and differs from the
// OpenGL golden |gl_name| of the same scene in at most |max_share| of its
// pixels (by more than 24 in a channel): edges and filtering, no more.
::testing::AssertionResult MatchesGoldenAndOpenGL(const std::string& name, const std::string& gl_name,
                                                  const RgbaImage& frame, double max_share);

}  // namespace ovtest
