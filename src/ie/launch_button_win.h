#pragma once

// The launch button of this platform. This form keeps the button's state
// (shown rectangle, pointer over it, click handler) without a window of its
// own; pointer and click reach it through SetMouseOver and Click, as the
// button's window would pass them on.
//
// Threading: the application thread only.

#include <functional>

#include "src/ie/launch_button.h"

namespace lumetra {

class LaunchButtonWin final : public LaunchButton {
 public:
  // Takes its size from the picture "launch.png" of the installation.
  LaunchButtonWin();

  void ShowAt(float x, float y, float width, float height) override;
  void Hide() override;
  bool IsMouseOver() override { return hovered; }
  void GetSize(float* width, float* height) override;
  void SetClickHandler(std::function<void()> handler) override;

  void SetMouseOver(bool over) { hovered = over && shown; }
  // A press and release on the shown button.
  void Click();

  bool shown = false;
  int left = 0, top = 0, right = 0, bottom = 0;

 private:
  bool hovered = false;
  int width = 0;
  int height = 0;
  std::function<void()> clickHandler;
};

}  // namespace lumetra
