#pragma once

// A Layer2D for tests that writes every handler call into a shared trace
// ("a.mouseDown", "b.draw 0.25") and answers the bubbling handlers as told.

#include <functional>
#include <string>
#include <vector>

#include "src/core/toolkit/focus_behavior.h"
#include "src/core/toolkit/layer_2d.h"

namespace ovtest {

class TraceLayer : public lumetra::Layer2D {
 public:
  TraceLayer(std::string name, std::vector<std::string>* trace)
      : name(std::move(name)), trace(trace) {}
  // A square of |size| units at (x, y) of its parent.
  TraceLayer(std::string name, std::vector<std::string>* trace, float x, float y, float size)
      : TraceLayer(std::move(name), trace) {
    SetFrame(x, y, size, size);
  }

  lumetra::FocusBehavior* focusBehavior() override;
  void update(lumetra::Window* window) override;
  void layout() override;
  void draw(lumetra::Window* window) override;
  void postDraw(lumetra::Window* window) override;
  void layoutInvalidated() override;
  bool mouseDown(const lumetra::InputEvent& event) override;
  void mouseDragged(const lumetra::InputEvent& event) override;
  void mouseUp(const lumetra::InputEvent& event) override;
  void mouseMoved(const lumetra::InputEvent& event) override;
  void mouseEntered() override;
  void mouseExited() override;
  bool scrollWheel(const lumetra::InputEvent& event) override;
  bool becomeFocus() override;
  bool resignFocus() override;
  bool keyDown(const lumetra::InputEvent& event) override;
  bool keyUp(const lumetra::InputEvent& event) override;
  void keyChar(const lumetra::InputEvent& event) override;
  void attachedToWindow(lumetra::Window* window) override;
  void detachedFromWindow(lumetra::Window* window) override;
  bool clipsHits() override { return clips_hits; }
  bool ignoresHits() override { return ignores_hits; }

  // Turns the layer into a focusable control.
  void MakeControl() { is_control = true; }

  std::string name;
  std::vector<std::string>* trace;
  bool takes_mouse_down = false;
  bool takes_scroll = false;
  bool takes_keys = false;
  bool agrees_to_become_focus = true;
  bool agrees_to_resign_focus = true;
  bool clips_hits = false;
  bool ignores_hits = false;
  bool trace_updates = true;
  // Runs inside layout(), e.g. to resize children.
  std::function<void()> on_layout;
  int layouts = 0;
  int layout_invalidations = 0;
  bool is_control = false;
  lumetra::ControlFocusBehavior control_focus{this};
  lumetra::InputEvent last_event;

 private:
  void Log(const std::string& what);
};

}  // namespace ovtest
