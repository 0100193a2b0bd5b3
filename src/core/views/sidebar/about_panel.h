#pragma once

// The about panel (AdPanel): a dark overlay over the whole view with the
// product logo, the client version, four buttons that open the maker's
// pages, the acknowledgements of the libraries used and a hint that a
// click closes it. A click beside its buttons, or Escape, closes it; while
// it is open it holds the keyboard focus, and the layer that had the focus
// gets it back when it closes.
//
// The badge tile (AdThumbLayer) of the lower tool bar: the product badge
// in a framed tile with an arrow in each corner; a click on it opens the
// about panel, unless a custom-UI layout gave it another image and action.
//
// Threading: the application thread only.

#include <functional>
#include <memory>

#include "src/core/render/bitmap_image.h"
#include "src/core/toolkit/button.h"
#include "src/core/toolkit/focus_behavior.h"
#include "src/core/toolkit/image_layer.h"
#include "src/core/views/sidebar/panel_layer.h"

namespace lumetra {

class AdPanel : public PanelLayer {
 public:
  static constexpr int kCreditCount = 4;
  static constexpr float kLogoWidth = 315;
  static constexpr float kLogoHeight = 308;

  AdPanel();
  ~AdPanel() override;

  FocusBehavior* focusBehavior() override { return &control_focus; }
  void layout() override;
  void draw(Window* window) override;
  bool mouseDown(const InputEvent& event) override;
  void mouseUp(const InputEvent& event) override;
  bool keyDown(const InputEvent& event) override;
  bool keyUp(const InputEvent& event) override;

  void Open();
  void Close();
  void UpdateFocus();

  void WebsiteClicked();
  void FeedbackClicked();
  void ShareClicked();
  void EnableClicked();

  ImageLayer logo;
  ImageLayer exit_hint;
  ImageLayer version_line;
  ImageLayer credits[kCreditCount];
  Button website_button;
  Button feedback_button;
  Button share_button;
  Button enable_button;
  bool open = false;
  Layer* saved_focus = nullptr;
  ControlFocusBehavior control_focus{this};

 private:
  void OpenPage(int32_t button_id, int32_t close_mode, const std::u16string& path);
};

class AdThumbLayer : public Layer2D, public Bitmap::Delegate {
 public:
  static constexpr float kArrowInset = 4;
  static constexpr float kArrowSize = 16;

  AdThumbLayer();
  ~AdThumbLayer() override;

  void draw(Window* window) override;
  bool mouseDown(const InputEvent& event) override;

  // The default badge "sa.orvella" and the about panel as the action.
  void ResetBadge();
  // A layout's badge: its image and its action.
  void SetBadge(const BitmapImage& image, std::function<void()> action);
  void OpenAboutPanel();

  void bitmapLoaded(Bitmap* bitmap) override;
  void bitmapFailed(Bitmap* bitmap) override { bitmapLoaded(bitmap); }

  BitmapImage tile_background;
  BitmapImage badge;
  BitmapImage top_right_arrow;
  BitmapImage bottom_right_arrow;
  BitmapImage bottom_left_arrow;
  Button arrow_button;
};

// The image's quad turned: left to right, top to bottom, or both (180
// degrees).
BitmapImage MirrorImage(const BitmapImage& image, bool left_right, bool top_bottom);

}  // namespace lumetra
