#pragma once

// The small layers a layout layer makes while it renders a layout: one per
// drawing call of the render pass, named by the node id the call carries.
// Each draws one thing, shows a tooltip or is a control; it animates its
// rectangle, its opacity and its own values over the owner's transition
// duration, so that a new pass turns the old picture into the new one.
// This file holds the base and the rectangle kinds; the text, button,
// media and text-field kinds have files of their own.
//
// Threading: the application thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "src/core/layout/ov_layout.h"
#include "src/core/render/color.h"
#include "src/core/toolkit/animated_color.h"
#include "src/core/toolkit/animated_float.h"
#include "src/core/toolkit/animated_rect.h"
#include "src/core/toolkit/layer_2d.h"

namespace lumetra {

class OvLayoutElement;
class OvLayoutLayer;

// The elements one render pass produced.
struct ElementSet {
  // Multiplies the opacity of every element of the set.
  float opacity = 1;
  // The layout scale in force when the set was rendered.
  float scale = 1;
  // Applied to elements that were not reused while the layer's size
  // animates.
  float stretch_x = 1;
  float stretch_y = 1;
  std::vector<OvLayoutElement*> elements;  // owned by the layer
  orvella_layout::OvLayoutPtr document;
};

class OvLayoutElement : public Layer2D {
 public:
  enum Type : int32_t {
    kTypeFillRect = 1,
    kTypeOutlineRect = 2,
    kTypeGradientRect = 3,
    kTypeMediaCell = 4,
    kTypeText = 5,
    kTypeTooltip = 7,
    kTypeButton = 8,
    kTypeTextField = 9,
  };

  explicit OvLayoutElement(OvLayoutLayer* owner);
  // Leaves its parent layer and its set.
  ~OvLayoutElement() override;
  OvLayoutElement(const OvLayoutElement&) = delete;
  OvLayoutElement& operator=(const OvLayoutElement&) = delete;

  virtual void FinishAnimations();
  // Fully covers its rectangle.
  virtual bool IsOpaque() { return false; }
  virtual int32_t GetType() = 0;
  // Scales the element's own metrics by |f| when it is reused across a
  // change of scale.
  virtual void Rescale(float /*f*/) {}
  virtual std::string GetDebugName() = 0;

  bool ignoresHits() override { return true; }
  bool clipsHits() override { return false; }
  void applyTransform(Matrix4& m) override;
  void update(Window* window) override;

  // Animates to |target| when asked and the element has a size; jumps
  // otherwise.
  void SetRect(const LmRect& target, bool animate);
  void SetOpacityTarget(float target);
  // The rectangle as shown: position less anchor times size, and size.
  LmRect VisibleRect() const;
  // The rectangle the element is heading for.
  LmRect TargetRect() const;
  float TransitionDuration() const;
  // Asks the element's window for a redraw.
  void MarkRedraw();

  std::string id;
  bool reused = false;
  OvLayoutLayer* const owner;
  ElementSet* set = nullptr;
  AnimatedRect rect;
  // The element's own opacity; 0 at creation.
  AnimatedFloat alpha;
};

class OvLayoutFillRect : public OvLayoutElement {
 public:
  using OvLayoutElement::OvLayoutElement;

  void SetColor(const Color& target);

  int32_t GetType() override { return kTypeFillRect; }
  std::string GetDebugName() override { return "OvLayoutFillRect"; }
  bool IsOpaque() override;
  void FinishAnimations() override;
  void update(Window* window) override;
  void draw(Window* window) override;

  bool color_set = false;
  AnimatedColor color{Color{1, 1, 1, 1}, Color{1, 1, 1, 1}};
};

class OvLayoutOutlineRect : public OvLayoutElement {
 public:
  using OvLayoutElement::OvLayoutElement;

  void SetLineWidth(float target);
  void SetColor(const Color& target);

  int32_t GetType() override { return kTypeOutlineRect; }
  std::string GetDebugName() override { return "OvLayoutOutlineRect"; }
  void Rescale(float f) override;
  void FinishAnimations() override;
  void update(Window* window) override;
  void draw(Window* window) override;

  bool width_set = false;
  AnimatedFloat line_width;
  bool color_set = false;
  AnimatedColor color{Color{1, 1, 1, 1}, Color{1, 1, 1, 1}};
};

class OvLayoutGradientRect : public OvLayoutElement {
 public:
  using OvLayoutElement::OvLayoutElement;

  void SetColors(const Color& first, const Color& second);
  void SetAngle(float radians);

  int32_t GetType() override { return kTypeGradientRect; }
  std::string GetDebugName() override { return "OvLayoutGradientRect"; }
  bool IsOpaque() override;
  void FinishAnimations() override;
  void update(Window* window) override;
  void draw(Window* window) override;

  bool angle_set = false;
  AnimatedFloat angle;
  bool color1_set = false;
  AnimatedColor color1;
  bool color2_set = false;
  AnimatedColor color2;

 private:
  // The corner colours and the inputs they were computed from.
  Color corners_[4];
  float cached_angle_ = 0;
  float cached_width_ = 0;
  float cached_height_ = 0;
  Color cached_color1_;
  Color cached_color2_;
  float cos_ = 1;
  float sin_ = 0;
  bool colors_dirty_ = true;
  bool angle_dirty_ = true;
};

// Invisible; its Layer tooltip is the text of the tooltip call.
class OvLayoutTooltip : public OvLayoutElement {
 public:
  using OvLayoutElement::OvLayoutElement;

  int32_t GetType() override { return kTypeTooltip; }
  std::string GetDebugName() override { return "OvLayoutTooltip"; }
};

}  // namespace lumetra
