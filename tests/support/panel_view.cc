/*
 * Drives a UI controller by running each step on the application thread and flushing the tasks it
 * leaves behind. SetUp installs strings, atlas, host and window maker before it creates the
 * controller; Open then sets up the UI and runs two frames. Tick advances the manual clock before
 * it runs a frame, and the pointer helpers turn pixels into plane points for the window.
 */
#include "tests/support/panel_view.h"

#include <chrono>
#include <thread>

#include "platform/win32/mm_timer.h"
#include "src/core/app/settings_override.h"
#include "src/core/toolkit/uiparts/ui_parts.h"
#include "src/core/views/hud_layer.h"
#include "src/core/views/main_layer.h"
#include "src/ie/thread_queue_ie.h"
#include "tests/support/app_thread.h"
#include "tests/support/installed_strings.h"
#include "tests/support/run_until_idle.h"
#include "tests/support/wait_deadline.h"

namespace ovtest {

using namespace lumetra;

void PanelView::SetUp() {
  OnApp([this] {
    profile.OpenSettings();
    ASSERT_TRUE(UseInstalledStrings());
    UIParts::Instance().ResetPath();
    ASSERT_TRUE(UIParts::Instance().Load());
    SetUIControllerHost(&host);
    UIController::ResetFirstOpenForTesting();
    UIController::SetWindowMakerForTesting([this](const LmRect& bounds, WindowController* controller,
                                                  std::shared_ptr<Screen> /*screen*/, int mode,
                                                  HWND /*host*/) -> Window* {
      auto made = std::make_unique<RecordingWindow>(controller);
      // Empty bounds get the default of 1000 x 700 pixels.
      made->bounds = bounds.IsEmpty() ? LmRect{0, 0, 1000, 700} : bounds;
      made->placement_mode = mode;
      made->Resize(made->bounds.width, made->bounds.height);
      // The fixture owns the window and the controller gets a bare pointer, so the windows have to
      // outlast the controller.
      windows.push_back(std::move(made));
      return windows.back().get();
    });
    ui.reset(UIController::Create());
    ASSERT_TRUE(ui);
  });
}

void PanelView::TearDown() {
  OnApp([this] {
    ui.reset();
    UIController::SetWindowMakerForTesting(nullptr);
    SetUIControllerHost(nullptr);
  });
  // A second round, so tasks posted by the controller's destruction have run before the windows
  // go.
  OnApp([this] { windows.clear(); });
  RemoveSettingOverrides(u"Localization");
}

void PanelView::OnApp(const std::function<void()>& fn) {
  RunOnAppThreadAndFlush(fn);
}

void PanelView::Open() {
  OnApp([this] { ASSERT_TRUE(ui->SetupUI(nullptr, LmRect())); });
  Tick(0);
  Tick(0.016);
}

void PanelView::Tick(double seconds) {
  clock.AdvanceSeconds(seconds);
  OnApp([this] {
    if (Window* shown = ui->GetWindow())
      shown->Tick();
  });
}

void PanelView::Run(double seconds, double step) {
  // Ten steps of 0.1 sum to just under 1 in doubles; the margin keeps Run(1, 0.1) at ten ticks,
  // not eleven.
  for (double t = 0; t < seconds - 1e-9; t += step)
    Tick(step);
}

void PanelView::RunTimers() {
  // The timer thread has to finish posting before the flush, or its ticks could stay in the queue.
  ovp::WaitForTimerThreadIdle();
  FlushQueue(ThreadQueueIE::Instance());
}

bool PanelView::WaitUntil(const std::function<bool()>& done) {
  const auto until = std::chrono::steady_clock::now() + kWaitDeadline;
  for (;;) {
    bool ok = false;
    OnApp([&] { ok = done(); });
    if (ok)
      return true;
    if (std::chrono::steady_clock::now() > until)
      return false;
    Tick(0.016);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

PlanePoint PanelView::Plane(float x, float y) const {
  // Needs a window to exist. At 350 pixels per unit and an aspect of 10/7, pixel (500, 350)
  // becomes (0, 0).
  const Window* w = window();
  return {x / w->pixels_per_unit - w->aspect, y / w->pixels_per_unit - 1};
}

void PanelView::Press(float x, float y) {
  OnApp([&] {
    const PlanePoint p = Plane(x, y);
    window()->HandleMouseButton(NativeEvent{}, true, 0, 1, 0, p.x, p.y);
  });
}

void PanelView::Move(float x, float y) {
  OnApp([&] {
    const PlanePoint p = Plane(x, y);
    window()->HandleMouseMove(NativeEvent{}, 0, p.x, p.y);
  });
}

void PanelView::Release(float x, float y) {
  OnApp([&] {
    const PlanePoint p = Plane(x, y);
    // The pointer moves first, so the layers see it arrive before the button goes up.
    window()->HandleMouseMove(NativeEvent{}, 0, p.x, p.y);
    window()->HandleMouseButton(NativeEvent{}, false, 0, 1, 0, p.x, p.y);
  });
}

void PanelView::Click(float x, float y) {
  Press(x, y);
  Release(x, y);
}

void PanelView::Key(uint16_t key, bool down) {
  OnApp([&] { window()->HandleKey(NativeEvent{}, key, down, 0); });
}

HudLayer& PanelView::hud() {
  return ui->GetMainLayer()->hud;
}

PanelContainer& PanelView::panels() {
  return *ui->GetPanelContainer();
}

}  // namespace ovtest
