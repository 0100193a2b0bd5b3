#pragma once

// The small scrolling control in the middle of the lower tool bar while the
// wall is shown: a left and a right arrow side by side with a nub over the
// seam. A press near the nub pushes the nub toward it, a press farther
// away pages the wall; dragging the nub scrolls the wall at a speed that
// grows with how far it is pulled, and the nub springs back on release
// (the wall coasts while it does). The lower tool bar owns, places and
// fades it.
//
// Threading: the application thread only.

#include "src/core/app/lm_rect.h"
#include "src/core/render/bitmap_image.h"
#include "src/core/toolkit/animated_point.h"
#include "src/core/toolkit/image_layer.h"

namespace lumetra {

class UIController;
class WallLayer;

class WallScroller : public Layer2D {
 public:
  // How far the nub may leave its rest place, in pixels.
  static constexpr float kMaxNubOffset = 56;
  // A press farther than kMaxNubOffset from the nub pages by this many wall
  // units and nudges the nub this many pixels.
  static constexpr float kPageUnits = 200;
  static constexpr float kPageNudge = 12;
  static constexpr float kSpringSeconds = 0.3f;
  // The nub scrolls only past this offset, this many units per pixel and
  // frame at viscosity 1.
  static constexpr float kDeadZone = 3;
  static constexpr float kUnitsPerPixel = 2.2f;

  class ScrollButton : public ImageLayer {
   public:
    ScrollButton(WallScroller* owner, bool left);
    bool ignoresHits() override { return false; }
    bool mouseDown(const InputEvent& event) override;
    void mouseUp(const InputEvent& event) override;

    WallScroller* const scroller;
    BitmapImage normalImage;
    BitmapImage pressedImage;
    const bool isLeft;
    bool pressed = false;
  };

  class Nub : public ImageLayer {
   public:
    explicit Nub(WallScroller* owner) : scroller(owner) {}
    bool ignoresHits() override { return false; }
    void update(Window* window) override;
    // Takes the press, so the drag and the release come here.
    bool mouseDown(const InputEvent& /*event*/) override { return true; }
    void mouseDragged(const InputEvent& event) override;
    void mouseUp(const InputEvent& event) override;

    WallScroller* const scroller;
    AnimatedPoint motion;
  };

  explicit WallScroller(UIController* controller);
  ~WallScroller() override;

  void update(Window* window) override;
  void layout() override;

  // Puts the nub |offset| pixels (at most kMaxNubOffset either way) from
  // rest, springing there when |animate|.
  void MoveNub(float offset, bool animate);
  // Moves the wall's scroll target by |units| (elastic past the ends),
  // dropping the selection first as any scroll of the wall does.
  void ScrollWall(float units);

  UIController* const controller;
  WallLayer* wall = nullptr;
  ScrollButton leftButton;
  ScrollButton rightButton;
  Nub nub;
  LmRect nubRest;
};

}  // namespace lumetra
