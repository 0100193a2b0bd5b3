/*
 * An editable, selectable text box that holds its text as UTF-16 while the layout engine works on
 * UTF-8. Input handlers change the text, anchor and caret; a change of text asks for a layout
 * pass, a change of selection only for a redraw. layout() runs the text through the engine and
 * maps the result back to a line and an x for each UTF-16 unit. Caret placement, hit testing and
 * selection drawing read that table, so after an edit they are right only once layout() has run
 * again. While the field has focus, update() keeps the blink going and the window redrawing.
 */
#include "src/core/layout/text_field.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "src/core/app/clipboard_text.h"
#include "src/core/app/utf.h"
#include "src/core/layout/font_measurement_render_context.h"
#include "src/core/layout/layout_context.h"
#include "src/core/layout/text_container_node.h"
#include "src/core/layout/text_layout.h"
#include "src/core/render/atlas_font.h"
#include "src/core/render/atlas_page.h"
#include "src/core/render/frame_clock.h"
#include "src/core/render/ft_font.h"
#include "src/core/render/nine_part_image.h"
#include "src/core/render/window.h"
#include "src/core/render/window_controller.h"
#include "src/core/toolkit/clipboard_keys.h"
#include "src/core/toolkit/focus_chain.h"
#include "src/core/toolkit/uiparts/ui_parts.h"

namespace lumetra {

namespace {

const Color kBackground{0, 0, 1, 0.3f};
constexpr uint32_t kZeroWidthSpace = 0x200B;
constexpr uint32_t kNoBreakSpace = 0xA0;
constexpr uint32_t kReplacement = 0xFFFD;

// The focus border of every field, cut from the atlas on the first draw
// that finds it loaded.
const NinePartImage& FocusBorder() {
  // Allocated once and never freed, so no destructor runs at exit. An image without a bitmap means
  // the part was not available yet, and the next call tries again.
  static auto* border = new NinePartImage();
  if (!border->bitmap) {
    constexpr float inset = TextField::kFocusBorderInset;
    *border = NinePartImage(UIParts::Instance().GetPart("focus.border"), inset, inset, inset, inset);
  }
  return *border;
}

// One code point of the text: where it starts in the UTF-16 text and in
// the UTF-8 text the layout engine reads.
struct CodePoint {
  uint32_t value = 0;
  size_t unit = 0;
  size_t byte = 0;
};

// The UTF-8 form of |text| with each code point's place in both; a lone
// surrogate becomes U+FFFD, so the layout never stops short of the end.
std::string EncodeForLayout(const std::u16string& text, std::vector<CodePoint>& points) {
  std::string utf8;
  for (size_t u = 0; u < text.size();) {
    uint32_t cp = text[u];
    size_t n = 1;
    if (cp >= 0xD800 && cp < 0xDC00 && u + 1 < text.size() && text[u + 1] >= 0xDC00 &&
        text[u + 1] < 0xE000) {
      // Each half of a pair carries ten bits above 0x10000. For D83D DE00 that is 0x10000 + (0x3D
      // << 10) + 0x200 = 0x1F600, and n = 2 steps over both units.
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[u + 1] - 0xDC00);
      n = 2;
    } else if (cp >= 0xD800 && cp < 0xE000) {
      cp = kReplacement;
    }
    // Must come before the append: utf8.size() is then the offset of this code point's first byte.
    // Offsets therefore rise through |points|, which the binary search in layout() needs.
    points.push_back(CodePoint{cp, u, utf8.size()});
    AppendUtf8(utf8, cp);
    u += n;
  }
  return utf8;
}

// The character LayoutText draws for |cp|.
uint32_t AsLaidOut(uint32_t cp) {
  // layout() looks up glyphs by this result to tell which code points got a placed record, so it
  // has to agree with LayoutText. A newline, for example, is looked up as a zero-width space.
  if (cp < 32 || (cp >= 127 && cp < 160))
    return kZeroWidthSpace;
  return cp == kNoBreakSpace ? ' ' : cp;
}

}  // namespace

TextField::TextField() = default;

TextField::~TextField() = default;

