/*
 * Builds a layout's list as rows of buttons plus one scrolling menu, and stacks them in the
 * section. SetLayout makes the rows from the subheaders and fills the menu from the current
 * subheader's items; layout then puts the menu under that subheader's row. The rows take their
 * height first and the menu gets what is left of availableHeight, scrolling when that is too
 * little. Choices in the menu go to the layout manager. While the section opens or closes, reveal
 * scales its height and the clip set in draw cuts off the rest.
 */
#include "src/core/views/sidebar/sidebar_menu_section.h"

#include <algorithm>

#include "src/core/app/string_utils.h"
#include "src/core/render/window.h"
#include "src/core/toolkit/button.h"
#include "src/core/views/sidebar/layout_button.h"
#include "src/core/views/sidebar/layout_manager.h"

namespace lumetra {

namespace {

// Keys of the button groups in a layout: this one holds the buttons of a subheader's row, the next
// two the buttons to the left and right of a menu item.
constexpr char16_t kTitleGroup[] = u"sb";
constexpr char16_t kLeftGroup[] = u"il";
constexpr char16_t kRightGroup[] = u"ir";
constexpr Color kCountColor{0.6f, 0.6f, 0.6f, 1};
// The right margin a stretched row leaves.
constexpr float kStretchMargin = 41;

// The result points into the map, so it is good only while the layout is alive and unchanged.
const LayoutButton* FirstOf(const LayoutButtonMap& map, const std::u16string& location) {
  const auto found = map.find(location);
  return found == map.end() || found->second.buttons.empty() ? nullptr
                                                             : &found->second.buttons.front();
}

}  // namespace

SidebarMenuSection::ButtonVec::~ButtonVec() = default;

// Each offset counts from the right edge of the button before. With offsets 4 and 6 and widths 20
// and 30, the buttons start at 4 and 30, and the row is 60 wide.
void SidebarMenuSection::ButtonVec::layout() {
  float right = 0;
  float height = 0;
  for (size_t i = 0; i < buttons.size(); ++i) {
    Button& button = *buttons[i];
    button.position_x = offsets[i].x + right;
    button.position_y = offsets[i].y;
    right = button.position_x + button.bounds.width;
    height = std::max(height, button.bounds.height);
  }
  // The last button takes the rest of the section's width. With a section of 300, a row offset of
  // 10 and the button at 30, it gets 300 - (10 + 30 + 41) = 219, and never less than 0.
  if (stretch && !buttons.empty()) {
    Button& last = *buttons.back();
    const float width =
        std::max(section->bounds.width - (rowOffset.x + last.position_x + kStretchMargin), 0.0f);
    last.SetBounds(LmRect{0, 0, width, last.bounds.height});
    last.stretch = true;
    right = last.position_x + width;
  }
  SetBounds(LmRect{0, 0, right, height});
}

// Leaves out a stretched last button, because its width is taken from the section's; counting it
// would make the section's size depend on itself. For offsets 4 and 6 and widths 20 and 30 this
// gives 30 when stretched, 60 when not.
float SidebarMenuSection::ButtonVec::RowWidth() const {
  float width = 0;
  for (size_t i = 0; i < buttons.size(); ++i) {
    width += offsets[i].x;
    if (!(stretch && i + 1 == buttons.size()))
      width += buttons[i]->bounds.width;
  }
  return width;
}

SidebarMenuSection::SidebarMenuSection(LayoutManager* manager) : layoutManager(manager) {
  categoryMenu.listener = this;
  scroller.SetContent(&categoryMenu);
  AddChild(&scroller);
}

// Rows and menu items go first, while the scroller and menu members they are used with still
// exist.
SidebarMenuSection::~SidebarMenuSection() {
  RemoveRows();
  categoryMenu.Empty();
}

// Rows are added as children by raw pointer, so each must leave the parent before clear destroys
// it.
void SidebarMenuSection::RemoveRows() {
  for (const std::unique_ptr<ButtonVec>& row : rows)
    row->RemoveFromParent();
  rows.clear();
}

void SidebarMenuSection::HideMenu() {
  categoryMenu.fade.SetTarget(0, false, 0);
  categoryMenu.Hide();
}

void SidebarMenuSection::SetLayout(const Layout& layout) {
  const LayoutList& list = layout.list;
  // An empty list leaves the section as it was; emptying it is Clear's work.
  if (list.IsEmpty())
    return;
  RemoveRows();
  for (const LayoutSubheader& subheader : list.subheaders) {
    auto row = std::make_unique<ButtonVec>(this);
    row->rowOffset = PlanePoint{subheader.offset.width, subheader.offset.height};
    row->stretch = subheader.stretch;
    const auto group = subheader.buttons.find(kTitleGroup);
    // A subheader with a title group gets one button for each entry; one without gets a single
    // button made from its own text, icon and action.
    if (group != subheader.buttons.end()) {
      for (const LayoutButton& source : group->second.buttons) {
        auto button = std::make_unique<Button>();
        ApplyLayoutButton(button.get(), source, layoutManager);
        row->offsets.push_back(PlanePoint{source.offset.width, source.offset.height});
        row->AddChild(button.get());
        row->buttons.push_back(std::move(button));
      }
    } else {
      auto button = std::make_unique<Button>();
      ApplyLayoutButton(button.get(), subheader.text, subheader.icon, subheader.resource,
                        subheader.filledRect, subheader.action, subheader.id, layoutManager);
      row->offsets.push_back(row->rowOffset);
      row->AddChild(button.get());
      row->buttons.push_back(std::move(button));
    }
    AddChild(row.get());
    rows.push_back(std::move(row));
  }
  categoryMenu.Empty();
  SetNeedsLayout();
  // The menu is filled only for an index within the list. With -1, or an index past the end, the
  // rows stay and the menu is hidden.
  if (list.currentSubheader >= 0 &&
      list.currentSubheader < static_cast<int32_t>(list.subheaders.size())) {
    currentSubheader = list.currentSubheader;
    const LayoutSubheader& subheader = list.subheaders[currentSubheader];
    for (size_t i = 0; i < subheader.items.size(); ++i) {
      const LayoutItem& item = subheader.items[i];
      std::vector<CategoryMenu::TextRun> runs = {{item.text.title, item.text.color.baseColor}};
      // A negative count means none is shown, while 0 is. A title "News" with count 12 reads "News
      // (12)", the count in grey.
      if (item.text.count >= 0)
        runs.push_back({u" (" + IntToWString(item.text.count) + u")", kCountColor});
      std::shared_ptr<Button> left;
      std::shared_ptr<Button> right;
      if (const LayoutButton* source = FirstOf(item.buttons, kLeftGroup)) {
        left = std::make_shared<Button>();
        ApplyLayoutButton(left.get(), *source, layoutManager);
      }
      if (const LayoutButton* source = FirstOf(item.buttons, kRightGroup)) {
        right = std::make_shared<Button>();
        ApplyLayoutButton(right.get(), *source, layoutManager);
      }
      categoryMenu.AddItem(runs, left, static_cast<int32_t>(i), item.selectionReplacement, right,
                           item.initialOffset.width, item.leftOffset.width,
                           item.rightOffset.width, item.rightAlign);
    }
    categoryMenu.Show();
    // The default item is selected once all items are in, and the list then starts at its top
    // without animation.
    categoryMenu.SetSelectedIndex(subheader.defaultItem);
    scroller.ScrollTo(0, false);
  } else if (MenuShown()) {
    HideMenu();
  }
  SetNeedsLayout();
}

void SidebarMenuSection::Clear() {
  RemoveRows();
  categoryMenu.Empty();
  categoryMenu.SetNeedsLayout();
  HideMenu();
  SetNeedsLayout();
}

void SidebarMenuSection::itemSelected(CategoryMenu* /*menu*/, int32_t index) {
  if (layoutManager)
    layoutManager->SelectItem(index, false);
}

void SidebarMenuSection::itemChosenAgain(CategoryMenu* /*menu*/, int32_t index) {
  if (layoutManager)
    layoutManager->ChooseItemAgain(index);
}

// Covers the top margin and the rows but not the menu. It reads the rows' bounds, so they count
// only as last laid out.
float SidebarMenuSection::RowsHeight() const {
  float height = kTop;
  for (const std::unique_ptr<ButtonVec>& row : rows)
    height += row->rowOffset.y + row->bounds.height;
  return height;
}

// With 400 available and rows taking 120, a menu of 500 gets 280 and extra width for the scroll
// bar, while one of 200 keeps its height and needs no bar. Rows that fill the space leave it 0.
LmRect SidebarMenuSection::CategoryArea() const {
  const float full = categoryMenu.natural_height;
  const float height = std::max(std::min(full, availableHeight - RowsHeight()), 0.0f);
  const float bar = full > height ? ScrollBar::kWidth : 0;
  return LmRect{0, 0, categoryMenu.natural_width + bar, height};
}

void SidebarMenuSection::PlaceScroller(float y, const LmRect& area) {
  scroller.SetFrame(kMenuIndent, y, area.width, area.height);
  scroller.SetNeedsLayout();
}

void SidebarMenuSection::getSize(float* width, float* height) {
  if (IsEmpty()) {
    *width = *height = 0;
    return;
  }
  // Rows and menu are laid out before measuring, since RowsHeight and CategoryArea read their
  // sizes.
  for (const std::unique_ptr<ButtonVec>& row : rows)
    row->LayoutIfNeeded();
  categoryMenu.LayoutIfNeeded();
  float w = 0;
  for (const std::unique_ptr<ButtonVec>& row : rows)
    w = std::max(w, row->RowWidth() + row->rowOffset.x + kRowIndent);
  float h = RowsHeight();
  if (MenuShown()) {
    const LmRect area = CategoryArea();
    w = std::max(w, kMenuIndent + area.width);
    h += area.height;
  }
  *width = w + 8;
  *height = h;
}

void SidebarMenuSection::layout() {
  if (IsEmpty()) {
    SetBounds(LmRect{0, 0, 0, 0});
    return;
  }
  float y = kTop;
  const LmRect area = CategoryArea();
  // Without rows there is no subheader row to follow, so the menu goes straight below the top
  // margin.
  if (rows.empty() && MenuShown()) {
    PlaceScroller(kTop, area);
    y += area.height;
  }
  for (size_t i = 0; i < rows.size(); ++i) {
    ButtonVec& row = *rows[i];
    // A stretched row depends on the section's width, which may have changed without the row being
    // marked, so it is laid out each time.
    if (row.stretch)
      row.SetNeedsLayout();
    row.LayoutIfNeeded();
    row.position_x = row.rowOffset.x + kRowIndent;
    row.position_y = y + row.rowOffset.y;
    y += row.rowOffset.y + row.bounds.height;
    // The rows after the current subheader move down by the menu's height.
    if (static_cast<int32_t>(i) == currentSubheader) {
      PlaceScroller(y, area);
      y += area.height;
    }
  }
  float width = 0;
  float height = 0;
  getSize(&width, &height);
  // The parent's width is the limit only once it has one; a parent still at 0 would otherwise
  // shrink the section to nothing.
  if (Layer2D* owner = dynamic_cast<Layer2D*>(parent))
    width = std::min(width, owner->bounds.width > 0 ? owner->bounds.width : width);
  // Children keep their full positions and only the section's height is scaled: with y at 240 and
  // reveal at 0.5 it is 120.
  SetBounds(LmRect{0, 0, width, reveal * y});
}

void SidebarMenuSection::draw(Window* target) {
  // Hides what lies beyond the section's current height while it is partly open. The clip lasts
  // until postDraw pops it, so the two must stay paired.
  target->PushClipRect(GetWindowRect());
}

void SidebarMenuSection::postDraw(Window* target) {
  target->PopClipRect();
}

}  // namespace lumetra
