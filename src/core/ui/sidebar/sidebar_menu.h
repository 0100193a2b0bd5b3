#pragma once

// The side menu of the heads-up layer, and its controller, which the UI
// controller creates at set-up. First forms: the menu is an empty layer
// whose size the heads-up layer and the content area read; its categories,
// the controller's selection and the layouts they open come with the
// sidebar.
//
// Threading: the application thread only.

#include <string>
#include <vector>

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

  // What the wall view asked the menu to open, in order; the categories
  // open their layouts and feeds once the menu has them.
  struct Request {
    enum Kind { kOpenCategory, kShowChannels, kSelectCategory } kind;
    std::u16string category;
    std::u16string name;  // the entry's name, or the key's address
    std::u16string query;
  };
  void OpenCategoryWithQuery(const std::u16string& category, const std::u16string& name,
                             const std::u16string& query) {
    requests.push_back({Request::kOpenCategory, category, name, query});
  }
  void ShowChannels(bool /*force*/) { requests.push_back({Request::kShowChannels, u"Channels", {}, {}}); }
  void SelectCategory(const std::u16string& category, const std::u16string& address,
                      bool /*force*/) {
    requests.push_back({Request::kSelectCategory, category, address, {}});
  }

  UIController* const controller;
  std::vector<Request> requests;
};

}  // namespace lumetra
