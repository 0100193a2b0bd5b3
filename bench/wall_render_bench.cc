// The wall drawn by the OpenGL back end at 1920 x 1080 on llvmpipe (8
// rasteriser threads) under Xvfb: 300 frames at rest and 300 while the wall
// scrolls, with 200 and with 10,000 items whose thumbnails come over
// loopback HTTP. Each frame is the frame loop's tick and, when the tick asks
// for one, the paint (draw on demand, as the native window does); printed
// as 50th/95th/99th percentiles of the frame time, with the frames actually
// drawn, next to the bare floor of the same window in the same run: a
// clear and a swap. The last case scrolls with effects "all": the lit floor
// and, were the wall dragged, the motion blur.

#include <benchmark/benchmark.h>


#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/user.h"
#include "platform/win32/x11_backend.h"
#include "src/core/app/preference_keys.h"
#include "src/core/app/shared_service_mgr.h"
#include "src/core/app/stored_property_group.h"
#include "src/core/app/string_utils.h"
#include "src/core/feeds/content_feed.h"
#include "src/core/render/bitmap.h"
#include "src/core/render/effect_definition.h"
#include "src/core/ui/content_layer.h"
#include "src/core/ui/feed_controller.h"
#include "src/core/ui/main_layer.h"
#include "src/core/ui/ui_controller.h"
#include "src/core/ui/wall_layer.h"
#include "src/ie/thread_queue_ie.h"
#include "src/win/window_win_gl.h"
#include "tests/support/app_thread.h"
#include "tests/support/fresh_profile.h"
#include "tests/support/image_files.h"
#include "tests/support/manual_clock.h"
#include "tests/support/run_until_idle.h"
#include "tests/support/test_http_server.h"
#include "tests/support/x_server.h"

namespace {

using namespace lumetra;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kFrames = 300;
constexpr int kImages = 200;
constexpr double kFrameSeconds = 1.0 / 60;
// Wall units the scroll target moves per frame: a brisk wheel scroll.
constexpr float kScrollPerFrame = 40;
constexpr auto kLoadDeadline = std::chrono::seconds(60);

// Mesa reads the rasteriser thread count when it makes its first screen.
[[maybe_unused]] const bool kThreadsSet = setenv("LP_NUM_THREADS", "8", 1) == 0;

// Counts the paints that reach the tree.
class PaintCounter : public Layer {
 public:
  void draw(Window* /*window*/) override { ++paints; }
  int paints = 0;
};

struct Percentiles {
  double p50 = 0, p95 = 0, p99 = 0;
};

Percentiles Of(std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  auto at = [&](double q) { return ms[std::min(ms.size() - 1, static_cast<size_t>(q * ms.size()))]; };
  return {at(0.50), at(0.95), at(0.99)};
}

// One wall window with its feed; everything lives on the application thread.
class WallScene {
 public:
  WallScene(int items, bool all_effects) {
    if (!x.ok() || !ovp::InstallX11Backend(x.display()))
      return;
    installed = true;
    for (int i = 0; i < kImages; ++i) {
      const ovtest::Rgba c{static_cast<uint8_t>(40 + (i * 53) % 200), static_cast<uint8_t>(40 + (i * 97) % 200),
                           static_cast<uint8_t>(40 + (i * 31) % 200), 255};
      server.Route("/t/" + std::to_string(i) + ".png",
                   ovtest::TestHttpServer::Response::Text(ovtest::SolidPng(160, 120, c), "image/png"));
    }
    ovtest::RunOnAppThreadAndFlush([&] {
      profile.OpenSettings();
      // What start-up does before any wall opens.
      EffectDefinition::RegisterBuiltins();
      if (all_effects)
        SharedServiceMgr::Instance().localConfig->Set(kPrefGfxEffects, u"all", PropertyGroup::kChangeUser);
      UIController::ResetFirstOpenForTesting();
      UIController::SetWindowMakerForTesting([this](const LmRect&, WindowController* controller,
                                                    std::shared_ptr<Screen>, int, HWND) -> Window* {
        gl = new WindowWinGL(controller);
        gl->SetPlacement(nullptr, kPlacementPopup, nullptr, LmRect{0, 0, kWidth, kHeight});
        return gl;
      });
      ui.reset(UIController::Create());
      if (!ui->SetupUI(nullptr, LmRect()) || !gl || !gl->context)
        return;
      // The frames here are the bench's own: no timer ticks in between.
      KillTimer(gl->native_window, gl->frame_timer_id);
      counter = std::make_unique<PaintCounter>();
      ui->GetMainLayer()->AddChild(counter.get());
      feed = std::make_shared<ContentFeed>(0, u"http://127.0.0.1/feed.xml");
      feed->Initialize();
      for (int i = 0; i < items; ++i) {
        auto item = std::make_shared<ContentItem>(feed);
        item->guid = IntToWString(i);
        MediaContent thumbnail;
        thumbnail.url = Utf8ToWideString(server.Url("/t/" + std::to_string(i % kImages) + ".png")) +
                        u"?n=" + IntToWString(i);
        item->thumbnails.push_back(thumbnail);
        feed->AddItem(feed->GetUrl(), item, true);
      }
      feed->loadedRange = feed->bounds = IndexRange{0, items};
      ui->GetFeedController()->SetFeed(feed);
      ok = true;
    });
  }
  ~WallScene() {
    ovtest::RunOnAppThreadAndFlush([&] {
      counter.reset();
      if (ui)
        ui->close();
      feed.reset();
    });
    ovtest::RunOnAppThreadAndFlush([&] {
      ui.reset();
      UIController::SetWindowMakerForTesting(nullptr);
    });
    ovtest::FlushQueue(ThreadQueueIE::Instance());
    if (installed) {
      ovtest::PinGlDrivers();
      ovp::UninstallX11Backend();
    }
  }

