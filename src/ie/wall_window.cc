#include "src/ie/wall_window.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <utility>

#include "platform/win32/user.h"
#include "src/core/app/lm_rect.h"
#include "src/core/app/system_time.h"
#include "src/core/layout/ov_layout_layer.h"
#include "src/core/render/frame_clock.h"
#include "src/core/render/window.h"
#include "src/core/views/feed_controller.h"
#include "src/core/views/ui_controller.h"
#include "src/core/views/wall_cell.h"
#include "src/core/views/wall_layer.h"
#include "src/ie/page_item_listing.h"
#include "src/ie/plugin.h"
#include "src/ie/thread_queue_ie.h"
#include "src/win/frame_capture.h"

namespace lumetra {
namespace {

// The application thread answers a question in far less; a window's first
// frames (context, programs, textures) take longest.
constexpr auto kAppThreadLimit = std::chrono::seconds(60);
// The longest frame the window counts (a stall): every eased value lands.
constexpr double kSettleFrameSeconds = 1.0;

std::atomic<int> g_state{kOrvellaWallClosed};
// The held frame clock of an off-screen wall; < 0 while it follows the
// system clock. Application thread only.
double g_held_time = -1;

// Runs |work| on the application thread and waits for it (see
// ThreadQueueIE::RunAndWait).
bool OnApplicationThread(Task work) {
  return ThreadQueueIE::Instance()->RunAndWait(std::move(work), kAppThreadLimit);
}

UIController* Controller() {
  Plugin* plugin = Plugin::Current();
  return plugin ? plugin->GetUIController() : nullptr;
}

// The open wall's window, or null.
Window* OpenWindow() {
  UIController* ui = Controller();
  return ui && ui->IsOpen() ? ui->GetWindow() : nullptr;
}

void OpenWall(HWND host, bool off_screen, const ContentFeedPtr& feed) {
  if (off_screen) {
    g_held_time = GetSystemTimeSeconds();
    SetSteppedTickTime(g_held_time);
    // What starts animating before the window's first tick reads the frame
    // clock: it must start from the held time too, not from whenever the
    // clock last moved.
    SetFrameClock(g_held_time);
  }
  UIController* ui = Controller();
  RECT client{};
  const bool placed = ui && IsWindow(host) && GetClientRect(host, &client);
  const LmRect bounds{0, 0, static_cast<float>(client.right - client.left),
                      static_cast<float>(client.bottom - client.top)};
  if (!placed || !ui->SetupUI(host, bounds)) {
    g_held_time = -1;
    SetSteppedTickTime(-1);
    g_state = kOrvellaWallFailed;
    return;
  }
  ui->GetFeedController()->OpenFeed(feed);
  g_state = kOrvellaWallOpen;
}

bool IsSettled(WallLayer* wall) {
  if (!wall || !wall->feed || wall->cell_count() == 0 || wall->busy_loaders() != 0)
    return false;
  // A cell in view draws nothing until its layout is done: on a busy machine
  // the pictures can arrive before the layout workers have answered.
  const IndexRange visible = wall->VisibleCells();
  for (int32_t i = visible.begin; i < visible.end; ++i) {
    const OvLayoutLayer* layout = wall->cell(static_cast<size_t>(i))->layoutLayer.get();
    if (layout && layout->layout_state != OvLayoutLayer::kLayoutDone &&
        layout->layout_state != OvLayoutLayer::kLayoutFailed)
      return false;
  }
  for (size_t i = 0; i < wall->cell_count(); ++i) {
    if (wall->cell(i)->thumbnail)
      return true;
  }
  return false;
}

}  // namespace
}  // namespace lumetra

using namespace lumetra;

int OrvellaOpenActivePageWall(HWND host, int off_screen,
                              void (*emit)(const char* line, void* context), void* context) {
  g_state = kOrvellaWallOpening;
  const int answer = FindActivePageFeed(
      [host, off_screen](const ContentFeedPtr& feed) {
        // After the listing has answered: the window's making may talk to
        // the host's thread, which waits for that answer until then.
        ThreadQueueIE::Instance()->Post(
            [host, off_screen, feed] { OpenWall(host, off_screen != 0, feed); });
      },
      emit, context);
  if (answer != kOrvellaListOk)
    g_state = kOrvellaWallClosed;
  return answer;
}

int OrvellaGetWallState() {
  if (g_state != kOrvellaWallOpen)
    return g_state;
  // The wall may have closed itself.
  auto open = std::make_shared<std::atomic<bool>>(true);
  if (OnApplicationThread([open] { *open = OpenWindow() != nullptr; }) && !*open)
    g_state = kOrvellaWallClosed;
  return g_state;
}

void OrvellaResizeWall(int width, int height) {
  if (width <= 0 || height <= 0)
    return;
  ThreadQueueIE::Instance()->Post([width, height] {
    if (Window* window = OpenWindow())
      window->SetBounds(LmRect{0, 0, static_cast<float>(width), static_cast<float>(height)});
  });
}

int OrvellaIsWallSettled() {
  auto settled = std::make_shared<std::atomic<bool>>(false);
  OnApplicationThread([settled] {
    UIController* ui = Controller();
    *settled = OpenWindow() && IsSettled(ui->GetWallLayer());
  });
  return *settled ? 1 : 0;
}

int OrvellaRenderWallFrames(int frames, double step_seconds, unsigned char* rgba, int width,
                            int height) {
  struct Result {
    int code = -1;
    FramePixels pixels;
  };
  auto result = std::make_shared<Result>();
  const bool ran = OnApplicationThread([result, frames, step_seconds, width, height] {
    Window* window = OpenWindow();
    if (!window)
      return;
    if (static_cast<int>(window->bounds.width) != width ||
        static_cast<int>(window->bounds.height) != height) {
      result->code = -2;
      return;
    }
    // The system clock no longer moves the wall: each frame is one step on.
    double now = g_held_time >= 0 ? g_held_time : GetSystemTimeSeconds();
    // The ticks that ran while the pictures arrived each moved the wall by
    // its least step, and how many ran depends on the loads' timing. One
    // frame as long as a stall brings every value to its target first, so
    // the frames drawn start from the same wall whatever the loads took.
    now += kSettleFrameSeconds;
    SetSteppedTickTime(now);
    window->Tick();
    for (int i = 1; i < frames; ++i) {
      now += step_seconds;
      SetSteppedTickTime(now);
      window->Tick();
      window->Paint();
    }
    now += step_seconds;
    SetSteppedTickTime(now);
    window->Tick();
    result->code = PaintAndCapture(window, &result->pixels) ? 0 : -3;
    g_held_time = now;
    SetSteppedTickTime(now);
  });
  if (!ran)
    return -1;
  if (result->code == 0) {
    const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
    if (result->pixels.rgba.size() != bytes)
      return -3;
    std::memcpy(rgba, result->pixels.rgba.data(), bytes);
  }
  return result->code;
}

void OrvellaCloseWall() {
  OnApplicationThread([] {
    if (UIController* ui = Controller(); ui && ui->IsOpen())
      ui->close();
    g_held_time = -1;
    SetSteppedTickTime(-1);
  });
  g_state = kOrvellaWallClosed;
}
