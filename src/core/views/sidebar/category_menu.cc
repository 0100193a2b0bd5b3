/*
 * Keeps a vertical list of rows whose text is rendered once into bitmaps, with one highlight
 * behind the selected row. AddItem renders the text and takes the row's buttons as hidden
 * children; layout stacks the rows, places the buttons and passes a changed size to the parent.
 * Presses and drags go through RowAt to SetSelectedIndex, which sets a target that update eases
 * toward frame by frame, while draw paints highlight, text and button images. maxWidth has to be
 * set before AddItem, because the text is cut to it there.
 */
#include "src/core/views/sidebar/category_menu.h"

#include <algorithm>
#include <cmath>

#include "src/core/render/ft_font.h"
#include "src/core/render/window.h"
#include "src/core/toolkit/button.h"
#include "src/core/toolkit/uiparts/ui_parts.h"

namespace lumetra {

namespace {

constexpr float kSelectionCap = 3;
constexpr float kTextPadding = 10;
constexpr float kStep = 0.0001f;

// |value| moved toward |target| by |k| of the distance, at least kStep;
// true while it moves.
bool Approach(float& value, float target, float k) {
  const float distance = target - value;
  if (std::fabs(distance) <= kStep) {
    // The snap onto the target still counts as movement, so the caller asks for one more redraw
    // and the final position reaches the screen.
    const bool moved = value != target;
    value = target;
    return moved;
  }
  float step = distance * k;
  // A share of a shrinking distance never quite arrives, so tiny steps are raised to kStep: with
  // 0.0005 left and k at 0.1 the step would be 0.00005 and becomes 0.0001.
  if (std::fabs(step) < kStep)
    step = distance > 0 ? kStep : -kStep;
  value += step;
  return true;
}

float Width(const std::shared_ptr<Button>& button) {
  return button ? button->bounds.width : 0;
}

}  // namespace

CategoryMenu::CategoryMenu()
    : selectionImage(UIParts::Instance().GetPart("sidebar.submenu.sel"), kSelectionCap, false) {
  // The rows are the only content; no frame.
}

// The buttons are shared and may outlive the menu, so they are detached from it first.
CategoryMenu::~CategoryMenu() {
  Empty();
}

float CategoryMenu::TextWidthLimit(float left_offset, float right_offset, const Button* left,
                                   const Button* right) const {
  // With maxWidth 300, no offsets and one button 16 wide, the text may take 300 - 20 - 16 = 264.
  // The result can be zero or negative; RenderRuns then returns no bitmap.
  float limit = maxWidth - (left_offset + right_offset + 20);
  if (right)
    limit -= right->bounds.width;
  if (left)
    limit -= left->bounds.width;
  return limit;
}

// Returns null without a font, without room or when the measured text is too small to draw. Layout
// and draw pass over an item without a bitmap, so it takes up no row space.
BitmapPtr CategoryMenu::RenderRuns(const std::vector<TextRun>& runs, float width_limit) const {
  FtFont* font = FtFont::Get(FtFont::kUiFace, kFontSize, 0);
  if (!font || width_limit <= 0)
    return BitmapPtr();
  const float line = font->GetLineHeight();
  // Two passes over the runs: measure (with the cut), then draw.
  auto pass = [&](Bitmap* target, int flags) {
    TextSize size;
    float pen_x = 0;
    for (const TextRun& run : runs) {
      if (pen_x >= width_limit)
        break;
      // Each run gets the width the earlier runs left over, so the ellipsis falls in the run that
      // crosses the limit and the loop drops the runs after it.
      const LmRect rect{pen_x, 0, width_limit - pen_x, line};
      const TextSize run_size = font->DrawText(run.text, target, rect, &run.color, flags);
      // The pen is rounded to a whole pixel so the next run starts on one; the rounding can pass
      // the limit, hence the clamp on the size below.
      pen_x = std::floor(pen_x + run_size.width + 0.5f);
      size.width = std::min(std::max(size.width, pen_x), width_limit);
      size.height = std::min(std::max(size.height, run_size.height), line);
    }
    return size;
  };
  const TextSize measured = pass(nullptr, kTextMeasureOnly | kTextEllipsis);
  if (measured.width < Bitmap::kMinDrawnSize || measured.height < Bitmap::kMinDrawnSize)
    return BitmapPtr();
  BitmapPtr bitmap = Bitmap::CreateBlank(std::ceil(measured.width), std::ceil(line),
                                         Bitmap::kMipmapped);
  // The same pass draws with the flags that measured, less the measure-only one, so the cut and
  // the pen positions match the bitmap's size. The mip levels are built from these pixels and have
  // to follow.
  pass(bitmap.get(), kTextEllipsis);
  bitmap->BuildMipLevels(true);
  return bitmap;
}

void CategoryMenu::AddItem(const std::vector<TextRun>& runs, std::shared_ptr<Button> left,
                           int32_t index, int32_t selection_replacement,
                           std::shared_ptr<Button> right, float initial_offset, float left_offset,
                           float right_offset, bool right_align) {
  Item item;
  item.index = index;
  item.selectionReplacement = selection_replacement;
  item.leftButton = std::move(left);
  item.rightButton = std::move(right);
  item.initialOffset = initial_offset;
  item.leftOffset = left_offset;
  item.rightOffset = right_offset;
  item.rightAlign = right_align;
  item.textBitmap = RenderRuns(
      runs, TextWidthLimit(left_offset, right_offset, item.leftButton.get(), item.rightButton.get()));
  // The menu draws the buttons' images itself; they take no pointer events.
  for (const std::shared_ptr<Button>& button : {item.leftButton, item.rightButton}) {
    if (!button)
      continue;
    // The child link is a raw pointer; the item's shared_ptr keeps the button alive until Empty
    // detaches it.
    AddChild(button.get());
    button->hidden = true;
  }
  items.push_back(std::move(item));
  SetNeedsLayout();
}

void CategoryMenu::Empty() {
  for (Item& item : items) {
    for (const std::shared_ptr<Button>& button : {item.leftButton, item.rightButton}) {
      if (button)
        button->RemoveFromParent();
    }
  }
  items.clear();
  selectedIndex = -1;
  // The highlight vanishes at once instead of fading out over rows that are gone.
  highlightOpacity = 0;
}

void CategoryMenu::SetSelectedIndex(int32_t index) {
  if (index == selectedIndex)
    return;
  const bool was_none = selectedIndex == -1;
  selectedIndex = index;
  if (index != -1) {
    // The target is the row's position times the row height: row 2 at height 20 gives 40. With -1
    // the old target stays, so the highlight fades out where it was.
    highlightTargetY = static_cast<float>(index) * RowHeight();
    // Coming from no selection, the highlight fades in on its row rather than sliding over from an
    // old one.
    if (was_none)
      highlightY = highlightTargetY;
  }
  if (window)
    window->redraw_needed = true;
}

void CategoryMenu::layout() {
  const float h = RowHeight();
  float y = 0;
  float w = 0;
  for (Item& item : items) {
    if (!item.textBitmap)
      continue;
    item.y = y;
    // A left button takes the place of the text padding. Draw computes the text's x from the same
    // parts, so the two have to change together.
    float x = item.initialOffset + (item.leftButton ? 0 : kTextPadding);
    if (Button* left = item.leftButton.get()) {
      left->position_x = std::floor(x + 0.5f);
      left->position_y = std::floor(y - 1 + (h - left->bounds.height) / 2 + 0.5f);
      x += left->bounds.width;
    }
    float edge = x + item.leftOffset + item.textBitmap->width() + item.rightOffset;
    if (Button* right = item.rightButton.get()) {
      right->position_x = std::floor(edge + 0.5f);
      right->position_y = std::floor(y - 1 + (h - right->bounds.height) / 2 + 0.5f);
      edge += right->bounds.width;
    }
    // A row with text 100 wide and no buttons or offsets ends at 10 + 100 and needs 120; the
    // widest row decides.
    w = std::max(w, edge + kTextPadding);
    y += h;
  }
  // Right-aligned buttons need the final width, which is known only after the first pass.
  for (Item& item : items) {
    if (item.textBitmap && item.rightAlign && item.rightButton)
      item.rightButton->position_x = w - item.rightButton->bounds.width;
  }
  const LmRect size = items.empty() ? LmRect{0, 0, 0, 0} : LmRect{0, 0, w + 13, y};
  // Compared with the last natural size, not the bounds, because the scroller may have set another
  // width. Without this check each layout would ask the parent for a new one.
  if (size.width != natural_width || size.height != natural_height) {
    natural_width = size.width;
    natural_height = size.height;
    // The bounds' origin is the scroll offset of the section's scroller.
    SetBounds(LmRect{bounds.x, bounds.y, size.width, size.height});
    if (parent)
      parent->SetNeedsLayout();
  }
}

void CategoryMenu::update(Window* target) {
  PanelLayer::update(target);
  // A frame of 0.02 s covers a fifth of the distance; the cap of 1 keeps a long frame from
  // overshooting the target.
  const float k = std::min(10 * target->frame_delta, 1.0f);
  bool moving = Approach(highlightY, highlightTargetY, k);
  // Approach stands before the || so that the opacity still advances when the position has already
  // moved.
  moving = Approach(highlightOpacity, selectedIndex != -1 ? 1.0f : 0.0f, k) || moving;
  if (moving)
    target->redraw_needed = true;
}

void CategoryMenu::draw(Window* target) {
  const float h = RowHeight();
  // Drawn before the rows so that it lies behind their text; the alpha is then set back to 1 for
  // them.
  if (highlightOpacity > kMinVisibleOpacity) {
    target->SetAlpha(kHighlightAlpha * highlightOpacity);
    target->DrawThreePartImage(selectionImage, 0, highlightY, bounds.width, h);
  }
  target->SetAlpha(1);
  for (const Item& item : items) {
    if (!item.textBitmap)
      continue;
    const float x = item.initialOffset + item.leftOffset +
                    (item.leftButton ? Width(item.leftButton) : kTextPadding);
    const float y = item.y + std::floor((h - item.textBitmap->height()) * 0.5f);
    target->DrawImage(Quad::FromRect(x, y, item.textBitmap->width(), item.textBitmap->height()),
                      item.textBitmap.get());
    for (const std::shared_ptr<Button>& button : {item.leftButton, item.rightButton}) {
      if (!button)
        continue;
      const BitmapImage& image = button->current_image();
      if (!image.bitmap)
        continue;
      target->DrawImageQuad(Quad::FromRect(button->position_x, button->position_y,
                                           button->bounds.width, button->bounds.height),
                            image.bitmap.get(), image.quad);
    }
  }
}

// At row height 20, y = 45 gives row 2; positions above the first row or below the last are
// clamped to it. The items must not be empty, as clamp needs 0 <= last; the callers check that.
int32_t CategoryMenu::RowAt(float y) const {
  const float h = RowHeight();
  const int32_t last = static_cast<int32_t>(items.size()) - 1;
  const int32_t row = h > 0 ? static_cast<int32_t>(y / h) : 0;
  return std::clamp(row, 0, last);
}

bool CategoryMenu::mouseDown(const InputEvent& event) {
  if (items.empty())
    return false;
  const int32_t before = selectedIndex;
  mouseDragged(event);
  // Set after mouseDragged, which clears the flag. A later drag clears it again, so a release
  // after dragging reports itemSelected even on the same row.
  pressedSelected = selectedIndex == before;
  return true;
}

void CategoryMenu::mouseDragged(const InputEvent& event) {
  if (items.empty())
    return;
  const PlanePoint local = ConvertFromWindow(event.x, event.y);
  SetSelectedIndex(RowAt(local.y));
  pressedSelected = false;
}

void CategoryMenu::mouseUp(const InputEvent& /*event*/) {
  if (items.empty() || selectedIndex < 0 || selectedIndex >= static_cast<int32_t>(items.size()))
    return;
  int32_t chosen = items[selectedIndex].index;
  const int32_t replacement = items[selectedIndex].selectionReplacement;
  // Rows from 1 up can stand in for the chosen one; 0 and -1 mean no replacement. The
  // replacement's row number is then reported instead of the item's own index.
  if (replacement >= 1 && replacement < static_cast<int32_t>(items.size())) {
    SetSelectedIndex(replacement);
    chosen = replacement;
  }
  if (!listener)
    return;
  if (pressedSelected)
    listener->itemChosenAgain(this, chosen);
  else
    listener->itemSelected(this, chosen);
}

}  // namespace lumetra
