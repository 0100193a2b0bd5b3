#pragma once

// The section under one category header: one row of buttons per subheader
// of the side-menu list on show and, under the current subheader, its
// items in a category menu, inside a scroller that scrolls the items by
// the wheel or its bar when they do not fit the height left to them. The
// section cuts its content off at its own rectangle, so rows appear and
// vanish as the menu opens and closes it.
//
// Threading: the application thread only.

#include <memory>
#include <vector>

#include "src/core/toolkit/button.h"
#include "src/core/toolkit/layer_2d.h"
#include "src/core/toolkit/scroll_layer.h"
#include "src/core/views/sidebar/category_menu.h"
#include "src/core/views/sidebar/layout.h"

namespace lumetra {

class LayoutManager;

class SidebarMenuSection : public Layer2D, public CategoryMenu::Listener {
 public:
  // Rows start this far in; the category menu this far.
  static constexpr float kRowIndent = 33;
  static constexpr float kMenuIndent = 23;
  static constexpr float kTop = 5;
  static constexpr float kMenuFadeSeconds = 0.25f;

  // One row: a subheader's buttons.
  class ButtonVec : public Layer2D {
   public:
    explicit ButtonVec(SidebarMenuSection* owner) : section(owner) {}
    ~ButtonVec() override;
    void layout() override;
    // The width the section counts: offsets and widths, without a
    // stretched last button.
    float RowWidth() const;

    SidebarMenuSection* const section;
    std::vector<std::unique_ptr<Button>> buttons;
    std::vector<PlanePoint> offsets;
    PlanePoint rowOffset;
    bool stretch = false;
  };

  explicit SidebarMenuSection(LayoutManager* manager);
  ~SidebarMenuSection() override;

  void getSize(float* width, float* height) override;
  void layout() override;
  void draw(Window* window) override;
  void postDraw(Window* window) override;

  void SetLayout(const Layout& layout);
  void Clear();
  bool IsEmpty() const { return rows.empty() && categoryMenu.items.empty(); }

  // CategoryMenu::Listener.
  void itemSelected(CategoryMenu* menu, int32_t index) override;
  void itemChosenAgain(CategoryMenu* menu, int32_t index) override;

  LayoutManager* layoutManager;
  std::vector<std::unique_ptr<ButtonVec>> rows;
  CategoryMenu categoryMenu;
  // Holds the category menu.
  ScrollLayer scroller;
  int32_t currentSubheader = -1;
  float availableHeight = 0;
  float reveal = 1;

 private:
  bool MenuShown() const { return !categoryMenu.hidden && categoryMenu.fade.to == 1; }
  float RowsHeight() const;
  // The category menu's width (and its scroll bar's when its items do not
  // fit) by the height left to it.
  LmRect CategoryArea() const;
  void PlaceScroller(float y, const LmRect& area);
  void RemoveRows();
  void HideMenu();
};

}  // namespace lumetra
