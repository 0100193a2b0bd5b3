#pragma once

// One category's header in the side menu: its label image, an optional
// title and subtitle (the list header of the layout on show, in a capsule),
// the arrow that turns as its section opens, and the selection background
// of its place in the column (top, middle or bottom). It takes clicks (its
// controller's click function) and, for Places, drops of content items.
//
// Threading: the application thread only.

#include <functional>
#include <string>

#include "src/core/render/bitmap.h"
#include "src/core/render/bitmap_image.h"
#include "src/core/render/three_part_image.h"
#include "src/core/toolkit/animated_float.h"
#include "src/core/toolkit/drag_pane.h"
#include "src/core/toolkit/layer_2d.h"

namespace lumetra {

class SidebarMenu;
class SidebarMenuSection;

class SidebarMenuHeader : public Layer2D {
 public:
  enum Style { kStyleTop = 0, kStyleMiddle = 1, kStyleBottom = 2 };

  static constexpr float kExpandSeconds = 0.3f;
  static constexpr float kHighlightFadeSeconds = 0.15f;
  static constexpr float kSelectionAlpha = 0.7f;
  static constexpr float kLineAlpha = 0.1f;
  static constexpr float kTitleMaxWidth = 200;
  static constexpr float kSubtitleMaxWidth = 90;
  static constexpr int kFontSize = 12;
  // Answers of the drop-target operations.
  static constexpr int kDropNone = 0;
  static constexpr int kDropAccepted = 3;

  SidebarMenuHeader();
  ~SidebarMenuHeader() override;

  void getSize(float* width, float* height) override;
  void update(Window* window) override;
  void draw(Window* window) override;
  bool mouseDown(const InputEvent& event) override;
  void mouseDragged(const InputEvent& event) override;
  void mouseUp(const InputEvent& event) override;

  // As a drop target.
  int dragUpdate(const DragInfo& info);
  void dragExit() { dropHover = false; }
  bool dragDrop(const DragInfo& info);

  void SetLabel(const BitmapImage& label_image, const std::u16string& title_text);
  void SetStyle(int32_t new_style);
  void SetSubtitle(const std::u16string& text);
  void SetHighlighted(bool on);

  int32_t index = 4;
  BitmapImage label;
  BitmapPtr title;
  BitmapImage arrow;
  int32_t style = kStyleMiddle;
  ThreePartImage selectionImage;
  ThreePartImage capsule;
  BitmapPtr subtitle;
  bool highlighted = false;
  bool expanded = false;
  bool acceptsDrops = false;
  bool dropHover = false;
  AnimatedFloat highlightFade;
  AnimatedFloat expandFade;
  AnimatedFloat capsuleFade;
  SidebarMenuSection* section = nullptr;
  SidebarMenu* menu = nullptr;
  std::function<void()> clickFunction;

 private:
  bool SectionIsEmpty() const;
  // The content item of a drag that may be kept in Places, if any.
  static bool CarriesKeepableItem(const DragInfo& info);
};

}  // namespace lumetra
