#pragma once

// The overlay over the content: the upper and lower tool bars, the side
// menu, the panels and the status panel, placed in window pixels. It hides
// and shows the tool bars with a half-second slide and fade, publishes
// "sys.toolbars-visible", and tells the wall which part of the window it
// leaves free.
//
// A first form: hiding and showing the tool bars (with the sticky request),
// the content area, the visible area, the pixel transform and the placing
// of the bars are here; the automatic hiding after inactivity in the detail
// view and the layout button come with the heads-up layer's own issue. The
// tooltip label is its last child, so it is drawn over everything else.
//
// Threading: the application thread only.

#include "src/core/app/lm_rect.h"
#include "src/core/app/signals.h"
#include "src/core/ui/animated_float.h"
#include "src/core/ui/focus_behavior.h"
#include "src/core/ui/layer.h"
#include "src/core/ui/lower_nav_layer.h"
#include "src/core/ui/sidebar/panel_container.h"
#include "src/core/ui/sidebar/about_panel.h"
#include "src/core/ui/sidebar/panel_layer.h"
#include "src/core/ui/sidebar/sidebar_menu.h"
#include "src/core/ui/sidebar/status_panel.h"
#include "src/core/ui/tooltip.h"
#include "src/core/ui/upper_nav_layer.h"

namespace lumetra {

class ContentDisplayLayer;
class ContentLayer;
class UIController;

class HudLayer : public Layer, public has_slots {
 public:
  static constexpr float kSlideSeconds = 0.5f;

  explicit HudLayer(UIController* owner);
  ~HudLayer() override;

  FocusBehavior* focusBehavior() override { return &containerFocus; }
  void applyTransform(Matrix4& m) override;
  void update(Window* window) override;
  void layout() override;

  // Follows the content layer's display changes (each shows the bars).
  void ConnectContentLayer(ContentLayer* content);
  void ShowToolbars(ContentDisplayLayer* display);
  // A sticky request holds against automatic ones until the next sticky
  // one.
  void SetToolbarsHidden(bool hidden, bool sticky);
  // The part of the window the bars and the side menu leave free, in
  // window pixels; |narrow| also keeps inside the foreground layout's
  // visible area when that leaves enough room.
  LmRect GetContentArea(bool narrow);
  void SetVisibleArea(const LmRect& rect);
  void PositionToolbars();

  UIController* const owner;
  float width = 0;
  float height = 0;
  bool toolbarsHidden = false;
  bool sticky = false;
  AnimatedFloat visibilityAnimation;
  double lastActivityTime = 0;
  double visibility = 1;
  LmRect visibleArea;
  SidebarMenu sidebarMenu;
  UpperNavLayer upperNav;
  LowerNavLayer lowerNav;
  PanelContainer panelContainer;
  StatusPanel statusPanel;
  AdPanel aboutPanel;
  Tooltip tooltip;
  ContainerFocusBehavior containerFocus;
};

}  // namespace lumetra
