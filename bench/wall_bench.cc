// Scrolls a wall of 10,000 items from its first column to its last, one view
// width per step, letting the thumbnails of each step load over loopback
// HTTP (a distinct address per item, decoded for real). After every step it
// samples the bitmaps the cells hold, their bytes and the window's live
// textures. Printed next to them: the floor, the cells that lie within the
// view and its release margin in the same run — what the wall may keep
// whatever the feed's length. The maxima must stay at or under the floor.
// A second case prints the memory the same scroll leaves per cell it showed,
// a third what each opening of the detail view leaves.

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "src/core/app/string_utils.h"
#include "src/core/app/utf.h"
#include "src/core/feeds/content_feed.h"
#include "src/core/render/window.h"
#include "src/core/service/stats_log.h"
#include "src/core/views/detail_layer.h"
#include "src/core/views/wall_layer.h"
#include "tests/support/app_thread.h"
#include "tests/support/detail_view.h"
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

// A wall of kItems items over a loopback thumbnail route, in a recording
// window, on the application thread.
struct WallRig {
  ovtest::TestHttpServer server;
  ovtest::FreshProfile profile;
  ovtest::ManualClock clock;
  std::unique_ptr<ovtest::RecordingWindow> window;
  std::unique_ptr<WallLayer> wall;
  std::shared_ptr<lumetra::ContentFeed> feed;

  WallRig() {
    server.Route("/thumb.png", ovtest::TestHttpServer::Response::Text(
                                   ovtest::SolidPng(160, 120, {90, 120, 200, 255}), "image/png"));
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
        item->title = u"Photo " + lumetra::IntToWString(i);
        item->link = u"http://photos.example/p/" + lumetra::IntToWString(i);
        // About what a photo site's feed says of a picture.
        item->SetDescription(u"<p><a href=\"http://photos.example/p/" + lumetra::IntToWString(i) +
                             u"\"><img src=\"http://photos.example/t/" + lumetra::IntToWString(i) +
                             u".jpg\" width=\"240\" height=\"180\" alt=\"Photo\"/></a></p>"
                             u"<p>Evening light over the harbour, taken from the old pier on the "
                             u"way home. Posted by a member of the photo club.</p>");
        item->thumbnails.push_back({thumb + u"?n=" + lumetra::IntToWString(i), {}, {}});
        item->contents.push_back(
            {u"http://photos.example/media/" + lumetra::IntToWString(i) + u".jpg", {}, u"image/jpeg"});
        feed->AddItem(feed->GetUrl(), item, true);
      }
      feed->loadedRange = feed->bounds = lumetra::IndexRange{0, kItems};
      wall->SetFeed(feed);
      window->Tick();
    });
  }

  ~WallRig() {
    ovtest::RunOnAppThreadAndFlush([&] {
      window->SetRootLayer(nullptr);
      wall.reset();
      feed.reset();
      window.reset();
    });
  }

  // Scrolls from the first column to the last, one view width a step, each
  // step until its thumbnails have come; |settled| runs on the application
  // thread after every step. False when thumbnails stopped coming.
  template <typename Settled>
  bool ScrollEndToEnd(Settled settled) {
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
        if (busy && std::chrono::steady_clock::now() > until)
          return false;
        if (busy)
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      ovtest::RunOnAppThreadAndFlush([&] {
        settled();
        more = wall->targetScrollX < end;
        wall->targetScrollX += wall->viewWidth * wall->targetDistance;
      });
    }
    return true;
  }
};

