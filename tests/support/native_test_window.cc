/*
 * Lets a test on one thread follow the messages a native window handles on another. HandleMessage
 * updates a count and a list under the mutex and wakes waiters; a test takes the count with
 * handled(), causes a message, then passes that count to WaitForMoreThan. NativeScene supplies the
 * surroundings and makes windows wired to its controller and root.
 */
#include "tests/support/native_test_window.h"

#include <chrono>

#include "src/core/app/localization_manager.h"
#include "src/core/app/string_utils.h"
#include "src/core/app/url.h"
#include "tests/support/wait_deadline.h"

namespace ovtest {

NativeTestWindow::NativeTestWindow(lumetra::WindowController* controller, lumetra::RendererKind kind,
                                   std::atomic<int>* deletions)
    : lumetra::WindowWin(controller, kind), kind_(kind), deletions_(deletions) {}

NativeTestWindow::~NativeTestWindow() {
  if (deletions_)
    ++*deletions_;
}

bool NativeTestWindow::BeginFrame() {
  ++begin_frames;
  return true;
}

LRESULT NativeTestWindow::HandleMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Handled before counted, so a waiter that sees the count rise finds the message's effects done.
  const LRESULT result = lumetra::WindowWin::HandleMessage(hwnd, msg, wParam, lParam);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ++handled_;
    messages_.push_back(msg);
  }
  changed_.notify_all();
  return result;
}

int NativeTestWindow::handled() {
  std::lock_guard<std::mutex> lock(mutex_);
  return handled_;
}

bool NativeTestWindow::WaitForMoreThan(int seen) {
  std::unique_lock<std::mutex> lock(mutex_);
  // The predicate is tested before sleeping, so a message counted since handled() was read is not
  // missed.
  return changed_.wait_for(lock, kWaitDeadline, [&] { return handled_ > seen; });
}

std::vector<UINT> NativeTestWindow::messages() {
  std::lock_guard<std::mutex> lock(mutex_);
  return messages_;
}

namespace {

std::u16string DataResource(const std::u16string& name) {
  return lumetra::Utf8ToWideString(OV_SOURCE_DIR "/data/") + name;
}

}  // namespace

NativeScene::NativeScene(std::vector<std::string>* trace, float aspect) : root("root", trace) {
  lumetra::SetResourcePathResolver(&DataResource);
  lumetra::LocalizationManager::Instance()->Init();
  // An aspect of 1.6 gives x from -1.6 to 1.6, a width of 3.2.
  root.SetFrame(-aspect, -1, 2 * aspect, 2);
  root.position_z = -1;
  root.takes_mouse_down = root.takes_scroll = root.takes_keys = true;
  root.trace_updates = false;
}

NativeScene::~NativeScene() {
  lumetra::SetResourcePathResolver(nullptr);
}

NativeTestWindow* NativeScene::Make(int mode, HWND host, const lumetra::LmRect& bounds,
                                    std::atomic<int>* deletions) {
  auto* made = new NativeTestWindow(&controller, lumetra::kRendererPixomatic, deletions);
  // Set before placement, so code that placement triggers already finds the controller's window.
  controller.window = made;
  controller.focus_chain.window = made;
  made->SetPlacement(nullptr, mode, host, bounds);
  made->SetRootLayer(&root);
  return made;
}

}  // namespace ovtest
