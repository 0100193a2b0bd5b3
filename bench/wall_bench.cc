// Scrolls a wall of 10,000 items from its first column to its last, one view
// width per step, letting the thumbnails of each step load over loopback
// HTTP (a distinct address per item, decoded for real). After every step it
// samples the bitmaps the cells hold, their bytes and the window's live
// textures. Printed next to them: the floor, the cells that lie within the
// view and its release margin in the same run — what the wall may keep
// whatever the feed's length. The maxima must stay at or under the floor.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "src/core/app/string_utils.h"
#include "src/core/app/utf.h"
#include "src/core/feeds/content_feed.h"
#include "src/core/render/window.h"
#include "src/core/views/wall_layer.h"
#include "tests/support/app_thread.h"
#include "tests/support/fresh_profile.h"
#include "tests/support/image_files.h"
#include "tests/support/manual_clock.h"
#include "tests/support/recording_window.h"
#include "tests/support/test_http_server.h"

namespace {

using lumetra::WallLayer;

constexpr int kItems = 10000;
constexpr auto kStepDeadline = std::chrono::seconds(30);

struct Sample {
  size_t bitmaps = 0;
  double bytes = 0;
  int textures = 0;
  size_t floor = 0;
};

Sample Measure(WallLayer& wall, ovtest::RecordingWindow& window) {
  Sample s;
  const float half = wall.targetDistance * wall.viewWidth * 0.5f;
  const float left = wall.targetScrollX - half - WallLayer::kReleaseMargin;
  const float right = wall.targetScrollX + half + WallLayer::kReleaseMargin;
  for (size_t i = 0; i < wall.cell_count(); ++i) {
    lumetra::WallCell* cell = wall.cell(i);
    const lumetra::LmRect r = cell->GetRect();
    if (r.x + r.width >= left && r.x <= right)
      ++s.floor;
    if (cell->thumbnail) {
      ++s.bitmaps;
      s.bytes += static_cast<double>(cell->thumbnail->width()) * cell->thumbnail->height() * 4;
    }
  }
  s.textures = window.LiveTextures();
  return s;
}

void BM_ScrollWallEndToEnd(benchmark::State& state) {
  ovtest::TestHttpServer server;
  server.Route("/thumb.png", ovtest::TestHttpServer::Response::Text(
                                 ovtest::SolidPng(160, 120, {90, 120, 200, 255}), "image/png"));
  ovtest::FreshProfile profile;
  ovtest::ManualClock clock;
  std::unique_ptr<ovtest::RecordingWindow> window;
  std::unique_ptr<WallLayer> wall;
  std::shared_ptr<lumetra::ContentFeed> feed;
  ovtest::RunOnAppThreadAndFlush([&] {
    profile.OpenSettings();
    window = std::make_unique<ovtest::RecordingWindow>();
    window->bounds = lumetra::LmRect{0, 0, 1000, 700};
    window->Resize(1000, 700);
    wall = std::make_unique<WallLayer>(nullptr, nullptr);
    window->SetRootLayer(wall.get());
    feed = lumetra::ContentFeed::CreateEmpty();
    feed->SetUrl(u"http://photos.example/feed.xml");
    const std::u16string thumb = lumetra::Utf8ToWideString(server.Url("/thumb.png"));
    for (int i = 0; i < kItems; ++i) {
      auto item = std::make_shared<lumetra::ContentItem>(feed);
      item->guid = lumetra::IntToWString(i);
      item->thumbnails.push_back({thumb + u"?n=" + lumetra::IntToWString(i)});
      feed->AddItem(feed->GetUrl(), item, true);
    }
    feed->loadedRange = feed->bounds = lumetra::IndexRange{0, kItems};
    wall->SetFeed(feed);
    window->Tick();
  });
  Sample worst;
  double steps = 0, loads = 0;
  for (auto _ : state) {
    float end = 0;
    ovtest::RunOnAppThreadAndFlush([&] {
      wall->targetScrollX = wall->columnStartX;
      end = wall->columnStartX + wall->contentWidth;
    });
    for (bool more = true; more;) {
      const auto until = std::chrono::steady_clock::now() + kStepDeadline;
      // Until a frame starts no load and none runs: loopback loads may all
      // end inside the frame that started them.
      for (size_t busy = 1, held = 0, last = SIZE_MAX; busy != 0 || held != last;) {
        ovtest::RunOnAppThreadAndFlush([&] {
          last = held;
          clock.AdvanceMillis(16);
          window->Tick();
          window->Paint();
          window->ClearCalls();
          busy = wall->busy_loaders();
          held = Measure(*wall, *window).bitmaps;
        });
        if (busy && std::chrono::steady_clock::now() > until) {
          state.SkipWithError("thumbnails did not arrive");
          return;
        }
        if (busy)
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      ovtest::RunOnAppThreadAndFlush([&] {
        const Sample s = Measure(*wall, *window);
        worst.bitmaps = std::max(worst.bitmaps, s.bitmaps);
        worst.bytes = std::max(worst.bytes, s.bytes);
        worst.textures = std::max(worst.textures, s.textures);
        worst.floor = std::max(worst.floor, s.floor);
        ++steps;
        more = wall->targetScrollX < end;
        wall->targetScrollX += wall->viewWidth * wall->targetDistance;
      });
    }
    loads = static_cast<double>(server.RequestsFor("/thumb.png").size());
  }
  state.counters["steps"] = steps;
  state.counters["thumbnail_requests"] = loads;
  state.counters["max_resident_bitmaps"] = static_cast<double>(worst.bitmaps);
  state.counters["max_bitmap_bytes"] = worst.bytes;
  state.counters["max_live_textures"] = worst.textures;
  state.counters["floor_cells_in_view_and_margin"] = static_cast<double>(worst.floor);
  ovtest::RunOnAppThreadAndFlush([&] {
    window->SetRootLayer(nullptr);
    wall.reset();
    feed.reset();
    window.reset();
  });
}
BENCHMARK(BM_ScrollWallEndToEnd)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
