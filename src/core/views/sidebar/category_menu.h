#pragma once

// The sub-menu a side-menu section shows under its current subheader: one
// row per item (an optional icon left, the item's title and, in grey, its
// count, an optional icon right) and a selection highlight that slides to
// the chosen row. Rows are chosen by their vertical position; only the
// release tells the listener, and a click on the row already selected
// tells it apart (itemChosenAgain), which most rows ignore.
//
// Threading: the application thread only.

#include <memory>
#include <string>
#include <vector>

#include "src/core/render/bitmap.h"
#include "src/core/render/color.h"
#include "src/core/render/three_part_image.h"
#include "src/core/views/sidebar/panel_layer.h"

namespace lumetra {

class Button;

class CategoryMenu : public PanelLayer {
 public:
  class Listener {
   public:
    virtual void itemSelected(CategoryMenu* menu, int32_t index) = 0;
    // A click on the row that was already selected: nothing by default.
    virtual void itemChosenAgain(CategoryMenu* /*menu*/, int32_t /*index*/) {}

   protected:
    virtual ~Listener() = default;
  };

  // One styled run of a row's text.
  struct TextRun {
    std::u16string text;
    Color color;
  };

  struct Item {
    BitmapPtr textBitmap;
    int32_t index = 0;
    int32_t selectionReplacement = -1;
    float y = 0;
    std::shared_ptr<Button> leftButton;
    std::shared_ptr<Button> rightButton;
    float initialOffset = 0;
    float leftOffset = 0;
    float rightOffset = 0;
    bool rightAlign = false;
  };

  static constexpr int kFontSize = 13;
  static constexpr float kHighlightAlpha = 0.7f;
  // The width the menu's rows may take: the side menu's greatest width.
  using MaxWidthSource = float (*)(const CategoryMenu* menu);

  CategoryMenu();
  ~CategoryMenu() override;

  void update(Window* window) override;
  void layout() override;
  void draw(Window* window) override;
  bool mouseDown(const InputEvent& event) override;
  void mouseDragged(const InputEvent& event) override;
  void mouseUp(const InputEvent& event) override;

  void AddItem(const std::vector<TextRun>& runs, std::shared_ptr<Button> left, int32_t index,
               int32_t selection_replacement, std::shared_ptr<Button> right,
               float initial_offset, float left_offset, float right_offset, bool right_align);
  void SetSelectedIndex(int32_t index);
  // Drops every item and the selection.
  void Empty();

  float RowHeight() const { return selectionImage.min_height; }
  // The text width a row may take before it is cut with "...".
  float TextWidthLimit(float left_offset, float right_offset, const Button* left,
                       const Button* right) const;

  Listener* listener = nullptr;
  std::vector<Item> items;
  int32_t selectedIndex = -1;
  float highlightY = 0;
  float highlightTargetY = 0;
  float highlightOpacity = 0;
  ThreePartImage selectionImage;
  // The size its rows need; its scroller may give it another width.
  float natural_width = 0;
  float natural_height = 0;
  bool pressedSelected = false;
  // The side menu's greatest width; 300 without one.
  float maxWidth = 300;

 private:
  BitmapPtr RenderRuns(const std::vector<TextRun>& runs, float width_limit) const;
  int32_t RowAt(float y) const;
};

}  // namespace lumetra