  WallLayer& wall() { return ui->GetMainLayer()->content.wall; }

  // One frame as the native window runs it; its time in milliseconds.
  double Frame(float scroll_by) {
    double ms = 0;
    ovtest::RunOnAppThread([&] {
      wall().targetScrollX += scroll_by;
      clock.AdvanceSeconds(kFrameSeconds);
      const auto start = std::chrono::steady_clock::now();
      gl->Tick();
      if (gl->redraw_needed)
        gl->Paint();
      ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    });
    return ms;
  }
  // The bare floor: a clear and a swap of the same window.
  double FloorFrame() {
    double ms = 0;
    ovtest::RunOnAppThread([&] {
      const auto start = std::chrono::steady_clock::now();
      if (gl->BeginFrame()) {
        gl->Clear(0, 0, 0, 1);
        gl->Present();
      }
      ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    });
    return ms;
  }
  // Frames until every cell in view has its thumbnail and the camera rests.
  bool Settle() {
    const auto until = std::chrono::steady_clock::now() + kLoadDeadline;
    for (;;) {
      bool done = false;
      ovtest::RunOnAppThread([&] {
        clock.AdvanceSeconds(1);
        gl->Tick();
        gl->Paint();
        done = wall().busy_loaders() == 0;
        for (size_t i = 0; done && i < wall().cell_count(); ++i) {
          WallCell* cell = wall().cell(i);
          done = cell->hidden || (cell->thumbnail && cell->thumbnail->state() == Bitmap::kLoaded);
        }
      });
      if (done) {
        // Stalled frames land every camera value on its target.
        ovtest::RunOnAppThread([&] {
          for (int i = 0; i < 3; ++i) {
            clock.AdvanceSeconds(1);
            gl->Tick();
            gl->Paint();
          }
        });
        return true;
      }
      if (std::chrono::steady_clock::now() > until)
        return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  int paints() {
    int n = 0;
    ovtest::RunOnAppThread([&] { n = counter->paints; });
    return n;
  }

  bool ok = false;

 private:
  ovtest::ManualClock clock;
  ovtest::XServer x{kWidth + 64, kHeight + 64};
  ovtest::FreshProfile profile;
  ovtest::TestHttpServer server;
  std::unique_ptr<UIController> ui;
  std::shared_ptr<ContentFeed> feed;
  std::unique_ptr<PaintCounter> counter;
  WindowWinGL* gl = nullptr;
  bool installed = false;
};

void BM_WallRender(benchmark::State& state) {
  const int items = static_cast<int>(state.range(0));
  const bool scrolling = state.range(1) != 0;
  const bool all_effects = state.range(2) != 0;
  WallScene scene(items, all_effects);
  if (!scene.ok) {
    state.SkipWithError("no OpenGL window on Xvfb");
    return;
  }
  if (!scene.Settle()) {
    state.SkipWithError("thumbnails did not arrive");
    return;
  }
  std::vector<double> frames, floor;
  int drawn = 0;
  for (auto _ : state) {
    const int before = scene.paints();
    for (int i = 0; i < kFrames; ++i)
      frames.push_back(scene.Frame(scrolling ? kScrollPerFrame : 0));
    drawn = scene.paints() - before;
    for (int i = 0; i < kFrames; ++i)
      floor.push_back(scene.FloorFrame());
  }
  const Percentiles f = Of(frames), b = Of(floor);
  state.counters["p50_ms"] = f.p50;
  state.counters["p95_ms"] = f.p95;
  state.counters["p99_ms"] = f.p99;
  state.counters["frames_drawn"] = drawn;
  state.counters["floor_p50_ms"] = b.p50;
  state.counters["floor_p95_ms"] = b.p95;
  state.counters["floor_p99_ms"] = b.p99;
  std::printf("wall %5d items %-9s%s p50 %6.2f  p95 %6.2f  p99 %6.2f ms, %3d of %d frames drawn | "
              "floor (clear+swap) p50 %5.2f  p95 %5.2f  p99 %5.2f ms\n",
              items, scrolling ? "scrolling" : "at rest", all_effects ? " (effects all)" : "", f.p50, f.p95, f.p99, drawn, kFrames, b.p50,
              b.p95, b.p99);
  std::fflush(stdout);
}
BENCHMARK(BM_WallRender)
    ->ArgNames({"items", "scrolling", "effects_all"})
    ->Args({200, 0, 0})
    ->Args({200, 1, 0})
    ->Args({10000, 0, 0})
    ->Args({10000, 1, 0})
    ->Args({10000, 1, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
