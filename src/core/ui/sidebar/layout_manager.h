#pragma once

// The custom-UI layouts of the side menu. This first form keeps which
// layout is on show and its category; loading and showing layouts come with
// the sidebar.
//
// Threading: the application thread only.

#include <string>

namespace lumetra {

class LayoutManager {
 public:
  // True when a layout is on show and its category is |name| (exact).
  bool IsCurrentCategory(const std::u16string& name) const;
  // What is on show; an empty category means no layout.
  void SetCurrentCategory(const std::u16string& name) { currentCategory = name; }

 private:
  std::u16string currentCategory;
};

}  // namespace lumetra
