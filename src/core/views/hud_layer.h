#pragma once

// The overlay over the content: the upper and lower tool bars, the side
// menu, the panels and the status panel, placed in window pixels. It hides
// and shows the tool bars with a half-second slide and fade, publishes
// "sys.toolbars-visible", and tells the wall which part of the window it
// leaves free.
//
// Pointer motion, a wheel turn or a held button shows the bars; in the
// detail view they hide by themselves after kIdleSeconds of stillness
// unless the pointer rests over one of them, and the pointer hides with
// them. A sticky request (Alt+Escape) holds against all of that until the
// next sticky one. The tooltip label is its last child, so it is drawn over
// everything else.
//
// Threading: the application thread only.

#include "src/core/app/lm_rect.h"
#include "src/core/app/signals.h"
#include "src/core/toolkit/animated_float.h"
#include "src/core/toolkit/button.h"
#include "src/core/toolkit/focus_behavior.h"
#include "src/core/toolkit/layer.h"
#include "src/core/toolkit/tooltip.h"
#include "src/core/views/lower_nav_layer.h"
#include "src/core/views/sidebar/about_panel.h"
#include "src/core/views/sidebar/panel_container.h"
#include "src/core/views/sidebar/panel_layer.h"
#include "src/core/views/sidebar/sidebar_menu.h"
#include "src/core/views/sidebar/status_panel.h"
#include "src/core/views/upper_nav_layer.h"

namespace lumetra {

class ContentDisplayLayer;
class ContentLayer;
class UIController;

class HudLayer : public Layer, public has_slots {
 public:
  static constexpr float kSlideSeconds = 0.5f;
  static constexpr double kIdleSeconds = 2.5;
  // The side menu slides this many pixels left as the bars hide.
  static constexpr float kSidebarSlide = 25;

  explicit HudLayer(UIController* owner);
  ~HudLayer() override;

  FocusBehavior* focusBehavior() override { return &containerFocus; }
  void applyTransform(Matrix4& m) override;
  void update(Window* window) override;
  void layout() override;
  // The lower bar's background, under all the children.
  void draw(Window* window) override;

  // Follows the content layer's display changes (each shows the bars).
  void ConnectContentLayer(ContentLayer* content);
  void ShowToolbars(ContentDisplayLayer* display);
  // A sticky request holds against automatic ones until the next sticky
  // one.
  void SetToolbarsHidden(bool hidden, bool sticky);
  // A person's activity at |now|: the bars show, and the idle time that
  // hides them again in the detail view counts from then.
  void NoteActivity(double now);
  // The part of the window the bars and the side menu leave free, in
  // window pixels; |narrow| also keeps inside the foreground layout's
  // visible area when that leaves enough room.
  LmRect GetContentArea(bool narrow);
  void SetVisibleArea(const LmRect& rect);
  void PositionToolbars();
  // The window's pointer lies inside |bar|.
  bool IsPointerOver(Layer* bar);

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
  // The custom-UI layouts' button, sitting on top of the lower bar.
  Button layoutButton;
  AdPanel aboutPanel;
  Tooltip tooltip;
  ContainerFocusBehavior containerFocus;
};

}  // namespace lumetra
