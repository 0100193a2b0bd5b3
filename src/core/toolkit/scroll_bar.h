#pragma once

// The slim vertical bar of a scroll layer: 13 units wide, a thumb from the
// UI-parts atlas whose length shows the visible share of the content, and
// a position from 0 (top) to 1 (bottom) reported to its listener as the
// thumb is dragged or the track pressed. Application thread only.

#include "src/core/render/three_part_image.h"
#include "src/core/toolkit/layer_2d.h"

namespace lumetra {

class ScrollBar : public Layer2D {
 public:
  class Listener {
   public:
    virtual ~Listener() = default;
    virtual void scrollBarMoved(ScrollBar* bar) = 0;
  };

  static constexpr float kWidth = 13;
  // The track runs from 4 below the top to 4 above the bottom.
  static constexpr float kTrackInset = 4;
  static constexpr float kMinThumbLength = 15;
  static constexpr float kThumbX = 3;
  static constexpr float kThumbWidth = 7;
  static constexpr float kThumbCap = 4;
  static constexpr float kInitialOpacity = 0.2f;

  ScrollBar();

  void getSize(float* width, float* height) override;
  void draw(Window* window) override;
  bool mouseDown(const InputEvent& event) override;
  void mouseDragged(const InputEvent& event) override;

  // Clamped to 0..1; the listener hears of it.
  void SetPosition(float fraction);

  float TrackLength() const { return bounds.height - 2 * kTrackInset; }
  float ThumbLength() const;
  float ThumbTop() const;

  Listener* listener = nullptr;
  ThreePartImage thumb_image;
  float position = 0;
  float visible_fraction = 0;
  float drag_start_position = 0;
  bool dragging_thumb = false;
};

}  // namespace lumetra
