#include "tests/support/wall_on_screen.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <thread>

namespace ovtest {

namespace {

constexpr auto kWindowWait = std::chrono::seconds(60);
// Between two shots compared for stillness: a few of the wall's frames.
constexpr auto kShotInterval = std::chrono::milliseconds(200);
// The wall eases to rest ever more slowly; so many shots in a row alike
// leave it a small part of a pixel from where it stops.
constexpr int kStillShots = 3;

}  // namespace

WallOnScreen::WallOnScreen(XClient& client) : client_(client) {
  const XClient::Placement screen = client_.Where(client_.Root());
  const auto until = std::chrono::steady_clock::now() + kWindowWait;
  while (std::chrono::steady_clock::now() < until) {
    for (unsigned long xwin : client_.Named("Orvella")) {
      const XClient::Placement placed = client_.Where(xwin);
      int x = 0, y = 0;
      if (!placed.viewable || !client_.ScreenPosition(xwin, &x, &y))
        continue;
      window_ = xwin;
      x_ = x;
      y_ = y;
      window_width_ = placed.width;
      window_height_ = placed.height;
      // Only what lies on the screen can be read back.
      width_ = std::min(placed.width, screen.width - std::max(x, 0));
      height_ = std::min(placed.height, screen.height - std::max(y, 0));
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

RgbaImage WallOnScreen::Shot() {
  return client_.Shot(x_, y_, width_, height_);
}

RgbaImage WallOnScreen::SteadyShot(const ShotTest& ready,
                                   std::chrono::seconds deadline,
                                   const ShotTest& each) {
  const auto until = std::chrono::steady_clock::now() + deadline;
  RgbaImage last = Shot();
  if (each && !each(last))
    return {};
  int alike = 1;
  while (std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(kShotInterval);
    RgbaImage now = Shot();
    if (each && !each(now))
      return {};
    alike = now.pixels == last.pixels ? alike + 1 : 1;
    if (alike >= kStillShots && (!ready || ready(now)))
      return now;
    last = std::move(now);
  }
  return {};
}

void WallOnScreen::Click(int x, int y) {
  client_.Click(x_ + x, y_ + y);
}

void WallOnScreen::MoveTo(int x, int y) {
  client_.MoveTo(x_ + x, y_ + y);
}

void WallOnScreen::Press(unsigned long keysym) {
  client_.Key(keysym, true);
  client_.Key(keysym, false);
}

RgbaImage Crop(const RgbaImage& image, int x, int y, int width, int height) {
  x = std::clamp(x, 0, image.width);
  y = std::clamp(y, 0, image.height);
  width = std::clamp(width, 0, image.width - x);
  height = std::clamp(height, 0, image.height - y);
  RgbaImage out(width, height);
  for (int row = 0; row < height; ++row)
    std::copy_n(image.At(x, y + row), static_cast<size_t>(width) * 4, out.At(0, row));
  return out;
}

namespace {

// Whether each pixel of |shot| lies, in every channel, within the range the
// golden has around that pixel (widened by the tolerance): an edge that
// moved by less than the slack passes, anything else differs.
bool WithinNeighbourhood(const RgbaImage& golden, const RgbaImage& shot) {
  for (int y = 0; y < shot.height; ++y) {
    for (int x = 0; x < shot.width; ++x) {
      const uint8_t* a = shot.At(x, y);
      for (int c = 0; c < 3; ++c) {
        int lo = 255, hi = 0;
        for (int gy = std::max(y - kWallRestSlack, 0);
             gy <= std::min(y + kWallRestSlack, golden.height - 1); ++gy) {
          for (int gx = std::max(x - kWallRestSlack, 0);
               gx <= std::min(x + kWallRestSlack, golden.width - 1); ++gx) {
            lo = std::min<int>(lo, golden.At(gx, gy)[c]);
            hi = std::max<int>(hi, golden.At(gx, gy)[c]);
          }
        }
        if (a[c] < lo - kWallOnScreenTolerance || a[c] > hi + kWallOnScreenTolerance)
          return false;
      }
    }
  }
  return true;
}

}  // namespace

bool LooksLikeWallGolden(const std::string& name, const RgbaImage& shot) {
  const std::optional<RgbaImage> golden = ReadPng(GoldenPath(name));
  return golden && golden->width == shot.width && golden->height == shot.height &&
         WithinNeighbourhood(*golden, shot);
}

::testing::AssertionResult MatchesWallGolden(const std::string& name, const RgbaImage& shot) {
  const char* update = std::getenv("OV_UPDATE_GOLDENS");
  const bool updating = update && std::string(update) == "1";
  if (!updating && LooksLikeWallGolden(name, shot))
    return ::testing::AssertionSuccess();
  // Writes the golden when asked to, and otherwise says what differs.
  return MatchesGolden(name, shot, kWallOnScreenTolerance);
}

ColourSpot FindColour(const RgbaImage& image, int r, int g, int b, int tolerance) {
  ColourSpot spot;
  long sum_x = 0, sum_y = 0;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const uint8_t* p = image.At(x, y);
      if (std::abs(p[0] - r) > tolerance || std::abs(p[1] - g) > tolerance ||
          std::abs(p[2] - b) > tolerance)
        continue;
      ++spot.count;
      sum_x += x;
      sum_y += y;
    }
  }
  if (spot.count > 0) {
    spot.x = static_cast<int>(sum_x / spot.count);
    spot.y = static_cast<int>(sum_y / spot.count);
  }
  return spot;
}

}  // namespace ovtest
