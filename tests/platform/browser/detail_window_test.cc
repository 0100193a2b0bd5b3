// orvella-browser's wall in front of a person: Enter on the sample gallery's
// wall, launched in the browser's window, opens the picture in the middle
// full window, with the detail face of the lower bar, and Escape goes back
// to the wall.

#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include <X11/keysym.h>

#include "tests/support/browser_on_display.h"
#include "tests/support/golden_image.h"
#include "tests/support/run_program.h"
#include "tests/support/wall_on_screen.h"
#include "tests/support/x_server.h"

namespace {

// The detail face of the lower bar is this high; the wall's is 43.
constexpr int kDetailBarHeight = 101;

int DifferingPixels(const ovtest::RgbaImage& a, const ovtest::RgbaImage& b, int x0, int y0, int x1,
                    int y1) {
  int n = 0;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      const uint8_t* p = a.At(x, y);
      const uint8_t* q = b.At(x, y);
      n += std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) > 24;
    }
  }
  return n;
}

// Rows of the middle column that show more than the window's near-black
// background.
int LitRows(const ovtest::RgbaImage& shot, int y0, int y1) {
  int lit = 0;
  for (int y = y0; y < y1; ++y) {
    const uint8_t* p = shot.At(shot.width / 2, y);
    lit += p[0] + p[1] + p[2] > 3 * 40;
  }
  return lit;
}

TEST(DetailWindow, EnterOpensTheMiddlePictureAndEscapeReturns) {
  ovtest::BrowserOnDisplay browser;
  ASSERT_TRUE(browser.ok());
  ovtest::XClient& client = browser.client();
  const unsigned long top = browser.WaitForWall();
  ASSERT_NE(top, 0u) << "no browser window with a wall appeared";
  ovtest::WallOnScreen on_screen(client);
  ASSERT_TRUE(on_screen.ok());
  const int width = on_screen.width(), height = on_screen.height();
  const int bar = height - kDetailBarHeight;

  // The wall at rest, with its pictures.
  const ovtest::RgbaImage wall = on_screen.SteadyShot(
      [&](const ovtest::RgbaImage& shot) { return LitRows(shot, 0, bar) > 0; });
  ASSERT_FALSE(wall.pixels.empty()) << "the wall never came to rest";

  client.MoveTo(on_screen.x() + width / 2, on_screen.y() + height / 2);
  // The bar's face changes at once; the picture arrives with the item's
  // layout and fills the middle, most of the way from the top to the bar.
  // A steady picture on a slow machine may still be mid-flight: the Escape
  // then waits for the landing.
  client.Key(XK_Return, true);
  client.Key(XK_Return, false);
  const ovtest::RgbaImage detail = on_screen.SteadyShot([&](const ovtest::RgbaImage& shot) {
    return DifferingPixels(wall, shot, 0, bar, 200, height) > 1000 &&
           LitRows(shot, 0, bar) > bar * 3 / 4;
  });
  ASSERT_FALSE(detail.pixels.empty()) << "Enter did not show the middle picture full window";

  client.Key(XK_Escape, true);
  client.Key(XK_Escape, false);
  const ovtest::RgbaImage back = on_screen.SteadyShot([&](const ovtest::RgbaImage& shot) {
    return DifferingPixels(detail, shot, 0, bar, 200, height) > 1000;
  });
  ASSERT_FALSE(back.pixels.empty()) << "Escape did not leave the detail face";

  const std::optional<ovtest::ProgramResult> run = browser.Close(top);
  ASSERT_TRUE(run) << "closing the window did not end the run";
  EXPECT_EQ(run->exit_code, 0) << run->out << run->err;
}

}  // namespace
