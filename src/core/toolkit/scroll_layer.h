#pragma once

// The vertically scrolling container of the flat interface: it holds one
// content layer taller than itself, clips it to its own rectangle and moves
// it by the wheel, by its scroll bar and by its owner's calls, gliding
// toward the target offset. The offset is the content's bounds y (the
// origin of its local coordinates), so scrolling never moves the content's
// frame. The layer owns its bar; the content belongs to the owner.
// Application thread only.

#include "src/core/toolkit/layer_2d.h"
#include "src/core/toolkit/scroll_bar.h"

namespace lumetra {

class ScrollLayer : public Layer2D, public ScrollBar::Listener {
 public:
  // The bar's share of a layer with a bottom reserve leaves this free.
  static constexpr float kBottomReserve = 20;
  // How much of the way to the target the glide covers per second.
  static constexpr float kGlideRate = 10;
  // A wheel notch (5) moves the bar by 10 units of content height per unit.
  static constexpr float kWheelFactor = 10;

  ScrollLayer();
  ~ScrollLayer() override;

  void update(Window* window) override;
  void layout() override;
  void draw(Window* window) override;
  void postDraw(Window* window) override;
  bool scrollWheel(const InputEvent& event) override;
  bool clipsHits() override { return true; }

  void scrollBarMoved(ScrollBar* bar) override;

  // Replaces the content (a child of this layer from then on) and keeps the
  // bar drawn over it.
  void SetContent(Layer2D* layer);
  // Whole units, within 0 and the content's overflow.
  void ScrollTo(float offset, bool animate);
  // The bar position of an offset: 0 without content or overflow.
  float PositionFraction(float offset);
  // After the owner moved the content's bounds y itself.
  void SyncWithContent();
  // The content's overflow past this layer's height, at least 0.
  float MaxOffset();

  Layer2D* content = nullptr;
  ScrollBar scroll_bar;
  float target_offset = 0;
  bool smooth = true;
  bool bottom_reserve = false;

 private:
  bool clip_pushed_ = false;
};

}  // namespace lumetra
