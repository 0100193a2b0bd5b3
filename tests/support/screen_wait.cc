/*
 * Polls a rectangle of the screen through the X client and compares what it reads with a stored
 * golden. ShowsGolden normally reads until the picture resembles the golden or the deadline
 * passes; with OV_UPDATE_GOLDENS=1 it reads until the picture has stopped changing instead. Both
 * paths end in MatchesWallGolden, which gives the result for the last picture read.
 */
#include "tests/support/screen_wait.h"

#include <cstdlib>
#include <cstring>
#include <thread>

#include "tests/support/golden_image.h"
#include "tests/support/wall_on_screen.h"

namespace ovtest {
namespace {

// Between two reads of the screen: a few frames of the wall.
constexpr auto kReadPause = std::chrono::milliseconds(100);
constexpr auto kRestPause = std::chrono::milliseconds(300);
// A golden is written only from a screen that stayed the same this long.
constexpr auto kGoldenQuiet = std::chrono::seconds(4);

bool UpdatingGoldens() {
  const char* value = std::getenv("OV_UPDATE_GOLDENS");
  return value && std::strcmp(value, "1") == 0;
}

RgbaImage Read(XClient& client, const ScreenRect& rect) {
  return client.Shot(rect.x, rect.y, rect.width, rect.height);
}

}  // namespace

::testing::AssertionResult ShowsGolden(XClient& client, const ScreenRect& rect,
                                       const std::string& name, std::chrono::seconds deadline) {
  const auto until = std::chrono::steady_clock::now() + deadline;
  RgbaImage now = Read(client, rect);
  if (UpdatingGoldens()) {
    auto since = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - since < kGoldenQuiet) {
      if (std::chrono::steady_clock::now() > until)
        return ::testing::AssertionFailure() << "the screen never came to rest for " << name;
      std::this_thread::sleep_for(kRestPause);
      RgbaImage next = Read(client, rect);
      if (next.pixels != now.pixels) {
        now = std::move(next);
        // Any changed byte restarts the quiet period, so a change after 3 seconds costs another
        // full 4.
        since = std::chrono::steady_clock::now();
      }
    }
    return MatchesWallGolden(name, now);
  }
  // The first picture is compared before any sleep, so a screen that is already right returns at
  // once.
  while (!LooksLikeWallGolden(name, now) && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(kReadPause);
    now = Read(client, rect);
  }
  return MatchesWallGolden(name, now);
}

}  // namespace ovtest