void TextField::Redraw() {
  if (window)
    window->redraw_needed = true;
}

void TextField::StartBlink() {
  // Starts from full opacity, so each restart shows the caret at once before it fades.
  caret_blink.from = 1;
  caret_blink.to = 0;
  caret_blink.startTime = GetFrameClock();
  caret_blink.duration = kBlinkSeconds;
}

// Editing.

void TextField::SetText(const std::u16string& value) {
  if (value == text)
    return;
  text = value;
  const unsigned length = static_cast<unsigned>(text.size());
  // Both ends are pulled back into the new text: with the caret at 10, a new text of 4 units
  // leaves it at 4.
  anchor = std::min(anchor, length);
  caret = std::min(caret, length);
  SetNeedsLayout();
}

void TextField::SetSelection(unsigned new_anchor, unsigned new_caret) {
  const unsigned length = static_cast<unsigned>(text.size());
  new_anchor = std::min(new_anchor, length);
  new_caret = std::min(new_caret, length);
  // An unchanged selection costs no redraw. A changed one needs no layout, since glyph positions
  // do not depend on it.
  if (new_anchor == anchor && new_caret == caret)
    return;
  anchor = new_anchor;
  caret = new_caret;
  Redraw();
}

void TextField::SetCaret(unsigned position, bool extend) {
  SetSelection(extend ? anchor : position, position);
}

void TextField::InsertText(const std::u16string& value) {
  // Leaves anchor and caret together at the start of the removed range, so the insertion below
  // replaces the selection.
  DeleteSelection();
  text.insert(caret, value);
  anchor = caret = caret + static_cast<unsigned>(value.size());
  SetNeedsLayout();
  Redraw();
}

void TextField::DeleteSelection() {
  const unsigned start = selection_start(), end = selection_end();
  if (start == end)
    return;
  text.erase(start, end - start);
  anchor = caret = start;
  SetNeedsLayout();
  Redraw();
}

bool TextField::DeleteCharacter(bool backward) {
  // At the start of the text, caret - 1 wraps to the largest unsigned value, so the one range
  // check below covers both deleting backward at 0 and deleting forward at the end.
  const unsigned p = backward ? caret - 1 : caret;
  if (p >= static_cast<unsigned>(CharacterCount()))
    return false;
  text.erase(p, 1);
  anchor = caret = p;
  SetNeedsLayout();
  Redraw();
  return true;
}

bool TextField::Copy() {
  if (!HasSelection())
    return false;
  return SetClipboardText(text.substr(selection_start(), selection_end() - selection_start()));
}

bool TextField::Paste() {
  std::u16string clip;
  if (!GetClipboardText(&clip) || clip.empty())
    return false;
  InsertText(clip);
  return true;
}

// Layout.

