/*
 * Builds text boxes from placed runs and shows them, with the plain glyphs in one batch and each
 * link run in a batch of its own, so a link can change its look without its text being laid out
 * again. A LayoutTextBox is filled by Begin and then AddRun; OvLayoutText takes its content over
 * in TakeTextBox. From then on update follows the link under the pointer, while mouseDown and
 * mouseUp follow the pressed one and fire its actions. Both links are held as raw pointers into
 * the groups vector, so they must be cleared whenever that vector is replaced.
 */
#include "src/core/layout/ov_layout_text.h"

#include <cmath>

#include "src/core/layout/ov_layout_layer.h"
#include "src/core/render/atlas_font.h"
#include "src/core/render/window.h"

namespace lumetra {

namespace {

// Zero alpha hides an underline that is in the batch but not wanted in the current state.
constexpr Color kClear{0, 0, 0, 0};

// The run's glyphs, at the run's origin in the style's colour; nothing
// without a font.
void LayOutRun(const LmRect& run, const orvella_layout::TextStyle& style, const std::string& text,
               size_t start, size_t end, bool underline, GlyphBatchSet& batch) {
  // The font is held only while the glyphs are laid out, and each Get that returned one needs its
  // Release.
  AtlasFont* font = AtlasFont::Get(style);
  if (!font)
    return;
  font->LayoutText(text, start, end, run.x, run.y, style.color, underline, style.line_through,
                   &batch);
  AtlasFont::Release(font);
}

}  // namespace

bool TextLinkPiece::SameLook(const TextLinkPiece& other) const {
  // The batch shows one state at a time, so the looks of all three states are compared as well as
  // the glyphs.
  for (int i = 0; i < 3; ++i) {
    if (!(colors[i] == other.colors[i]) || underline[i] != other.underline[i])
      return false;
  }
  return *batch == *other.batch;
}

void TextLinkGroup::SetState(int32_t next) {
  state = next;
  // The pressed state borrows the clicked look, and a value that is neither pressed nor hover
  // falls back to normal.
  const int look = next == kStatePressed ? TextLinkPiece::kClicked
                   : next == kStateHover ? TextLinkPiece::kHover
                                         : TextLinkPiece::kNormal;
  for (TextLinkPiece& piece : pieces) {
    piece.batch->SetColor(piece.colors[look]);
    // The lines already exist if some state underlines, so switching state only recolours them.
    piece.batch->SetLineColor(piece.underline[look] ? piece.colors[look] : kClear);
  }
}

bool TextLinkGroup::SameLook(const TextLinkGroup& other) const {
  if (pieces.size() != other.pieces.size())
    return false;
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (!pieces[i].SameLook(other.pieces[i]))
      return false;
  }
  return true;
}

bool TextLinkGroup::Contains(float x, float y) const {
  for (const TextLinkPiece& piece : pieces) {
    const LmRect& r = piece.rect;
    // The right and bottom edges are excluded: a piece at x 10 with width 20 takes 10 up to but
    // not including 30, so two touching pieces never both claim a point.
    if (x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height)
      return true;
  }
  return false;
}

void LayoutTextBox::Begin(const std::string& box_id, const LmRect& box_rect) {
  Clear();
  id = box_id;
  rect = box_rect;
}

void LayoutTextBox::Clear() {
  id.clear();
  rect = LmRect{};
  // TakeTextBox moves the batch away and leaves null, so a new one is needed before AddRun can
  // dereference it again.
  batch = std::make_unique<GlyphBatchSet>();
  hit_rects.clear();
  groups.clear();
}

void LayoutTextBox::AddRun(const LmRect& run, const orvella_layout::TextStyle& style,
                           const std::string& text, size_t start, size_t end,
                           const orvella_layout::LayoutActionList* link) {
  if (link) {
    // Runs are grouped by the address of their action list, compared with the last group only.
    // Lists A, A, B, A therefore give three groups, and a plain run between two runs of A does not
    // split them.
    if (groups.empty() || groups.back().source != link) {
      TextLinkGroup group;
      group.actions = *link;
      group.source = link;
      groups.push_back(std::move(group));
    }
    TextLinkPiece piece;
    piece.rect = run;
    piece.colors[TextLinkPiece::kNormal] = style.color;
    piece.colors[TextLinkPiece::kHover] = style.hover_color;
    piece.colors[TextLinkPiece::kClicked] = style.clicked_color;
    piece.underline[TextLinkPiece::kNormal] = style.underline;
    piece.underline[TextLinkPiece::kHover] = style.hover_underline;
    piece.underline[TextLinkPiece::kClicked] = style.clicked_underline;
    // Lines are laid out if any state underlines, because SetState can hide or recolour a line but
    // cannot add one.
    LayOutRun(run, style, text, start, end,
              style.underline || style.hover_underline || style.clicked_underline, *piece.batch);
    groups.back().pieces.push_back(std::move(piece));
  } else {
    LayOutRun(run, style, text, start, end, style.underline, *batch);
  }
  // Measures the gap from the right edge of the last rectangle to the left edge of this run. With
  // the last one ending at 50, a run at 55 is merged into it, while a run at 60 starts a new
  // rectangle because the gap must be below 10.
  if (!hit_rects.empty() &&
      std::fabs(run.x - (hit_rects.back().x + hit_rects.back().width)) < kHitRectJoinDistance) {
    hit_rects.back() = LmRect::Union(hit_rects.back(), run);
  } else {
    hit_rects.push_back(run);
  }
}

