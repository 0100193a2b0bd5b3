#include "tests/support/screen_wait.h"

#include <cstdlib>
#include <cstring>
#include <optional>
#include <thread>

namespace ovtest {
namespace {

// Between two reads of the screen: a few frames of the wall.
constexpr auto kReadPause = std::chrono::milliseconds(100);
// Two reads this far apart that agree show a screen at rest.
constexpr auto kRestPause = std::chrono::milliseconds(300);
// A golden is written only from a screen that stayed the same this long:
// what the test waits for has come, not the moment before it.
constexpr auto kGoldenQuiet = std::chrono::seconds(4);

bool UpdatingGoldens() {
  const char* value = std::getenv("OV_UPDATE_GOLDENS");
  return value && std::strcmp(value, "1") == 0;
}

bool Within(const RgbaImage& a, const RgbaImage& b, const ScreenTolerance& tolerance) {
  if (a.width != b.width || a.height != b.height)
    return false;
  const size_t pixels = a.pixels.size() / 4;
  const auto allowed = static_cast<size_t>(tolerance.share * static_cast<double>(pixels));
  size_t off = 0;
  for (size_t p = 0; p < pixels; ++p) {
    for (size_t c = 0; c < 4; ++c) {
      if (std::abs(a.pixels[p * 4 + c] - b.pixels[p * 4 + c]) > tolerance.channel) {
        if (++off > allowed)
          return false;
        break;
      }
    }
  }
  return true;
}

RgbaImage Read(XClient& client, const ScreenRect& rect) {
  return client.Shot(rect.x, rect.y, rect.width, rect.height);
}

}  // namespace

RgbaImage SteadyShot(XClient& client, const ScreenRect& rect,
                     const std::function<bool(const RgbaImage&)>& ready,
                     std::chrono::seconds deadline) {
  const auto until = std::chrono::steady_clock::now() + deadline;
  RgbaImage last = Read(client, rect);
  while (std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(kRestPause);
    RgbaImage now = Read(client, rect);
    if (now.pixels == last.pixels && ready(now))
      return now;
    last = std::move(now);
  }
  return {};
}

::testing::AssertionResult ShowsGolden(XClient& client, const ScreenRect& rect,
                                       const std::string& name, ScreenTolerance tolerance,
                                       std::chrono::seconds deadline) {
  if (UpdatingGoldens()) {
    const auto until = std::chrono::steady_clock::now() + deadline;
    RgbaImage rest = Read(client, rect);
    auto since = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - since < kGoldenQuiet) {
      if (std::chrono::steady_clock::now() > until)
        return ::testing::AssertionFailure() << "the screen never came to rest for " << name;
      std::this_thread::sleep_for(kRestPause);
      RgbaImage now = Read(client, rect);
      if (now.pixels != rest.pixels) {
        rest = std::move(now);
        since = std::chrono::steady_clock::now();
      }
    }
    return MatchesGolden(name, rest, tolerance.channel);
  }
  const std::optional<RgbaImage> golden = ReadPng(GoldenPath(name));
  const auto until = std::chrono::steady_clock::now() + deadline;
  RgbaImage now = Read(client, rect);
  while (!(golden && Within(*golden, now, tolerance))) {
    if (std::chrono::steady_clock::now() >= until)
      return MatchesGolden(name, now, tolerance.channel);
    std::this_thread::sleep_for(kReadPause);
    now = Read(client, rect);
  }
  return ::testing::AssertionSuccess();
}

}  // namespace ovtest
