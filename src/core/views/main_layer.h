#pragma once

// The root of a wall window's layer tree: it paints the background and
// holds the content (wall and detail view), the heads-up overlay and the
// drag pane, in that drawing order. It takes the presses, wheel turns and
// keys no other layer takes: Tab moves focus, F8 and Alt+Escape toggle the
// tool bars, Escape leaves full screen, Backspace and Alt+Left go back in
// the feed history and Alt+Right forward, as a browser's keys do (nothing
// around a wall in a window of its own goes back). It lives as long as its UI
// controller and is attached to each window the controller opens.
//
// Threading: the application thread only.

#include "src/core/toolkit/drag_pane.h"
#include "src/core/toolkit/layer.h"
#include "src/core/views/content_layer.h"
#include "src/core/views/hud_layer.h"

namespace lumetra {

class UIController;

class MainLayer : public Layer {
 public:
  static constexpr float kBackground = 0.05f;

  explicit MainLayer(UIController* controller);
  ~MainLayer() override;

  bool containsPoint(float /*x*/, float /*y*/) override { return true; }
  void draw(Window* window) override;
  bool mouseDown(const InputEvent& event) override;
  bool keyDown(const InputEvent& event) override;
  void attachedToWindow(Window* window) override;
  void detachedFromWindow(Window* new_window) override;

  UIController* const controller;
  HudLayer hud;
  ContentLayer content;
  DragPane dragPane;

 private:
  bool GoInHistory(bool forward);
};

}  // namespace lumetra