void TextField::layout() {
  // Cleared before anything can return early: without a font, |lines| stays empty, and draw(),
  // CaretX() and IndexAtPoint() each check for that.
  lines.clear();
  glyphs.Clear();
  std::vector<CodePoint> points;
  const std::string utf8 = EncodeForLayout(text, points);
  orvella_layout::Span root;
  root.AddChild(std::make_unique<orvella_layout::Text>(utf8));
  root.BuildTextRuns();
  AtlasFont* font = AtlasFont::Get(text_style);
  if (!font)
    return;

  // Where each UTF-16 unit sits: its line (-1 when the line breaking left
  // it out), its x and its glyph's advance.
  struct Place {
    int line = -1;
    float x = 0;
    float advance = 0;
  };
  // One entry per UTF-16 unit, not per code point, because caret and selection positions count
  // units.
  std::vector<Place> places(text.size());
  std::vector<float> tops, heights;
  {
    // The inner scope ends the measuring context, which was given the font, before the font is
    // released below.
    FontMeasurementRenderContext measuring(font);
    orvella_layout::LayoutContext context(&measuring);
    orvella_layout::TextFlowState cursor(root.runs());
    orvella_layout::TextBoxRendering box;
    const float inner = bounds.width - 2 * inset;
    orvella_layout::ComputeTextLayout(context, wrap ? inner : kUnbounded, kUnbounded, nullptr,
                                      root, cursor, box);
    float top = inset;
    for (size_t li = 0; li < box.lines.size(); ++li) {
      const orvella_layout::LineRendering& line = box.lines[li];
      for (const orvella_layout::LineItem& item : line.items) {
        // Only items cut from this root's own text have byte offsets that can be looked up in
        // |points|.
        if (!item.text || item.text != &root.text())
          continue;
        // |glyphs| gathers the whole field, so this marks where the current item's records begin.
        const size_t before = glyphs.glyphs().size();
        const float pen_x = inset + item.x;
        font->LayoutText(*item.text, item.start, item.end, pen_x, top + item.y, text_style.color,
                         text_style.underline, text_style.line_through, &glyphs);
        // Walk the item's code points beside the glyphs it placed: a code
        // point with a glyph has the next placed record.
        auto it = std::lower_bound(points.begin(), points.end(), item.start,
                                   [](const CodePoint& p, size_t b) { return p.byte < b; });
        size_t g = before;
        float pen = pen_x;
        for (; it != points.end() && it->byte < item.end; ++it) {
          Place& place = places[it->unit];
          place.line = static_cast<int>(li);
          const AtlasGlyph* glyph = font->GetGlyph(AsLaidOut(it->value), true);
          if (glyph && g < glyphs.glyphs().size()) {
            const GlyphBatchSet::PlacedGlyph& placed = glyphs.glyphs()[g++];
            // Taking the glyph's left bearing off its drawn x gives back the pen position: a glyph
            // placed at 21 with an x_min of 1 started at 20.
            place.x = placed.x - placed.glyph->x_min;
            place.advance = glyph->advance;
          } else {
            // Without a glyph the code point sits at the current pen and keeps an advance of 0, so
            // the next one starts at the same x.
            place.x = pen;
          }
          pen = place.x + place.advance;
          // The second unit of a pair shares the first one's end.
          if (it->unit + 1 < text.size() && (it + 1 == points.end() || (it + 1)->unit > it->unit + 1))
            places[it->unit + 1] = Place{place.line, pen, 0};
        }
      }
      tops.push_back(top);
      heights.push_back(line.height);
      top += line.height;
    }
  }
  // Read before the release, because the fallback line below still needs it.
  const float font_line_height = font->line_height();
  AtlasFont::Release(font);

  // Units the line breaking dropped (white space at a soft break) stay on
  // the line before them, at its end, without width.
  for (size_t u = 0; u < places.size(); ++u) {
    if (places[u].line >= 0)
      continue;
    const Place* before = u > 0 ? &places[u - 1] : nullptr;
    places[u] = Place{before ? before->line : 0, before ? before->x + before->advance : inset, 0};
  }
  // With no line from the engine, one line of the font's height still gives the caret a place and
  // the field a height.
  if (tops.empty()) {
    tops.push_back(inset);
    heights.push_back(font_line_height);
  }
  for (size_t li = 0; li < tops.size(); ++li)
    lines.push_back(Line{tops[li], heights[li], 0, {}});
  int last_line = -1;
  for (size_t u = 0; u < places.size(); ++u) {
    const int li = std::clamp(places[u].line, 0, static_cast<int>(lines.size()) - 1);
    Line& line = lines[static_cast<size_t>(li)];
    // The first unit seen on a line sets where its index range begins.
    if (li != last_line) {
      line.first = static_cast<int>(u);
      last_line = li;
    }
    const bool last_of_line = u + 1 == places.size() || places[u + 1].line != places[u].line;
    // Inside a line the width reaches to the next unit's x, so neighbours meet without gaps; the
    // last unit has only its advance. Units at 10 and 18 store x 10, width 8 and middle 14 for the
    // first.
    const float width = last_of_line ? places[u].advance : places[u + 1].x - places[u].x;
    line.positions.insert(line.positions.end(), {places[u].x, width, places[u].x + width / 2});
  }
  // Lines after the last character (none, in practice) start at the end.
  for (size_t li = 1; li < lines.size(); ++li) {
    if (lines[li].positions.empty())
      lines[li].first = lines[li - 1].first + lines[li - 1].count();
  }
  const Line& last = lines.back();
  SetBounds(LmRect{bounds.x, bounds.y, bounds.width, inset + last.top + last.height});
  // Restarting the blink keeps the caret visible right after an edit.
  if (focused)
    StartBlink();
  Redraw();
}