void BM_ScrollWallEndToEnd(benchmark::State& state) {
  WallRig rig;
  Sample worst;
  double steps = 0, loads = 0;
  for (auto _ : state) {
    const bool done = rig.ScrollEndToEnd([&] {
      const Sample s = Measure(*rig.wall, *rig.window);
      worst.bitmaps = std::max(worst.bitmaps, s.bitmaps);
      worst.bytes = std::max(worst.bytes, s.bytes);
      worst.textures = std::max(worst.textures, s.textures);
      worst.floor = std::max(worst.floor, s.floor);
      ++steps;
    });
    if (!done) {
      state.SkipWithError("thumbnails did not arrive");
      return;
    }
    loads = static_cast<double>(rig.server.RequestsFor("/thumb.png").size());
  }
  state.counters["steps"] = steps;
  state.counters["thumbnail_requests"] = loads;
  state.counters["max_resident_bitmaps"] = static_cast<double>(worst.bitmaps);
  state.counters["max_bitmap_bytes"] = worst.bytes;
  state.counters["max_live_textures"] = worst.textures;
  state.counters["floor_cells_in_view_and_margin"] = static_cast<double>(worst.floor);
}
BENCHMARK(BM_ScrollWallEndToEnd)->Unit(benchmark::kMillisecond)->Iterations(1);

// Heap bytes in use and resident bytes. No malloc_trim first: nothing in the
// program calls it, and space freed inside an arena stays resident — what a
// person's browser holds is the figure that counts.
struct Memory {
  double heap = 0;
  double resident = 0;
};

Memory MemoryNow() {
  const struct mallinfo2 info = mallinfo2();
  Memory m;
  m.heap = static_cast<double>(info.uordblks + info.hblkhd);
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  m.resident = static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE));
  return m;
}

// What the wall holds for each cell it has shown and let go again: memory
// after the end-to-end scroll less before it, over the cells that held a
// thumbnail on the way. Next to it, the bytes of the cell's own data: the
// cell itself and its item's texts.
void BM_MemoryPerVisitedCell(benchmark::State& state) {
  WallRig rig;
  double own = 0;
  ovtest::RunOnAppThreadAndFlush([&] {
    for (size_t i = 0; i < rig.wall->cell_count(); ++i) {
      const lumetra::ContentItem& item = *rig.wall->cell(i)->item;
      size_t chars = item.guid.size() + item.title.size() + item.link.size() +
                     item.description.size();
      for (const lumetra::MediaContent& media : item.thumbnails)
        chars += media.url.size();
      own += static_cast<double>(sizeof(lumetra::WallCell) + chars * sizeof(char16_t));
    }
    own /= static_cast<double>(rig.wall->cell_count());
  });
  Memory before, after;
  std::vector<bool> visited(kItems);
  for (auto _ : state) {
    // The server's log of requests is the bench's, not the wall's.
    rig.server.ClearRequests();
    ovtest::RunOnAppThreadAndFlush([&] { before = MemoryNow(); });
    const bool done = rig.ScrollEndToEnd([&] {
      for (size_t i = 0; i < rig.wall->cell_count(); ++i) {
        if (rig.wall->cell(i)->thumbnail)
          visited[i] = true;
      }
    });
    if (!done) {
      state.SkipWithError("thumbnails did not arrive");
      return;
    }
    rig.server.ClearRequests();
    ovtest::RunOnAppThreadAndFlush([&] { after = MemoryNow(); });
  }
  const double cells = static_cast<double>(std::count(visited.begin(), visited.end(), true));
  state.counters["cells_visited"] = cells;
  state.counters["resident_bytes_per_cell"] = (after.resident - before.resident) / cells;
  state.counters["heap_bytes_per_cell"] = (after.heap - before.heap) / cells;
  state.counters["floor_own_data_bytes_per_cell"] = own;
}
BENCHMARK(BM_MemoryPerVisitedCell)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

namespace {

// The wall's detail view over a loopback feed whose items each have a
// picture, driven as the fixture of the detail view's tests drives it.
class DetailRig : public ovtest::DetailView {
 public:
  static constexpr int kPictureItems = 60;

