#pragma once

// The wall of orvella-browser as a person sees it on a test's X server: the
// part of its window that lies on the screen, shots of that part once its
// pixels hold still, and clicks and keys at points of it. The wall's window
// is the one named "Orvella", in a browser tab or in a window of its own;
// points are in its coordinates.

#include <chrono>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/golden_image.h"
#include "tests/support/x_server.h"

namespace ovtest {

class WallOnScreen {
 public:
  // Waits, a minute at most, for the wall's window to be shown.
  explicit WallOnScreen(XClient& client);
  WallOnScreen(const WallOnScreen&) = delete;
  WallOnScreen& operator=(const WallOnScreen&) = delete;

  bool ok() const { return window_ != 0; }
  // Where the window's corner lies on the screen.
  int x() const { return x_; }
  int y() const { return y_; }
  // The window's size, and the size of the part the screen shows from the
  // window's corner (what a shot holds).
  int window_width() const { return window_width_; }
  int window_height() const { return window_height_; }
  int width() const { return width_; }
  int height() const { return height_; }

  using ShotTest = std::function<bool(const RgbaImage&)>;
  RgbaImage Shot();
  // The shown part once a few shots in a row agree and |ready| (when given)
  // holds for it; empty when that does not happen within |deadline|, or
  // when |each| (when given), which sees every shot taken, says false.
  RgbaImage SteadyShot(const ShotTest& ready = nullptr,
                       std::chrono::seconds deadline = std::chrono::seconds(60),
                       const ShotTest& each = nullptr);
  void Click(int x, int y);
  void MoveTo(int x, int y);
  // A key pressed and let go.
  void Press(unsigned long keysym);

 private:
  XClient& client_;
  unsigned long window_ = 0;
  int x_ = 0, y_ = 0, width_ = 0, height_ = 0;
  int window_width_ = 0, window_height_ = 0;
};

// Whether a shot of the wall matches the golden |name|. The wall comes to
// rest through easing on the real clock, and where it lands after a flight
// from the detail view depends on the frames' timing by a pixel or two:
// each pixel may take any value the golden has within kWallRestSlack
// pixels of it, give or take kWallOnScreenTolerance. A missing, wrong or
// blurred picture differs by far more.
inline constexpr int kWallRestSlack = 2;
inline constexpr int kWallOnScreenTolerance = 12;
::testing::AssertionResult MatchesWallGolden(const std::string& name, const RgbaImage& shot);
// Whether MatchesWallGolden would pass, without writing anything: for
// waiting until the screen shows the golden.
bool LooksLikeWallGolden(const std::string& name, const RgbaImage& shot);

// The rectangle of |image| (clipped to it).
RgbaImage Crop(const RgbaImage& image, int x, int y, int width, int height);

// Where the pixels of a colour lie: their count and their centre.
struct ColourSpot {
  int count = 0;
  int x = 0, y = 0;
};
// The pixels whose channels are each within |tolerance| of (r, g, b).
ColourSpot FindColour(const RgbaImage& image, int r, int g, int b, int tolerance = 24);

}  // namespace ovtest
