#pragma once

// The base of every floating panel of the heads-up layer (the login,
// registration, notice, status, failure, about and send panels, the contact
// completion list). A panel is made hidden and transparent, fades in over
// 0.25 s when shown and out when hidden, tells its subclass before and after
// each change, closes on Escape, moves when dragged anywhere on its surface
// and, when resizable, resizes from the grip in its lower right corner. It
// can draw the popup background, a row of title buttons at its top right
// and a working spinner while it waits for an answer.
//
// The hidden flag is cleared when a fade-in starts and set only when a
// fade-out has ended, so a panel fading out still draws and takes hits.
//
// Threading: the application thread only; fades advance in the frame
// loop's update pass.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "src/core/render/bitmap_image.h"
#include "src/core/render/matrix4.h"
#include "src/core/render/nine_part_image.h"
#include "src/core/toolkit/animated_float.h"
#include "src/core/toolkit/button.h"
#include "src/core/toolkit/layer_2d.h"

namespace lumetra {

enum PanelStyle : int32_t {
  kPanelStylePopup = 1,
  kPanelStyleNone = 2,
};

enum PanelDragMode : int32_t {
  kPanelDragNone = 0,
  kPanelDragMove = 1,
  kPanelDragResize = 2,
};

// The spinner a panel shows while it waits: twelve atlas frames "spin0" to
// "spin11", each shown for one 0.075 s step.
class WorkingIndicator {
 public:
  static constexpr int kFrameCount = 12;
  static constexpr float kStepSeconds = 0.075f;

  WorkingIndicator(float x, float y);
  virtual ~WorkingIndicator() = default;

  void MoveTo(float x, float y) {
    this->x = x;
    this->y = y;
  }
  // In the owning panel's coordinates.
  void Draw(Window* window);

  int frame = 0;
  AnimatedFloat step;
  float x = 0, y = 0;
  float width = 0, height = 0;
  BitmapImage images[kFrameCount];
};

class PanelLayer : public Layer2D {
 public:
  static constexpr float kFadeSeconds = 0.25f;
  static constexpr float kTitleButtonSize = 24;
  static constexpr float kTitleButtonPitch = 26;
  // The grip's offset from the lower right corner.
  static constexpr float kGripInset = 12;
  static constexpr float kGripAlpha = 0.4f;
  static constexpr float kMinWidth = 200;
  static constexpr float kMinHeight = 120;

  PanelLayer();
  ~PanelLayer() override;

  void update(Window* window) override;
  void layout() override;
  void draw(Window* window) override;
  bool mouseDown(const InputEvent& event) override;
  void mouseDragged(const InputEvent& event) override;
  void mouseUp(const InputEvent& event) override;
  bool keyDown(const InputEvent& event) override;

  // The user dismissed the panel with Escape; called before it hides.
  virtual void panelCancelled() {}
  virtual void willShow() {}
  // The fade-in reached full opacity.
  virtual void didShow() {}
  virtual void willHide() {}
  // The fade-out ended; the hidden flag is already set.
  virtual void didHide() {}
  virtual void setOpacity(float value) { opacity = value; }
  // Shows the spinner at |point| (panel coordinates).
  virtual void startWorking(PlanePoint point);
  virtual void stopWorking();

  // Panels are shown and hidden only through these.
  void Show();
  void Hide();
  void SetStyle(PanelStyle value);
  // A title button; the row grows leftwards from the right edge.
  Button* AddTitleButton(const BitmapImage& normal, const BitmapImage& pressed_image,
                         const std::u16string& tooltip_text, std::function<void()> action);
  // One fade step: the opacity follows the fade; a finished fade-in calls
  // didShow, a finished fade-out hides the panel and calls didHide.
  void StepFade();
  // Where |other| stands when it shares this panel's lower right corner.
  PlanePoint SharedCornerPoint(const PanelLayer& other) const {
    return {position_x + bounds.width - other.bounds.width,
            position_y + bounds.height - other.bounds.height};
  }
  // True while a fade towards hidden runs.
  bool IsFadingOut() const { return fade.IsRunning() && fade.to == 0; }

  AnimatedFloat fade;
  NinePartImage background;
  BitmapImage grip_image;
  std::vector<std::unique_ptr<Button>> title_buttons;
  Layer2D grip_hit_layer;
  PanelStyle style = kPanelStyleNone;
  bool resizable = false;
  bool draggable = true;
  std::unique_ptr<WorkingIndicator> working_indicator;
  bool working = false;
  PanelDragMode drag_mode = kPanelDragNone;
  PlanePoint drag_origin;
  float drag_width = 0, drag_height = 0;

 protected:
  void RequestRedraw();
};

}  // namespace lumetra
