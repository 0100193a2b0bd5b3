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
#include "src/core/render/frame_clock.h"
#include "src/core/render/window.h"
#include "src/core/views/feed_controller.h"
#include "src/core/views/ui_controller.h"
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

int OrvellaIsWallSettled(int* waiting) {
  struct Answer {
    std::atomic<bool> settled{false};
    std::atomic<int> waiting{0};
  };
  auto answer = std::make_shared<Answer>();
  OnApplicationThread([answer] {
    Window* window = OpenWindow();
    WallLayer* wall = window ? Controller()->GetWallLayer() : nullptr;
    if (!wall)
      return;
    // Off screen nothing else need tick the window: a tick that moves no
    // time shows what arrived since the last one.
    if (g_held_time >= 0)
      window->Tick();
    const WallLayer::Settling settling = wall->GetSettling();
    answer->waiting = settling.waiting;
    switch (settling.state) {
      case WallLayer::SettleState::kLoading:
        // The held clock waits with the wall for what it loads.
        return;
      case WallLayer::SettleState::kMoving:
        // Everything in view is there: one frame as long as a stall brings
        // every eased value to its target. Where the camera lands other
        // cells may come into view, and they load before the next answer.
        if (g_held_time >= 0) {
          g_held_time += kSettleFrameSeconds;
          SetSteppedTickTime(g_held_time);
          window->Tick();
        }
        return;
      case WallLayer::SettleState::kSettled:
        answer->settled = true;
        return;
    }
  });
  if (waiting)
    *waiting = answer->waiting;
  return answer->settled ? 1 : 0;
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
    // Nothing that arrives from other threads lands in between, so the
    // frames drawn from a settled wall are the same whatever the loads took.
    double now = g_held_time >= 0 ? g_held_time : GetSystemTimeSeconds();
    for (int i = 0; i < frames; ++i) {
      now += step_seconds;
      SetSteppedTickTime(now);
      window->Tick();
      if (i + 1 < frames)
        window->Paint();
    }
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