// Positions.

int TextField::LineOf(int p) const {
  for (size_t li = 0; li < lines.size(); ++li) {
    const Line& line = lines[li];
    if (p >= line.first && p < line.first + line.count())
      return static_cast<int>(li);
  }
  return static_cast<int>(lines.size()) - 1;
}

int TextField::CaretLine() const {
  return LineOf(static_cast<int>(caret));
}

float TextField::XIn(const Line& line, int p) const {
  // A position past the line's units, such as the end of the text, gets the right edge of the last
  // unit.
  const int i = p - line.first;
  if (i >= 0 && i < line.count())
    return line.x(i);
  if (line.count() == 0)
    return inset;
  return line.x(line.count() - 1) + line.width(line.count() - 1);
}

float TextField::CaretX() const {
  if (lines.empty())
    return inset;
  return XIn(lines[static_cast<size_t>(CaretLine())], static_cast<int>(caret));
}

int TextField::IndexAtPoint(const PlanePoint& point) const {
  if (lines.empty())
    return 0;
  // The first line whose bottom lies below the point wins, so a point above the text takes the
  // first line and one below it keeps this default, the last.
  const Line* line = &lines.back();
  for (const Line& l : lines) {
    if (l.top + l.height > point.y) {
      line = &l;
      break;
    }
  }
  for (int i = 0; i < line->count(); ++i) {
    // The nearer edge of a character decides: with its middle at 14, a click at 13 lands before it
    // and one at 15 after it.
    if (line->middle(i) > point.x)
      return line->first + i;
  }
  return line->first + line->count();
}

// Frame.

void TextField::update(Window* target) {
  if (!focused)
    return;
  // A finished fade is started again here, which makes the caret blink for as long as focus lasts.
  if (!caret_blink.IsRunning())
    StartBlink();
  target->redraw_needed = true;
}

void TextField::DrawSelection(Window* target) {
  // Needs at least one line, which draw() checks. A selection over several lines is drawn as the
  // rest of the first line, one block for the whole lines between, and the start of the last line.
  const int start = static_cast<int>(selection_start()), end = static_cast<int>(selection_end());
  const int first = LineOf(start), last = LineOf(end);
  const float left = inset, right = bounds.width - inset;
  auto fill = [&](const Line& line, float x0, float x1) {
    if (x1 > x0)
      target->DrawSolidQuad(Quad::FromRect(x0, line.top, x1 - x0, line.height));
  };
  target->SetColor(selection_color);
  const Line& a = lines[static_cast<size_t>(first)];
  const Line& b = lines[static_cast<size_t>(last)];
  if (first == last) {
    fill(a, XIn(a, start), XIn(a, end));
    return;
  }
  fill(a, XIn(a, start), right);
  if (last > first + 1) {
    const Line& next = lines[static_cast<size_t>(first + 1)];
    const Line& before_last = lines[static_cast<size_t>(last - 1)];
    target->DrawSolidQuad(Quad::FromRect(left, next.top, right - left,
                                         before_last.top + before_last.height - next.top));
  }
  fill(b, left, XIn(b, end));
}

void TextField::draw(Window* target) {
  const LmRect inner{bounds.x + inset, bounds.y + inset, bounds.width - 2 * inset,
                     bounds.height - 2 * inset};
  target->SetColor(kBackground);
  target->DrawSolidQuad(Quad::FromRect(inner));
  if (target->focused_layer == this) {
    const float o = kFocusBorderOutset;
    target->DrawNinePartImage(FocusBorder(), inner.x - o, inner.y - o, inner.width + 2 * o,
                              inner.height + 2 * o);
  }
  if (!lines.empty()) {
    if (!HasSelection()) {
      const Line& line = lines[static_cast<size_t>(CaretLine())];
      const Color& c = text_style.color;
      // The blink value serves as the caret's alpha, over the text's own colour.
      target->SetColor(c.red, c.green, c.blue, caret_blink.Value());
      target->DrawSolidQuad(Quad::FromRect(std::floor(CaretX()), line.top, 1, line.height));
    } else {
      DrawSelection(target);
    }
  }
  // Undoes the alpha that the caret or selection colour set, before the glyphs are drawn on top of
  // both.
  target->SetAlpha(1);
  glyphs.Draw(target);
}

