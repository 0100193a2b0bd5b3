#pragma once

#include <string>
#include <vector>

#include "src/core/render/aligned.h"
#include "src/core/render/input_event.h"
#include "src/core/render/matrix4.h"
#include "src/core/toolkit/focus_behavior.h"

namespace lumetra {

class Window;
class WindowController;

// A node of the drawn tree. It keeps the tree links, opacity and hidden
// flags, layout flags, tooltip and hover time; the frame loop updates, lays
// out, draws, hit-tests and feeds input to it through its virtual
// operations. A parent does not own its children: the object that embeds or
// allocates a layer deletes it, and a deleted layer leaves its parent.
// Application thread only.
class Layer : public Aligned<16> {
 public:
  static constexpr float kMinVisibleOpacity = 0.003921569f;  // 1/255

  Layer() = default;
  Layer(const Layer&) = delete;
  Layer& operator=(const Layer&) = delete;

  // Virtual operations, in slot order.
  virtual ~Layer();
  virtual void getSize(float* width, float* height);
  virtual Layer* hitTest(float x, float y, const Matrix4& parent);
  virtual bool clipsHits() { return false; }
  virtual bool ignoresHits() { return false; }
  virtual bool containsPoint(float /*x*/, float /*y*/) { return false; }
  virtual FocusBehavior* focusBehavior() { return &focus_behavior; }
  virtual void applyTransform(Matrix4& /*m*/) {}
  virtual void update(Window* /*window*/) {}
  virtual void layout() {}
  virtual void draw(Window* /*window*/) {}
  virtual void postDraw(Window* /*window*/) {}
  virtual void layoutInvalidated() {}
  virtual bool mouseDown(const InputEvent& /*event*/) { return false; }
  virtual void mouseDragged(const InputEvent& /*event*/) {}
  virtual void mouseUp(const InputEvent& /*event*/) {}
  virtual void mouseMoved(const InputEvent& /*event*/) {}
  virtual void mouseEntered() {}
  virtual void mouseExited() {}
  virtual bool scrollWheel(const InputEvent& /*event*/) { return false; }
  virtual bool becomeFocus() { return true; }
  virtual bool resignFocus() { return true; }
  virtual bool keyDown(const InputEvent& /*event*/) { return false; }
  virtual bool keyUp(const InputEvent& /*event*/) { return false; }
  virtual void keyChar(const InputEvent& /*event*/) {}
  virtual void attachedToWindow(Window* /*window*/) {}
  virtual void detachedFromWindow(Window* /*new_window*/) {}

  // Tree.
  void AddChild(Layer* child);
  void RemoveFromParent();
  void BringToFront();
  static void MoveBelow(Layer* layer, Layer* sibling);
  void SetWindow(Window* window);
  bool IsHoverWithin() const;
  WindowController* GetController() const;
  void set_tooltip(const std::u16string& text) { tooltip = text; }
  void SetFocused(bool take);
  bool IsDescendantOf(const Layer* ancestor) const;

  // Layout.
  void SetNeedsLayout();
  void LayoutIfNeeded();

  // Coordinates.
  Matrix4 GetAccumulatedTransform(const Matrix4& start);
  PlanePoint ConvertFromWindow(float x, float y);
  PlanePoint ConvertToWindow(float x, float y);

  // Fields.
  Window* window = nullptr;
  Layer* parent = nullptr;
  std::vector<Layer*> children;
  DefaultFocusBehavior focus_behavior;
  float opacity = 1;
  bool hidden = false;
  bool needs_layout = false;
  bool child_needs_layout = false;
  bool in_layout = false;
  std::u16string tooltip;
  double hover_start_time = 0;

 private:
  // The local point of the last hit test with the matrix and pointer it came
  // from. The hover test runs on every tick over a mostly still tree, so a
  // layer that has not moved under a still pointer reuses it instead of
  // inverting its matrix again. Keys compare bit for bit: a reused point is
  // the very one a fresh inverse gives.
  struct HitPoint {
    Matrix4 matrix;
    float x = 0, y = 0;
    PlanePoint local;
    bool valid = false;
  };
  PlanePoint LocalHitPoint(const Matrix4& m, float x, float y);
  HitPoint last_hit_;
};

// The largest whole number not above the value, as a float.
float FloorFloat(float value);

}  // namespace lumetra
