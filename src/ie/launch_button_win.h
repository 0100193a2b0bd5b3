#pragma once

// The launch button of this platform: a small window that never takes
// activation, made a child of the window under the pointer when it is
// shown (a top-level one when there is none). It is not layered: it looks
// transparent because it paints the screen pixels it covered when shown
// under its picture, "launch.png" normally and "launch.down.png" while the
// pointer is over it or it is pressed. A press released inside it clicks.
//
// Threading: the application thread only; its window belongs to it.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/win32/win_types.h"
#include "src/ie/launch_button.h"

namespace lumetra {

class BitmapBufferBase;

class LaunchButtonWin final : public LaunchButton {
 public:
  static constexpr char16_t kWindowClass[] = u"LumetraLaunchButtonWindowClass";
  static constexpr char16_t kWindowTitle[] = u"LumetraLaunchButton";

  // The pictures of the installation (Plugin::GetResourcePath).
  LaunchButtonWin();
  // The pictures from these files; a missing or unreadable one is empty.
  LaunchButtonWin(const std::u16string& normal_path, const std::u16string& hover_path);
  ~LaunchButtonWin() override;
  LaunchButtonWin(const LaunchButtonWin&) = delete;
  LaunchButtonWin& operator=(const LaunchButtonWin&) = delete;

  void ShowAt(float x, float y, float width, float height) override;
  void Hide() override;
  bool IsMouseOver() override { return hovered; }
  void GetSize(float* width, float* height) override;
  std::shared_ptr<const BitmapBufferBase> GetBackgroundImage() override { return background; }
  void SetClickHandler(std::function<void()> handler) override;

  // For the pointer's state without a display: what the window's mouse
  // messages would have set.
  void SetMouseOver(bool over) { hovered = over && shown; }
  // A press and release inside the shown button.
  void Click();

  HWND window() const { return hwnd; }
  bool pressed_state() const { return pressed; }

  bool shown = false;
  int left = 0, top = 0, right = 0, bottom = 0;

 private:
  static LRESULT WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam);
  void CreateButtonWindow(HWND parent);
  void CaptureBackground();
  void Paint();

  HWND hwnd = nullptr;
  int width = 0;
  int height = 0;
  bool hovered = false;
  bool captured = false;
  bool pressed = false;
  std::shared_ptr<BitmapBufferBase> normalPicture;
  std::shared_ptr<BitmapBufferBase> hoverPicture;
  std::shared_ptr<BitmapBufferBase> background;
  std::function<void()> clickHandler;
};

}  // namespace lumetra
