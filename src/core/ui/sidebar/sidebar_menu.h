#pragma once

// The side menu of the heads-up layer, and its controller, which the UI
// controller creates at set-up. First forms: the menu is an empty layer
// whose size the heads-up layer and the content area read; its categories,
// the controller's selection and the layouts they open come with the
// sidebar.
//
// Threading: the application thread only.

#include "src/core/ui/layer_2d.h"

namespace lumetra {

class UIController;

class SidebarMenu : public Layer2D {
 public:
  explicit SidebarMenu(UIController* owner) : controller(owner) {}

  UIController* const controller;
  // The height the heads-up layer leaves the menu.
  float available_height = 0;
};

class SidebarMenuController {
 public:
  explicit SidebarMenuController(UIController* owner) : controller(owner) {}
  SidebarMenuController(const SidebarMenuController&) = delete;
  SidebarMenuController& operator=(const SidebarMenuController&) = delete;

  UIController* const controller;
};

}  // namespace lumetra