bool OvLayoutText::SameContent(const LayoutTextBox& box) const {
  if (!(*batch == *box.batch) || groups.size() != box.groups.size())
    return false;
  for (size_t i = 0; i < groups.size(); ++i) {
    if (!groups[i].SameLook(box.groups[i]))
      return false;
  }
  return true;
}

void OvLayoutText::TakeTextBox(LayoutTextBox& box) {
  batch = std::move(box.batch);
  hit_rects = std::move(box.hit_rects);
  groups = std::move(box.groups);
  // Both pointers refer to the groups just replaced and would dangle. If the pointer is still
  // inside, the next update finds the link under it again.
  pressed = nullptr;
  if (hovered)
    SetCursor(kCursorArrow);
  hovered = nullptr;
  // AddRun may have laid out visible underlines that only the hover or clicked look wants, so the
  // normal state has to be applied before the first draw.
  for (TextLinkGroup& group : groups)
    group.SetState(TextLinkGroup::kStateNormal);
  box.Clear();
  MarkRedraw();
}

bool OvLayoutText::containsPoint(float x, float y) {
  for (const LmRect& r : hit_rects) {
    if (x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height)
      return true;
  }
  return false;
}

TextLinkGroup* OvLayoutText::GroupAt(float x, float y) {
  for (TextLinkGroup& group : groups) {
    if (group.Contains(x, y))
      return &group;
  }
  return nullptr;
}

void OvLayoutText::SetCursor(CursorKind kind) {
  if (window)
    window->SetCursor(kind);
}

void OvLayoutText::update(Window* shown) {
  OvLayoutElement::update(shown);
  // A link still marked as hovered after the pointer left the element keeps this going, so that it
  // can be returned to normal and the cursor reset.
  if (!shown || (!pointer_inside && !hovered))
    return;
  const PlanePoint at = ConvertFromWindow(shown->pointer_x, shown->pointer_y);
  TextLinkGroup* under = GroupAt(at.x, at.y);
  if (under == hovered)
    return;
  if (hovered)
    hovered->SetState(TextLinkGroup::kStateNormal);
  hovered = under;
  // A pressed link that the pointer left and came back to regains the pressed look, since pressed
  // stays set until the button is released.
  if (hovered)
    hovered->SetState(hovered == pressed ? TextLinkGroup::kStatePressed
                                         : TextLinkGroup::kStateHover);
  shown->SetCursor(hovered ? kCursorHand : kCursorArrow);
  shown->redraw_needed = true;
}

bool OvLayoutText::mouseDown(const InputEvent& event) {
  const PlanePoint at = ConvertFromWindow(event.x, event.y);
  TextLinkGroup* under = GroupAt(at.x, at.y);
  if (!under)
    return false;
  pressed = under;
  pressed->SetState(TextLinkGroup::kStatePressed);
  MarkRedraw();
  return true;
}

void OvLayoutText::mouseUp(const InputEvent& /*event*/) {
  if (!pressed)
    return;
  // Actions fire only if the link that was pressed is also the one update last found under the
  // pointer, so dragging off a link before releasing cancels the click.
  if (pressed == hovered && owner)
    owner->FireActions(id, kTypeText, pressed->actions);
  pressed->SetState(TextLinkGroup::kStateNormal);
  SetCursor(kCursorArrow);
  pressed = nullptr;
  MarkRedraw();
}

void OvLayoutText::draw(Window* target) {
  if (!target)
    return;
  batch->Draw(target);
  for (TextLinkGroup& group : groups) {
    for (TextLinkPiece& piece : group.pieces)
      piece.batch->Draw(target);
  }
}

}  // namespace lumetra
