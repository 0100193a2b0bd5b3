/*
 * Drives a UI controller frame by frame without a real screen. SetUp installs the host and the
 * window factory, then makes the controller; Open makes it ask that factory for a window. From
 * then on a frame is a step of the manual clock followed by a Tick of the shown window. Work on
 * the controller goes through OnApp, which settles the layouts before it returns, so what one
 * frame started is there for the next.
 */
#include "tests/support/wall_view.h"

#include <chrono>
#include <thread>

#include "src/core/app/settings_override.h"
#include "src/core/app/shared_service_mgr.h"
#include "src/core/app/stored_property_group.h"
#include "src/core/app/string_utils.h"
#include "src/core/app/utf.h"
#include "src/core/toolkit/uiparts/ui_parts.h"
#include "src/core/views/feed_controller.h"
#include "src/core/views/main_layer.h"
#include "tests/support/app_thread.h"
#include "tests/support/installed_strings.h"
#include "tests/support/layout_settle.h"
#include "tests/support/wait_deadline.h"

namespace ovtest {

using namespace lumetra;

void WallView::SetUp() {
  OnApp([this] {
    profile.OpenSettings();
    // The side menu's layouts come from the maker's layout services; here
    // they stay on this machine, sent to a closed port of the loopback.
    SetSettingOverride(u"HttpRequest", u"ConnectTo",
                       u"discover.orvella.com::127.0.0.1:9 shopping.orvella.com::127.0.0.1:9 "
                       u"places.orvella.com::127.0.0.1:9");
    // A failed assertion leaves only this lambda: no controller is made, and TearDown then resets
    // an empty pointer.
    ASSERT_TRUE(UseInstalledStrings());
    SetUIControllerHost(&host);
    UIController::ResetFirstOpenForTesting();
    UIController::SetWindowMakerForTesting([this](const LmRect& bounds, WindowController* controller,
                                                  std::shared_ptr<Screen> /*screen*/, int mode,
                                                  HWND /*host*/) -> Window* {
      auto made = std::make_unique<RecordingWindow>(controller);
      made->bounds = bounds.IsEmpty() ? LmRect{0, 0, 1000, 700} : bounds;
      made->placement_mode = mode;
      made->Resize(made->bounds.width, made->bounds.height);
      modes.push_back(mode);
      // The fixture owns the window. The controller's bare pointer stays good as the vector grows,
      // since only the unique_ptrs move.
      windows.push_back(std::move(made));
      return windows.back().get();
    });
    ui.reset(UIController::Create());
  });
}

void WallView::TearDown() {
  // The controller goes while its host and factory are still installed. Both are cleared next,
  // because they refer to this fixture.
  OnApp([this] {
    ui.reset();
    UIController::SetWindowMakerForTesting(nullptr);
    SetUIControllerHost(nullptr);
    RemoveSettingOverrides(u"HttpRequest");
    RemoveSettingOverrides(u"Localization");
  });
  // The controller's parts go in tasks of their own; the windows after them.
  OnApp([this] { windows.clear(); });
}

void WallView::OnApp(const std::function<void()>& fn) {
  RunOnAppThreadAndFlush(fn);
  // The displays' layouts come back from the layout workers.
  SettleLayouts();
}

void WallView::Open() {
  OnApp([this] { ASSERT_TRUE(ui->SetupUI(nullptr, LmRect())); });
  // The first frame sets the frame clock to the manual one.
  Tick(0);
}

// The clock moves first, so the frame sees the new time; zero seconds gives a frame in which no
// time passes.
void WallView::Tick(double seconds) {
  clock.AdvanceSeconds(seconds);
  OnApp([this] {
    if (Window* shown = ui->GetWindow())
      shown->Tick();
  });
}

void WallView::ClickOn(lumetra::Layer2D& layer, float dx, float dy) {
  OnApp([&] {
    const lumetra::LmRect& r = layer.bounds;
    // Each axis chooses for itself: with x 10 and width 100, a dx of -1 gives 60 and a dx of 5
    // gives 15.
    const lumetra::PlanePoint p = layer.ConvertToWindow(r.x + (dx < 0 ? r.width / 2 : dx),
                                                        r.y + (dy < 0 ? r.height / 2 : dy));
    window()->HandleMouseButton(lumetra::NativeEvent{}, true, 0, 1, 0, p.x, p.y);
    window()->HandleMouseButton(lumetra::NativeEvent{}, false, 0, 1, 0, p.x, p.y);
  });
}

bool WallView::TickUntil(double seconds, const std::function<bool()>& done) {
  bool reached = false;
  // The condition is first asked after one frame, even if it held before. At 0.016 seconds a frame
  // this loop covers at most 0.96 seconds of manual time.
  for (int frame = 0; frame < kLandingFrames && !reached; ++frame) {
    Tick(seconds);
    OnApp([&] { reached = done(); });
  }
  const auto until = std::chrono::steady_clock::now() + kWaitDeadline;
  while (!reached && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    Tick(0);
    OnApp([&] { reached = done(); });
  }
  return reached;
}

void WallView::SetPreference(const char16_t* key, const std::u16string& value) {
  OnApp([&] { SharedServiceMgr::Instance().localConfig->Set(key, value, PropertyGroup::kChangeUser); });
}

void WallView::ShowItems(const std::shared_ptr<ContentFeed>& feed, int count,
                         const std::function<void(ContentItem&, int)>& fill) {
  OnApp([&] {
    feed->Initialize();
    for (int i = 0; i < count; ++i) {
      auto item = std::make_shared<ContentItem>(feed);
      item->guid = IntToWString(i);
      fill(*item, i);
      feed->AddItem(feed->GetUrl(), item, true);
    }
    // Equal ranges leave nothing of the feed outside what is loaded: five items give {0, 5} for
    // both.
    feed->loadedRange = feed->bounds = IndexRange{0, count};
    ui->GetFeedController()->SetFeed(feed);
  });
  // The three frames move the manual clock on by 48 ms in all, which a test that times something
  // must count.
  Tick(0.016);
  Tick(0.016);
  // The cells' layouts came back from the layout workers meanwhile: one
  // frame more places the wall by their sizes.
  Tick(0.016);
}

void WallView::UseInstalledAtlas() {
  // The folder is in place before the path is reset and the atlas loaded, so both steps meet the
  // new one.
  resources = std::make_unique<TestResourceFolder>(Utf8ToWideString(OV_SOURCE_DIR "/data/"));
  OnApp([] {
    UIParts::Instance().ResetPath();
    ASSERT_TRUE(UIParts::Instance().Load());
  });
}

lumetra::FeedController* WallView::feeds() {
  return ui->GetFeedController();
}

// The wall is held inside the main layer, so the reference is good only while that layer lives.
lumetra::WallLayer& WallView::wall() {
  return ui->GetMainLayer()->content.wall;
}

}  // namespace ovtest
