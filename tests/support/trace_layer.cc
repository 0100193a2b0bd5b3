/*
 * Records the calls a layer receives as lines in a trace that several layers can share, so a test
 * can check their relative order. Flags set by the test decide what the bubbling and focus
 * handlers return, and the latest input event is kept as a copy for inspection.
 */
#include "tests/support/trace_layer.h"

#include <sstream>

#include "src/core/render/window.h"

namespace ovtest {

void TraceLayer::Log(const std::string& what) {
  // Without a trace nothing is written, but the counters, last_event and on_layout still work.
  if (trace)
    trace->push_back(name + "." + what);
}

lumetra::FocusBehavior* TraceLayer::focusBehavior() {
  return is_control ? static_cast<lumetra::FocusBehavior*>(&control_focus)
                    : Layer2D::focusBehavior();
}

void TraceLayer::update(lumetra::Window*) {
  if (trace_updates)
    Log("update");
}

void TraceLayer::layout() {
  ++layouts;
  Log("layout");
  // Runs after the line is logged, so whatever it triggers in child layers shows up later in the
  // trace.
  if (on_layout)
    on_layout();
}

void TraceLayer::draw(lumetra::Window* window) {
  std::ostringstream s;
  // The opacity is read from the window during the call, so the line shows the value in force for
  // this layer.
  s << "draw " << window->opacity;
  Log(s.str());
}

void TraceLayer::postDraw(lumetra::Window*) {
  Log("postDraw");
}

void TraceLayer::layoutInvalidated() {
  // Counted only, so invalidations add no lines between the traced calls.
  ++layout_invalidations;
}

bool TraceLayer::mouseDown(const lumetra::InputEvent& event) {
  last_event = event;
  Log("mouseDown");
  return takes_mouse_down;
}

void TraceLayer::mouseDragged(const lumetra::InputEvent& event) {
  last_event = event;
  std::ostringstream s;
  s << "mouseDragged " << event.drag_dx << ' ' << event.drag_dy;
  Log(s.str());
}

void TraceLayer::mouseUp(const lumetra::InputEvent& event) {
  last_event = event;
  std::ostringstream s;
  s << "mouseUp " << event.drag_dx << ' ' << event.drag_dy;
  Log(s.str());
}

void TraceLayer::mouseMoved(const lumetra::InputEvent& event) {
  last_event = event;
  Log("mouseMoved");
}

void TraceLayer::mouseEntered() {
  Log("mouseEntered");
}

void TraceLayer::mouseExited() {
  Log("mouseExited");
}

bool TraceLayer::scrollWheel(const lumetra::InputEvent& event) {
  last_event = event;
  std::ostringstream s;
  s << "scrollWheel " << event.wheel_dx << ' ' << event.wheel_dy;
  Log(s.str());
  return takes_scroll;
}

bool TraceLayer::becomeFocus() {
  // Logged before answering, so a refused request also leaves a line.
  Log("becomeFocus");
  return agrees_to_become_focus;
}

bool TraceLayer::resignFocus() {
  Log("resignFocus");
  return agrees_to_resign_focus;
}

bool TraceLayer::keyDown(const lumetra::InputEvent& event) {
  last_event = event;
  Log("keyDown");
  return takes_keys;
}

bool TraceLayer::keyUp(const lumetra::InputEvent& event) {
  last_event = event;
  Log("keyUp");
  return takes_keys;
}

void TraceLayer::keyChar(const lumetra::InputEvent& event) {
  last_event = event;
  Log("keyChar");
}

void TraceLayer::attachedToWindow(lumetra::Window*) {
  Log("attached");
}

void TraceLayer::detachedFromWindow(lumetra::Window*) {
  Log("detached");
}

}  // namespace ovtest