  DetailRig() {
    itemCount = kPictureItems;
    server.Route("/picture.png", ovtest::TestHttpServer::Response::Text(
                                     ovtest::SolidPng(480, 360, {200, 120, 60, 255}), "image/png"));
    SetUp();
    const std::u16string picture = lumetra::Utf8ToWideString(server.Url("/picture.png"));
    OnApp([&] {
      for (int i = 0; i < kPictureItems; ++i) {
        Item(i)->contents.push_back(
            {picture + u"?n=" + lumetra::IntToWString(i), {}, u"image/png"});
      }
    });
  }
  ~DetailRig() override { TearDown(); }
  void TestBody() override {}

  // Opens item |index| full screen until its picture has come, then goes
  // back to the wall. False when either did not land.
  bool OpenAndClose(int index) {
    EnterDetail(index);
    if (HasFatalFailure())
      return false;
    const bool shown = TickUntil(0.016, [&] {
      const lumetra::OvLayoutLayer* layout = detail().currentLayout.get();
      return layout && layout->media_progress >= 1;
    });
    LeaveDetail();
    // What the window was told and the server was asked are the bench's
    // records, not the view's.
    picturesFetched += server.RequestsFor("/picture.png").size();
    server.ClearRequests();
    OnApp([&] { window()->ClearCalls(); });
    return shown && !HasFatalFailure();
  }

  // The bytes the session's log holds on purpose: its bounded trace of
  // events and the activity message it sends when the session ends.
  double LogBytes() {
    double bytes = 0;
    OnApp([&] {
      bytes = static_cast<double>(log()->events().size() * sizeof(lumetra::StatsLog::Event) +
                                  log()->log().SpaceUsedLong());
    });
    return bytes;
  }

  // Once the wall's thumbnail loads have ended: a load in flight is no
  // leftover.
  Memory Now() {
    TickUntil(0.016, [&] { return wall().busy_loaders() == 0; });
    Memory m;
    OnApp([&] { m = MemoryNow(); });
    return m;
  }

  ovtest::TestHttpServer server;
  size_t picturesFetched = 0;
};

// What opening the detail view and going back leaves behind, per open,
// after a first round of opens has filled what is filled once (the UI
// parts, the text of the bars, the picture caches). Arg 0 opens one item
// every time, arg 1 a different item each time. Next to it, the floor: the
// bytes the session's log gains per open, which the program keeps on
// purpose (its trace is bounded, its message goes when the session ends).
void BM_MemoryPerDetailOpen(benchmark::State& state) {
  constexpr int kWarmOpens = 10;
  constexpr int kOpens = 40;
  const bool walk = state.range(0) != 0;
  DetailRig rig;
  auto index = [&](int n) { return walk ? n % DetailRig::kPictureItems : 3; };
  for (int n = 0; n < kWarmOpens; ++n) {
    if (!rig.OpenAndClose(index(n))) {
      state.SkipWithError("the detail view did not open with its picture");
      return;
    }
  }
  Memory before, after;
  double loggedBefore = 0, loggedAfter = 0;
  for (auto _ : state) {
    loggedBefore = rig.LogBytes();
    before = rig.Now();
    for (int n = kWarmOpens; n < kWarmOpens + kOpens; ++n) {
      if (!rig.OpenAndClose(index(n))) {
        state.SkipWithError("the detail view did not open with its picture");
        return;
      }
    }
    after = rig.Now();
    loggedAfter = rig.LogBytes();
  }
  if (rig.picturesFetched == 0) {
    state.SkipWithError("no picture was fetched");
    return;
  }
  state.counters["opens"] = kOpens;
  state.counters["pictures_fetched"] = static_cast<double>(rig.picturesFetched);
  state.counters["resident_bytes_per_open"] = (after.resident - before.resident) / kOpens;
  state.counters["heap_bytes_per_open"] = (after.heap - before.heap) / kOpens;
  state.counters["floor_session_log_bytes_per_open"] = (loggedAfter - loggedBefore) / kOpens;
}
BENCHMARK(BM_MemoryPerDetailOpen)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
