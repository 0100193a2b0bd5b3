#pragma once

// The side menu at the left of the heads-up layer: the four category
// headers (Channels, Shopping, Places, Local), each followed by a section
// that shows the side-menu list of the layout on show. It animates the
// opening and closing of sections and its own width, and publishes the
// width as "sys.sidebar-width". The layout manager hands it layouts and
// resets it; the sidebar menu controller sets the headers up.
//
// Threading: the application thread only.

#include <memory>
#include <string>
#include <vector>

#include "src/core/render/nine_part_image.h"
#include "src/core/toolkit/animated_float.h"
#include "src/core/toolkit/layer_2d.h"
#include "src/core/views/sidebar/layout.h"
#include "src/core/views/sidebar/sidebar_menu_controller.h"
#include "src/core/views/sidebar/sidebar_menu_header.h"
#include "src/core/views/sidebar/sidebar_menu_section.h"

namespace lumetra {

class UIController;

class SidebarMenu : public Layer2D {
 public:
  static constexpr int32_t kHeaderCount = 4;
  static constexpr float kAnimationSeconds = 0.3f;
  static constexpr float kWidthFraction = 0.27f;
  static constexpr float kMaxWidth = 300;
  static constexpr char16_t kWidthProperty[] = u"sys.sidebar-width";

  explicit SidebarMenu(UIController* owner);
  ~SidebarMenu() override;

  bool clipsHits() override;
  bool containsPoint(float x, float y) override;
  void update(Window* window) override;
  void layout() override;
  void draw(Window* window) override;
  void attachedToWindow(Window* window) override;

  void SetLayout(const Layout& layout);
  void Reset();
  void SetExpanded(int32_t index, bool expanded);
  void UnhighlightPlacesHeader();
  float GetMaxWidth() const;
  bool IsAnyHeaderHighlighted() const;
  // The background's opacity factor: 1 while a header is highlighted, else
  // the progress of the width animation.
  float BackgroundProgress();

  SidebarMenuHeader& header(int32_t index) { return *headers[index]; }
  SidebarMenuSection& section(int32_t index) { return *sections[index]; }

  UIController* const controller;
  const int32_t headerCount = kHeaderCount;
  NinePartImage background;
  int32_t selectedIndex = kHeaderCount;
  std::vector<std::unique_ptr<SidebarMenuHeader>> headers;
  std::vector<std::unique_ptr<SidebarMenuSection>> sections;
  std::vector<AnimatedFloat> sectionHeights;
  AnimatedFloat width;
  bool firstLayout = true;
  // The greatest height the heads-up layer leaves the menu.
  float maxHeight = 0;

 private:
  // The last header's style for its expanded state and content.
  void UpdateLastHeaderStyle(bool expanded);
  bool FadeLayerShown() const;
};

}  // namespace lumetra
