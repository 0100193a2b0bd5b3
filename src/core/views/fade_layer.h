#pragma once

// Darkens everything but the selected item while interactive mode is on:
// fades in to kShownOpacity over kFadeInSeconds when the mode turns on and
// out over kFadeOutSeconds when it turns off, from wherever the fade was. A
// click on it turns the mode off. The wall owns one, coloured black and
// fixed one unit in front of the eye so that it covers the window.
//
// Threading: the application thread only.

#include "src/core/app/signals.h"
#include "src/core/render/color.h"
#include "src/core/render/matrix4.h"
#include "src/core/toolkit/animated_float.h"
#include "src/core/toolkit/layer_2d.h"

namespace lumetra {

class UIController;

class FadeLayer : public Layer2D, public has_slots {
 public:
  static constexpr float kShownOpacity = 0.7f;
  static constexpr float kFadeInSeconds = 2.5f;
  static constexpr float kFadeOutSeconds = 0.3f;

  explicit FadeLayer(UIController* controller);
  ~FadeLayer() override;

  // A fixed transform other than the identity replaces the incoming matrix.
  void applyTransform(Matrix4& m) override;
  void update(Window* window) override;
  void draw(Window* window) override;
  bool mouseDown(const InputEvent& event) override;

  void interactiveModeChanged(bool on);

  UIController* const controller;
  Color color{1, 1, 1, 1};
  Matrix4 fixedTransform;
  AnimatedFloat fade;
  // Set by the wall: the next update applies the opacity and hidden state.
  bool refresh = false;
};

}  // namespace lumetra
