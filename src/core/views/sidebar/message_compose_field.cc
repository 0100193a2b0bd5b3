/*
 * Stacks an editable text and a grid of attachments in one field that grows with its content up to
 * a limit, beyond which each part scrolls. A change in either part reaches UpdateSizes, which
 * gives the inner layers their full height and sets targets for the visible heights. While those
 * heights are moving, update asks for a layout on each pass. The layout places both parts by the
 * current values and tells the parent when the total height changes. The hints and the dividing
 * line are drawn by the field itself.
 */
#include "src/core/views/sidebar/message_compose_field.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "src/core/app/localization_manager.h"
#include "src/core/render/window.h"
#include "src/core/toolkit/cell_frames.h"
#include "src/core/toolkit/focus_chain.h"
#include "src/core/toolkit/text_bitmaps.h"
#include "src/core/toolkit/uiparts/ui_parts.h"
#include "src/core/views/sidebar/panel_controller.h"
#include "src/core/views/sidebar/panel_text.h"

namespace lumetra {

namespace {

constexpr int kHintFontSize = 13;
constexpr Color kHintColor{1, 1, 1, 0.25f};
constexpr float kLineAlpha = 0.12f;

}  // namespace

MessageComposeField::MessageComposeField() {
  text_layer.SetEditable();
  text_layer.SetWrapMode(TextLayer::kWrapWords);
  text_layer.SetListener(this);
  grid.listener = this;
  grid.SetCellSize(kCellWidth, kCellHeight);
  inner_shadow = UIParts::Instance().GetPart("field.innershadow");
  text_height.SetTarget(kStartHeight, false, 0);
  grid_height.SetTarget(kStartHeight, false, 0);
  text_scroll.SetContent(&text_layer);
  grid_scroll.SetContent(&grid);
  AddChild(&text_scroll);
  AddChild(&grid_scroll);
}

// The text layer and the grid are members and are destroyed after this body, so they must not call
// back into a field that is already going away.
MessageComposeField::~MessageComposeField() {
  text_layer.SetListener(nullptr);
  grid.listener = nullptr;
}

// A click that reaches the field itself puts the focus in the text, and it counts as handled even
// when there is no focus chain.
bool MessageComposeField::mouseDown(const InputEvent& /*event*/) {
  WindowController* controller = GetController();
  if (FocusChain* chain = controller ? controller->GetFocusChain() : nullptr)
    chain->SetFocus(&text_layer);
  return true;
}

bool MessageComposeField::HasFocus() {
  if (!window || !window->focused_layer)
    return false;
  return window->focused_layer == &text_layer || window->focused_layer->IsDescendantOf(&grid);
}

void MessageComposeField::update(Window* /*window*/) {
  if (text_height.IsRunning() || grid_height.IsRunning())
    SetNeedsLayout();
}

void MessageComposeField::textChanged(TextLayer* /*layer*/) {
  UpdateSizes();
}

void MessageComposeField::contentChanged(ContentGridView* /*grid*/) {
  UpdateSizes();
}

// Rounded down to whole units: an ascent of 11.6 and a descent of 3.1 give 14. Without a font it
// is 0, and then the text's visible height is capped at 0 too.
float MessageComposeField::GetTextLayerLineHeight() {
  FtFont* font = text_layer.font;
  if (!font)
    return 0;
  return std::floor(font->GetAscent() + font->GetDescent());
}

void MessageComposeField::UpdateSizes() {
  const float line = GetTextLayerLineHeight();
  // An empty text still takes up one line, which keeps room for the caret.
  const float text_content = std::max(text_layer.GetTextSize().height, line);
  text_layer.SetBounds(LmRect{text_layer.bounds.x, text_layer.bounds.y, text_layer.bounds.width,
                              text_content});
  float grid_w = 0, grid_h = 0;
  grid.getSize(&grid_w, &grid_h);
  // An empty grid keeps the height of one cell, where the attachment hint is drawn.
  const float grid_content = std::max(grid_h, grid.cell_height);
  grid.SetBounds(LmRect{grid.bounds.x, grid.bounds.y, grid.bounds.width, grid_content});
  // Only the visible height is capped; the layer keeps its full height, and the difference is what
  // scrolls. If the cap were 4 lines of 16, a text 100 high would show 64.
  text_height.SetTarget(std::min(kMaxTextLines * line, text_content), false, 0);
  grid_height.SetTarget(
      std::min(kMaxGridRows * (grid.cell_height + ContentGridView::kGap), grid_content), false, 0);
  SetNeedsLayout();
}

void MessageComposeField::SetHints(const std::u16string& text_hint_text,
                                   const std::u16string& attachment_hint_text, float width) {
  FtFont* font = UiFont(kHintFontSize);
  const int w = static_cast<int>(width);
  text_hint = RenderWrappedTextBitmap(text_hint_text, font, w, kHintColor, 0);
  attachment_hint = RenderWrappedTextBitmap(attachment_hint_text, font, w, kHintColor, 0);
}

void MessageComposeField::layout() {
  const float width = bounds.width;
  const float h1 = text_height.Value(), h2 = grid_height.Value();
  text_scroll.SetFrame(10, 5, width - 10, h1);
  text_layer.SetFrame(0, 0, width - 10, text_layer.bounds.height);
  grid_scroll.SetFrame(0, h1 + 10, width, h2);
  grid.SetFrame(0, 0, width, grid.bounds.height);
  // Copied before SetBounds overwrites it, for the comparison of heights below.
  const LmRect before = bounds;
  // The 15 is made up of 5 above the text, 5 between the parts and 5 below the grid. With heights
  // of 20 and 60 the text runs from 5 to 25, the grid from 30 to 90, and the field is 95 high.
  SetBounds(LmRect{0, 0, width, h1 + h2 + 15});
  // Rendered again at each layout, so the hints wrap at the current width of the text.
  SetHints(GetLocalizedString("hint.type-message"), u" ", width - 10);
  if (window)
    window->redraw_needed = true;
  // Only a change of height is news to the panel.
  if (parent && before.height != bounds.height)
    parent->SetNeedsLayout();
  // A one-time request, met after the grid has its new frame; clearing it lets later layouts leave
  // the scroll position alone.
  if (scroll_to_end) {
    grid_scroll.ScrollTo(std::numeric_limits<float>::max(), true);
    scroll_to_end = false;
  }
}

void MessageComposeField::draw(Window* target) {
  target->SetAlpha(1);
  if (inner_shadow.bitmap) {
    target->DrawImageQuad(Quad::FromRect(0, 0, bounds.width, inner_shadow.height),
                          inner_shadow.bitmap.get(), inner_shadow.quad);
  }
  if (text_layer.GetText().empty())
    DrawBitmapAt(target, text_hint.get(), text_scroll.position_x, text_scroll.position_y);
  if (grid.cell_count() == 0 && attachment_hint) {
    const float w = attachment_hint->width(), h = attachment_hint->height();
    // Centred in the visible part of the grid, not its full content: a hint 100 wide in a frame of
    // 200 starts 50 in. It is then drawn 5 higher than the centre.
    const LmRect at = RoundRectToPixels(
        LmRect{grid_scroll.position_x + (grid_scroll.bounds.width - w) / 2,
               grid_scroll.position_y + (grid_scroll.bounds.height - h) / 2, w, h});
    DrawBitmapAt(target, attachment_hint.get(), at.x, at.y - 5);
  }
  target->SetAlpha(kLineAlpha);
  target->DrawSolidQuad(Quad::FromRect(0, grid_scroll.position_y, bounds.width, 1));
  if (drop_highlight)
    DrawFocusBorderAround(target, LmRect{0, 0, bounds.width, bounds.height});
  // Restored so that whatever is drawn next does not inherit the faint alpha of the line.
  target->SetAlpha(1);
}

}  // namespace lumetra