// Mouse.

bool TextField::mouseDown(const InputEvent& event) {
  const unsigned i = static_cast<unsigned>(IndexAtPoint(ConvertFromWindow(event.x, event.y)));
  const bool extend = (event.modifiers & kModifierShift) && selectable;
  SetSelection(extend ? anchor : i, i);
  if (editable) {
    if (WindowController* controller = GetController()) {
      if (FocusChain* chain = controller->GetFocusChain())
        chain->SetFocus(this);
    }
  }
  return selectable;
}

void TextField::mouseDragged(const InputEvent& event) {
  // Extending keeps the anchor that mouseDown set, so the selection grows from the pressed
  // position.
  SetCaret(static_cast<unsigned>(IndexAtPoint(ConvertFromWindow(event.x, event.y))), true);
}

void TextField::mouseEntered() {
  if (window && (editable || selectable))
    window->SetCursor(kCursorIBeam);
}

void TextField::mouseExited() {
  if (window && (editable || selectable))
    window->SetCursor(kCursorArrow);
}

// Focus.

bool TextField::becomeFocus() {
  if (!editable || !IsLayerShownInTree(this))
    return false;
  focused = true;
  StartBlink();
  Redraw();
  return true;
}

bool TextField::resignFocus() {
  focused = false;
  // update() returns early while unfocused, so it does not start the blink again.
  caret_blink.duration = 0;
  Redraw();
  return true;
}

// Keys.

bool TextField::keyDown(const InputEvent& event) {
  // Clipboard keys go first; one that is handled there never reaches the switch.
  if (HandleClipboardKey(*this, event.key))
    return true;
  const bool extend = (event.modifiers & kModifierShift) && selectable;
  const unsigned count = static_cast<unsigned>(CharacterCount());
  switch (event.key) {
    case kKeyBackspace:
    case kKeyDelete: {
      const bool backward = event.key == kKeyBackspace;
      // A selection is removed as a whole, whichever of the two keys was pressed.
      if (HasSelection()) {
        DeleteSelection();
        return true;
      }
      if (count == 0)
        return true;
      return DeleteCharacter(backward);
    }
    case kKeyEnter:
      InsertText(u"\n");
      return true;
    case kKeyUpArrow:
    case kKeyDownArrow:
      return true;
    case kKeyLeftArrow:
      // The caret is unsigned, so stepping left from 0 would wrap.
      if (caret > 0)
        SetCaret(caret - 1, extend);
      return true;
    case kKeyRightArrow:
      if (caret < count)
        SetCaret(caret + 1, extend);
      return true;
    case kKeyHome:
      SetCaret(0, extend);
      return true;
    case kKeyEnd:
      SetCaret(count, extend);
      return true;
    case kKeySelectAll:
      if (selectable)
        SetSelection(0, count);
      return true;
    case kKeyWordLeft:
      // The search starts one unit back, which needs the same guard against wrapping at 0.
      if (caret > 0)
        SetCaret(static_cast<unsigned>(FindWordBoundary(text, caret - 1, 0)), extend);
      return true;
    case kKeyWordRight:
      SetCaret(static_cast<unsigned>(FindWordEndIn(text, caret, count)), extend);
      return true;
    default:
      // Every key stops here, so none reaches the page's own handlers.
      return true;
  }
}

void TextField::keyChar(const InputEvent& event) {
  // Each event adds one UTF-16 unit. Should a surrogate pair come as two events, a layout between
  // them shows the first half as U+FFFD.
  if (editable)
    InsertText(std::u16string(1, static_cast<char16_t>(event.key)));
}

}  // namespace lumetra
