/*
 * Keeps text in a gap buffer, breaks it into lines, draws it from a row of line bitmaps and turns
 * mouse and key events into selections and edits. Positions passed between methods count
 * characters as if the gap were not there. An edit changes the gap and caret, then runs
 * CloseGapUnlessEditing, UpdateLineBreaks, ScrollToCaret, MarkRedraw and NotifyTextChanged in that
 * order, since the later steps read what the earlier ones left. The bounds' x and y are the scroll
 * offset. Gaining focus starts editing, losing it ends editing, and the gap stays open in between.
 */
#include "src/core/toolkit/text_layer.h"

#include <algorithm>
#include <cmath>

#include "src/core/app/clipboard_text.h"
#include "src/core/render/frame_clock.h"
#include "src/core/render/input_event.h"
#include "src/core/render/window.h"
#include "src/core/render/window_controller.h"
#include "src/core/toolkit/clipboard_keys.h"
#include "src/core/toolkit/focus_chain.h"
#include "src/core/toolkit/scroll_layer.h"

namespace lumetra {

namespace {

// Sizes up to one float epsilon count as none.
constexpr float kTiny = 1.1920929e-7f;
// Slack in lines for layout's division: three lines that come out as 2.9999998 still count as
// three.
constexpr float kLineFit = 1e-3f;
constexpr char16_t kLineFeed = u'\n';
constexpr char16_t kCarriageReturn = u'\r';
const Color kEditableTextColor{0.9f, 0.9f, 0.9f, 1};

}  // namespace

// Holds nest by counting. While one is open, text changes collapse into a single pending notice,
// sent when the last hold goes. The layer must outlive its holds.
TextLayer::ChangeHold::ChangeHold(TextLayer* layer) : layer_(layer) {
  ++layer_->change_holds_;
}

TextLayer::ChangeHold::~ChangeHold() {
  if (--layer_->change_holds_ == 0 && layer_->change_pending_) {
    // Cleared before the call, so a change the listener makes in its callback is recorded afresh.
    layer_->change_pending_ = false;
    layer_->NotifyTextChanged();
  }
}

TextLayer::TextLayer() : font(FtFont::Get(FtFont::kUiFace, kDefaultFontSize, 0)) {
  line_starts = {0, 0};
  SetStyle(style);
  SetNeedsLayout();
}

TextLayer::~TextLayer() = default;

void TextLayer::NotifyTextChanged() {
  if (change_holds_ > 0) {
    change_pending_ = true;
    return;
  }
  if (listener)
    listener->textChanged(this);
}

// The gap buffer.

char16_t TextLayer::CharAt(int p) const {
  // Positions from the gap on are shifted past it. With "ab___cd" in the buffer, where the gap has
  // length 3 and ends at 5, position 1 reads index 1 and position 2 reads index 5, the 'c'.
  return text_buffer[static_cast<size_t>(p < GapStart() ? p : p + gap_length)];
}

void TextLayer::MoveGapTo(int p) {
  const int start = GapStart();
  if (p == start)
    return;
  // An empty gap has no characters to carry across, so it is enough to note its new place.
  if (gap_length == 0) {
    gap_end = p;
    return;
  }
  // Moves the gap by shifting the characters between its old and new place to its other side. For
  // "ab___cd" and p = 1, the 'b' goes to index 4 and the gap then covers 1 to 3. What stays inside
  // the gap is stale and is not read as text.
  auto* chars = text_buffer.data();
  if (p < start) {
    // The characters between p and the gap go to the gap's far end.
    std::move_backward(chars + p, chars + start, chars + gap_end);
    gap_end -= start - p;
  } else {
    const int count = p - start;
    std::move(chars + gap_end, chars + gap_end + count, chars + start);
    gap_end += count;
  }
}

void TextLayer::GrowGap(int length) {
  if (gap_length >= length)
    return;
  const int more = length - gap_length;
  // New room goes in at the gap's start. The characters behind it shift by |more|, and gap_end has
  // to follow them.
  text_buffer.insert(static_cast<size_t>(GapStart()), static_cast<size_t>(more), u'\0');
  gap_length = length;
  gap_end += more;
}

// Outside editing the buffer is the plain text with no gap. Each edit calls this, so edits made by
// code on an idle layer leave that state intact.
void TextLayer::CloseGapUnlessEditing() {
  if (editing || gap_length == 0)
    return;
  text_buffer.erase(static_cast<size_t>(GapStart()), static_cast<size_t>(gap_length));
  gap_end = gap_length = 0;
}

// Joins the parts on both sides of the gap. The reference is to shown_text, which the next call
// overwrites.
const std::u16string& TextLayer::GetText() {
  shown_text.clear();
  if (LogicalLength() < 1)
    return shown_text;
  const int start = GapStart();
  shown_text.assign(text_buffer, 0, static_cast<size_t>(start));
  shown_text.append(text_buffer, static_cast<size_t>(gap_end), std::u16string::npos);
  return shown_text;
}

// Replaces everything, puts the caret at the end and scrolls back to the origin. An editing
// session is closed and reopened around it, so the listener hears of both, but textChanged is not
// sent.
void TextLayer::SetText(const std::u16string& text) {
  const bool was_editing = editing;
  if (editing)
    EndEditing();
  text_buffer = text;
  gap_end = gap_length = 0;
  line_starts = {0, LogicalLength()};
  UpdateLineBreaks(0);
  anchor = caret = LogicalLength();
  // Computed again because UpdateLineBreaks ran while the caret still had its old value.
  caret_line = LineOf(caret);
  SetBounds(LmRect{0, 0, bounds.width, bounds.height});
  MarkRedraw();
  if (was_editing)
    BeginEditing();
}

bool TextLayer::DeleteSelection() {
  if (!(style & kSelectable) || anchor == caret)
    return false;
  // With the gap at the caret, the selection touches it on one side, so widening the gap swallows
  // the text without copying it. In "hello" with anchor 1 and caret 3, the gap starts at 3; two
  // more units of length with the same end move its start to 1.
  MoveGapTo(caret);
  const int count = selection_end() - selection_start();
  gap_length += count;
  // With the caret before the anchor the selection lies after the gap.
  if (caret < anchor)
    gap_end += count;
  // Read before anchor and caret are overwritten, as it is computed from them.
  const int start = selection_start();
  anchor = caret = start;
  CloseGapUnlessEditing();
  UpdateLineBreaks(start);
  ScrollToCaret();
  MarkRedraw();
  NotifyTextChanged();
  return true;
}

void TextLayer::DeleteCharacter(bool backward) {
  MoveGapTo(caret);
  if (backward) {
    if (GapStart() == 0)
      return;
    // The line is looked up before the character goes. Joining or shortening this line can affect
    // the wrapping of the one above, so breaking resumes from that line's start.
    const int line = LineOf(caret);
    const int from = line > 0 ? line_starts[static_cast<size_t>(line - 1)] : caret - 1;
    ++gap_length;
    anchor = caret = GapStart();
    CloseGapUnlessEditing();
    UpdateLineBreaks(from);
  } else {
    if (gap_end >= static_cast<int>(text_buffer.size()))
      return;
    // Length and end grow together, so the gap's start, and with it the caret, stays put while the
    // next character is taken in.
    ++gap_length;
    ++gap_end;
    CloseGapUnlessEditing();
    UpdateLineBreaks(caret);
  }
  ScrollToCaret();
  MarkRedraw();
  NotifyTextChanged();
}

void TextLayer::InsertCharacter(char16_t c) {
  // Typing replaces the selection. The deletion sends its own textChanged, so the listener hears
  // twice unless a ChangeHold is open.
  DeleteSelection();
  MoveGapTo(caret);
  // Grown while one place is still left, so the gap is not used up by this character and an
  // editing session keeps it open.
  if (gap_length <= 1)
    GrowGap(kGapStep + 1);
  const int at = GapStart();
  text_buffer[static_cast<size_t>(at)] = c;
  --gap_length;
  anchor = caret = at + 1;
  CloseGapUnlessEditing();
  UpdateLineBreaks(at);
  ScrollToCaret();
  MarkRedraw();
  NotifyTextChanged();
}

void TextLayer::InsertText(const std::u16string& text) {
  DeleteSelection();
  MoveGapTo(caret);
  const int n = static_cast<int>(text.size());
  // Equality grows it too: text that exactly filled the gap would leave none.
  if (n >= gap_length)
    GrowGap(n + kGapStep);
  const int at = GapStart();
  std::copy(text.begin(), text.end(), text_buffer.begin() + at);
  gap_length -= n;
  anchor = caret = at + n;
  CloseGapUnlessEditing();
  UpdateLineBreaks(at);
  ScrollToCaret();
  MarkRedraw();
  NotifyTextChanged();
}

// Selection and caret.

void TextLayer::SetSelection(int new_anchor, int new_caret) {
  const int length = LogicalLength();
  new_anchor = std::clamp(new_anchor, 0, length);
  new_caret = std::clamp(new_caret, 0, length);
  if (new_anchor == anchor && new_caret == caret)
    return;
  // The gap follows the caret so that the next keystroke finds it in place. Without editing there
  // is no gap to move.
  if (editing)
    MoveGapTo(new_caret);
  anchor = new_anchor;
  caret = new_caret;
  ScrollToCaret();
  StartBlink();
  MarkRedraw();
}

void TextLayer::SetCaret(int position, bool extend) {
  // Out-of-range positions are fine, because SetSelection clamps them; the arrow keys pass caret -
  // 1 and caret + 1 unchecked.
  SetSelection(extend ? anchor : position, position);
}

void TextLayer::SelectAll() {
  if (LogicalLength() > 0)
    SetSelection(0, LogicalLength());
}

bool TextLayer::IsFocused() const {
  return window && window->focused_layer == this;
}

// Starts at full opacity, so a caret that has just moved is visible at once. update starts it
// again when it runs out.
void TextLayer::StartBlink() {
  caret_blink.from = 1;
  caret_blink.to = 0;
  caret_blink.startTime = GetFrameClock();
  caret_blink.duration = kBlinkSeconds;
}

void TextLayer::MarkRedraw() {
  redraw = true;
  if (window)
    window->redraw_needed = true;
}

// Settings.

void TextLayer::SetEditable() {
  text_color = kEditableTextColor;
  font = FtFont::Get(FtFont::kUiFace, kEditableFontSize, 0);
  SetNeedsLayout();
  SetStyle(style | kEditable | kSelectable);
  // becomeFocus does not start editing on a layer that isn't editable, so one that already has
  // focus must start here.
  if (IsFocused() && !editing)
    BeginEditing();
}

void TextLayer::SetStyle(int bits) {
  style = bits;
  control_focus.SetDisabled((style & (kSelectable | kEditable)) == 0);
}

void TextLayer::SetWrapMode(int mode) {
  wrap_mode = mode;
  UpdateLineBreaks(0);
  ScrollToCaret();
  MarkRedraw();
  // The number of line bitmaps follows the mode.
  SetNeedsLayout();
}

void TextLayer::SetFont(FtFont* new_font) {
  if (!new_font || new_font == font)
    return;
  // The new font has other widths and heights; layout makes the line bitmaps and breaks anew.
  font = new_font;
  SetNeedsLayout();
}

void TextLayer::SetTextColor(const Color& color) {
  text_color = color;
  MarkRedraw();
}

void TextLayer::SetBackgroundColor(const Color& color) {
  background_color = color;
  MarkRedraw();
}

void TextLayer::SetSelectionColor(const Color& color) {
  selection_color = color;
  MarkRedraw();
}

// Editing state.

void TextLayer::BeginEditing() {
  if (editing)
    return;
  editing = true;
  if (listener)
    listener->editingBegan(this);
  // The listener just called may have inserted text, which already opened a gap; then it is kept.
  // Otherwise one is opened at the caret.
  if (gap_length == 0) {
    gap_end = caret;
    GrowGap(kGapStep);
  }
  StartBlink();
  if (window)
    window->redraw_needed = true;
}

void TextLayer::EndEditing() {
  if (!editing)
    return;
  // Must be false before the next call, which leaves the gap alone while editing.
  editing = false;
  CloseGapUnlessEditing();
  caret_blink.SetTarget(0, true, kBlinkOutSeconds);
  if (window)
    window->redraw_needed = true;
  if (listener)
    listener->editingEnded(this);
}

// Lines.

int TextLayer::LineOf(int p) const {
  const int lines = LineCount();
  if (lines <= 0)
    return 0;
  const auto begin = line_starts.begin();
  const int k = static_cast<int>(std::upper_bound(begin, begin + lines, p) - begin) - 1;
  return std::max(k, 0);
}

// Lines past the end give the text's length, so callers can ask for line + 1 without a check.
int TextLayer::LineStart(int line) const {
  if (line >= 0 && line < static_cast<int>(line_starts.size()))
    return line_starts[static_cast<size_t>(line)];
  return line < 0 ? 0 : LogicalLength();
}

int TextLayer::VisibleLineEnd(int line) const {
  const int start = LineStart(line);
  int end = LineStart(line + 1);
  if (wrap_mode == kOneLine)
    return end;
  // Drops the line break from what is drawn and clicked: a line holding "ab\r\n" from 0 to 4 ends
  // at 2. A lone carriage return stays.
  if (end > start && CharAt(end - 1) == kLineFeed) {
    --end;
    if (end > start && CharAt(end - 1) == kCarriageReturn)
      --end;
  }
  return end;
}

void TextLayer::UpdateLineBreaks(int from) {
  const int length = LogicalLength();
  if (wrap_mode == kOneLine) {
    line_starts = {0, length};
    caret_line = 0;
    return;
  }
  if (bounds.width < kTiny || bounds.height < kTiny) {
    // Kept until the layer has a size, but never naming positions past
    // the text.
    while (line_starts.size() > 1 && line_starts.back() > length)
      line_starts.pop_back();
    if (line_starts.empty() || line_starts.back() != length)
      line_starts.push_back(length);
    caret_line = LineOf(caret);
    return;
  }
  const LogicalView text{this};
  // From the line before the edited one: an edit near a line's start can
  // let part of its first word move up.
  const int line = std::max(LineOf(from) - 1, 0);
  int start = line < LineCount() ? LineStart(line) : 0;
  // Lines before this one keep their breaks; the rest is rebuilt.
  line_starts.resize(static_cast<size_t>(line));
  while (start < length) {
    line_starts.push_back(start);
    size_t brk = font->FindBreakIn(text, static_cast<size_t>(start), static_cast<size_t>(length),
                                   bounds.width, true);
    // Not even one character fits. Stopping here avoids an endless loop and leaves the rest of the
    // text on this line.
    if (brk == static_cast<size_t>(start))
      break;
    // The break fell inside a word, so it moves back to that word's start. In "hello world" with
    // room for 8 characters, 8 becomes 6. A word that fills the line from its start has nowhere to
    // go and is cut at the width.
    if (wrap_mode == kWrapWords && !IsLineBreakCharacter(text[brk - 1]) &&
        brk != static_cast<size_t>(length) && !IsTextSpace(text[brk])) {
      const size_t word = FindWordBoundaryIn(text, brk, static_cast<size_t>(start));
      if (word != static_cast<size_t>(start))
        brk = word;
    }
    start = static_cast<int>(brk);
  }
  // Text ending in a line break gets an empty last line, where the caret can stand. "ab\n" gives
  // {0, 3, 3}.
  if (length > 0 && IsLineBreakCharacter(CharAt(length - 1)))
    line_starts.push_back(length);
  line_starts.push_back(length);
  caret_line = LineOf(caret);
}

TextSize TextLayer::GetTextSize() {
  if (wrap_mode != kOneLine)
    return TextSize{bounds.width, static_cast<float>(LineCount()) * LineHeight()};
  return TextSize{WidthBetween(0, LogicalLength()), LineHeight()};
}

float TextLayer::AdvanceAt(int p) {
  const char16_t ch = CharAt(p);
  // The advance depends on the following character as well. A character whose glyph can't be had
  // takes no width.
  const char16_t next = p + 1 < LogicalLength() ? CharAt(p + 1) : 0;
  return font->EnsureGlyph(ch) ? font->GetAdvance(ch, next) : 0;
}

float TextLayer::WidthBetween(int from, int to) {
  float width = 0;
  for (int p = from; p < to; ++p)
    width += AdvanceAt(p);
  return width;
}

int TextLayer::IndexInLine(int line, float x) {
  const int start = LineStart(line);
  const int next_start = LineStart(line + 1);
  const int end = VisibleLineEnd(line);
  int result = end;
  float left = 0;
  for (int p = start; p < end; ++p) {
    const float advance = AdvanceAt(p);
    if (x < left + advance) {
      // The nearer edge wins: for a character 10 wide starting at 20, an x of 24 gives its
      // position and 25 the one after it.
      result = x < left + advance / 2 ? p : p + 1;
      break;
    }
    left += advance;
  }
  if (result != LogicalLength() && result >= next_start)
    result = next_start - 1;
  return std::max(result, start);
}

int TextLayer::IndexAtPoint(const PlanePoint& point) {
  const float h = LineHeight();
  // Points above the text go to its start and, below, points under the last line go to its end.
  if (h < kTiny || point.y < 0)
    return 0;
  const int line = static_cast<int>(std::floor(point.y / h));
  if (line >= LineCount())
    return LogicalLength();
  return IndexInLine(line, point.x);
}

// Words.

int TextLayer::WordEndAfter(int p, int limit) const {
  return static_cast<int>(
      FindWordEndIn(LogicalView{this}, static_cast<size_t>(p), static_cast<size_t>(limit)));
}

void TextLayer::SelectWord() {
  const int line = LineOf(caret);
  const int start = LineStart(line);
  const int end = VisibleLineEnd(line);
  // Works from the caret the first click of a double click has set, and stays within that line.
  const int word =
      static_cast<int>(FindWordBoundaryIn(LogicalView{this}, static_cast<size_t>(caret),
                                          static_cast<size_t>(start)));
  SetSelection(word, WordEndAfter(word, end));
}

// Clipboard.

bool TextLayer::Copy() {
  if (anchor == caret || LogicalLength() == 0)
    return false;
  // The shown characters: a password layer puts its bullets there.
  std::u16string selected;
  for (int p = selection_start(); p < selection_end(); ++p)
    selected.push_back(CharAt(p));
  return SetClipboardText(selected);
}

bool TextLayer::Paste() {
  std::u16string text;
  if (!GetClipboardText(&text) || text.empty())
    return false;
  InsertText(text);
  return true;
}

// Scrolling.

void TextLayer::ScrollToCaret() {
  if (bounds.width == 0)
    return;
  // Brought up to date even when the tests below stop the scrolling.
  caret_line = LineOf(caret);
  auto* scroller = dynamic_cast<ScrollLayer*>(parent);
  const float visible = scroller ? scroller->bounds.height : bounds.height;
  if (!IsFocused() || !(style & kScrollToCaret))
    return;
  const float width = bounds.width;
  if (wrap_mode == kOneLine) {
    const float caret_x = WidthBetween(line_starts[0], caret);
    // Scrolls in chunks rather than character by character. With a width of 100 and a step of 50,
    // a caret at 120 moves the offset from 0 to 50; one at 300 is too far for a step, so the
    // offset becomes 200 and puts it at the right edge.
    const float step = std::floor(kScrollStep * width);
    float s = std::max(bounds.x, 0.0f);
    if (caret_x - s > width) {
      s += step;
      if (caret_x - s > width)
        s = caret_x - width;
    }
    if (caret_x < s)
      s = std::min(std::max(s - step, 0.0f), caret_x);
    if (s != bounds.x)
      SetBounds(LmRect{s, 0, bounds.width, bounds.height});
  } else {
    const int h = PixelLineHeight();
    if (h <= 0)
      return;
    const float top = static_cast<float>(caret_line * h);
    float scroll = bounds.y;
    if (top < scroll)
      scroll = top;
    if (top + h > scroll + visible)
      scroll = static_cast<float>((caret_line - static_cast<int>(std::floor(visible / h)) + 1) * h);
    if (scroll != bounds.y)
      SetBounds(LmRect{0, scroll, bounds.width, bounds.height});
  }
  MarkRedraw();
  // The offset was changed behind the scroller's back; without this its bar would be wrong and its
  // glide would pull the text back.
  if (scroller)
    scroller->SyncWithContent();
}

// Frame.

void TextLayer::update(Window* target) {
  if (!IsFocused())
    return;
  if (!caret_blink.IsRunning())
    StartBlink();
  // Carries on a drag held beyond the edge while the mouse is still: the caret takes the animated
  // position, and moving it scrolls the text.
  if (drag_scroll.IsRunning())
    SetCaret(static_cast<int>(std::floor(drag_scroll.Value())), true);
  target->redraw_needed = true;
}

void TextLayer::layout() {
  line_bitmaps.clear();
  const float h = LineHeight();
  if (bounds.width >= kTiny && bounds.height >= kTiny && h >= kTiny) {
    // A layer sized to its lines (GetTextSize) holds all of them, whatever
    // the rounding of lines times line height.
    const size_t count =
        wrap_mode != kOneLine ? static_cast<size_t>(std::floor(bounds.height / h + kLineFit)) : 1;
    for (size_t i = 0; i < count; ++i) {
      // When a bitmap can't be made, the layer keeps those it has and shows fewer lines.
      try {
        line_bitmaps.push_back(Bitmap::CreateBlank(bounds.width, h, Bitmap::kTextureOption));
      } catch (const PixelBufferTooLarge&) {
        break;
      }
    }
  }
  // The width or font may have changed, so all lines are broken again.
  UpdateLineBreaks(0);
  ScrollToCaret();
  MarkRedraw();
}

int TextLayer::FirstBitmapLine() const {
  if (wrap_mode == kOneLine)
    return 0;
  const int h = PixelLineHeight();
  return h > 0 ? std::max(static_cast<int>(std::floor(bounds.y / h)), 0) : 0;
}

void TextLayer::RenderLineBitmaps() {
  const int first = FirstBitmapLine();
  const float ascent = font->GetAscent();
  for (size_t i = 0; i < line_bitmaps.size(); ++i) {
    Bitmap* bitmap = line_bitmaps[i].get();
    const std::shared_ptr<BitmapBufferBase>& pixels = bitmap->GetBuffer();
    if (pixels)
      pixels->Clear();
    // Bitmap i shows line first + i. Bitmaps past the last line have just been cleared and stay
    // blank.
    const int line = first + static_cast<int>(i);
    if (line < LineCount()) {
      const LmRect rect{0, 0, bitmap->width(), bitmap->height()};
      const int end = VisibleLineEnd(line);
      // The bitmap is as wide as the view, so the horizontal offset is taken off the pen here. A
      // sideways scroll therefore needs the text rendered again.
      TextPen pen{-bounds.x, ascent};
      for (int p = LineStart(line); p < end && pen.x < rect.width; ++p) {
        const char16_t next = p + 1 < end ? CharAt(p + 1) : 0;
        font->DrawGlyph(CharAt(p), next, bitmap, rect, pen, text_color);
      }
    }
    bitmap->MarkTexturesDirty();
  }
  rendered_first_line_ = first;
  redraw = false;
}

void TextLayer::DrawSelection(Window* target) {
  const int h = PixelLineHeight();
  const int start = selection_start(), end = selection_end();
  const float left = bounds.x, right = bounds.x + bounds.width;
  const float bottom = bounds.y + bounds.height;
  target->SetColor(selection_color);
  for (int line = LineOf(start), last = LineOf(end); line <= last; ++line) {
    const float y = static_cast<float>(line * h);
    if (y + h <= bounds.y || y >= bottom)
      continue;
    const int line_start = LineStart(line);
    const float x0 = WidthBetween(line_start, std::max(start, line_start));
    const float x1 = WidthBetween(line_start, std::min(end, VisibleLineEnd(line)));
    const float a = std::clamp(x0, left, right), b = std::clamp(x1, left, right);
    if (b - a < kTiny)
      continue;
    target->DrawSolidQuad(Quad::FromRect(a, y, b - a, static_cast<float>(h)));
  }
}

void TextLayer::DrawCaret(Window* target) {
  const int h = PixelLineHeight();
  const int line = LineOf(caret);
  const float x = std::ceil(WidthBetween(LineStart(line), caret));
  const float y = static_cast<float>(line * h + 2);
  target->SetColor(text_color.red, text_color.green, text_color.blue, caret_blink.Value());
  target->DrawSolidQuad(Quad::FromRect(x, y, 1, static_cast<float>(h - 4)));
}

void TextLayer::draw(Window* target) {
  // A surrounding scroll layer moves the bounds without setting |redraw|; comparing the first line
  // catches that.
  if (redraw || rendered_first_line_ != FirstBitmapLine())
    RenderLineBitmaps();
  if (background_color.alpha > 0) {
    target->SetColor(background_color);
    target->DrawSolidQuad(Quad::FromRect(bounds));
  }
  // Read-only text shows its selection without focus, editable text just while it has it.
  // Selection and caret are drawn before the glyphs, which then lie on top.
  if (anchor != caret && (!(style & kEditable) || IsFocused()))
    DrawSelection(target);
  if (editing && anchor == caret)
    DrawCaret(target);
  const int h = PixelLineHeight();
  const int first = FirstBitmapLine();
  const float bottom = bounds.y + bounds.height;
  target->SetColor(text_color);
  for (size_t i = 0; i < line_bitmaps.size(); ++i) {
    const float y = static_cast<float>((first + static_cast<int>(i)) * h);
    if (y >= bottom)
      break;
    target->DrawImage(Quad::FromRect(bounds.x, y, bounds.width, static_cast<float>(h)),
                      line_bitmaps[i].get());
  }
}

// Mouse.

bool TextLayer::mouseDown(const InputEvent& event) {
  if (!interactive)
    return false;
  if (style & kSelectable) {
    const int i = IndexAtPoint(ConvertFromWindow(event.x, event.y));
    // One click places the caret, two select a word, three everything; a fourth counts as one
    // again.
    switch (event.click_count % 3) {
      case 1:
        // Shift extends from the old anchor if the layer already had focus; otherwise it is a
        // plain click.
        if (event.modifiers & kModifierShift)
          SetCaret(i, IsFocused());
        else
          SetSelection(i, i);
        break;
      case 2:
        SelectWord();
        break;
      default:
        SelectAll();
        break;
    }
    if (listener)
      listener->pressChanged(this, true);
  }
  if (!(style & kEditable))
    return false;
  // Asked for after the caret is placed, so that editing, if it starts, opens its gap at the
  // clicked position.
  if (WindowController* controller = GetController()) {
    if (FocusChain* chain = controller->GetFocusChain())
      chain->SetFocus(this);
  }
  return true;
}

void TextLayer::mouseDragged(const InputEvent& event) {
  const PlanePoint local = ConvertFromWindow(event.x, event.y);
  const int i = IndexAtPoint(local);
  const int length = LogicalLength();
  // Distances from the visible part of the text.
  const float x = local.x - bounds.x;
  if (x >= 0 && x <= bounds.width) {
    drag_scroll.duration = 0;
  } else if (x > bounds.width && i < length) {
    drag_scroll.from = static_cast<float>(i);
    drag_scroll.to = static_cast<float>(length);
    drag_scroll.startTime = GetFrameClock();
    // The farther out the pointer, the faster the run. With 50 characters left, 25 units outside
    // gives 50 / 25 = 2 times the factor, and 50 units outside half of that.
    drag_scroll.duration = static_cast<float>(length - i) / (x - bounds.width) * kDragScrollFactor;
  } else if (x < 0 && i > 0) {
    drag_scroll.from = static_cast<float>(i);
    drag_scroll.to = 0;
    drag_scroll.startTime = GetFrameClock();
    drag_scroll.duration = (-1 / x) * static_cast<float>(i) * kDragScrollFactor;
  }
  if (i != caret)
    SetCaret(i, true);
}

void TextLayer::mouseUp(const InputEvent& /*event*/) {
  drag_scroll.duration = 0;
  if (listener)
    listener->pressChanged(this, false);
}

void TextLayer::mouseEntered() {
  if (window && (style & (kSelectable | kEditable)))
    window->SetCursor(kCursorIBeam);
}

void TextLayer::mouseExited() {
  if (window)
    window->SetCursor(kCursorArrow);
}

// Focus.

bool TextLayer::becomeFocus() {
  if (listener)
    listener->focusChanged(this, true);
  // A layer that isn't shown can hold focus but does not start editing.
  if ((style & kEditable) && IsLayerShownInTree(this))
    BeginEditing();
  return true;
}

bool TextLayer::resignFocus() {
  // Mirrors becomeFocus: there focusChanged comes before editingBegan, here editingEnded comes
  // before focusChanged.
  if (editing)
    EndEditing();
  if (listener)
    listener->focusChanged(this, false);
  return true;
}

void TextLayer::detachedFromWindow(Window* /*new_window*/) {
  // Leaving the window ends the session too, which closes the gap and tells the listener.
  if (editing)
    EndEditing();
}

// Keys.

bool TextLayer::keyDown(const InputEvent& event) {
  // A false return means the key was not used here, as with Enter in a one-line layer.
  if (!interactive || !editing)
    return false;
  if (HandleClipboardKey(*this, event.key))
    return true;
  const bool extend = (event.modifiers & kModifierShift) && (style & kSelectable);
  const int length = LogicalLength();
  switch (event.key) {
    case kKeyBackspace:
      if (length == 0)
        return false;
      if (!DeleteSelection())
        DeleteCharacter(true);
      return true;
    case kKeyEnter:
      if (wrap_mode == kOneLine)
        return false;
      InsertCharacter(kLineFeed);
      return true;
    case kKeyUpArrow:
    case kKeyDownArrow: {
      const bool up = event.key == kKeyUpArrow;
      const int line = LineOf(caret);
      const int other = up ? line - 1 : line + 1;
      // Past the first or last line the caret goes to the text's start or end, unless
      // keep_vertical_keys leaves the key unused.
      if (other < 0 || other >= LineCount()) {
        if (keep_vertical_keys)
          return false;
        SetCaret(up ? 0 : length, extend);
        return true;
      }
      // The column is measured from the present caret each time, so passing through a short line
      // loses the earlier one.
      const float x = WidthBetween(LineStart(line), caret);
      SetCaret(IndexInLine(other, x), extend);
      return true;
    }
    case kKeyLeftArrow:
      SetCaret(caret - 1, extend);
      return true;
    case kKeyRightArrow:
      SetCaret(caret + 1, extend);
      return true;
    case kKeyDelete:
      if (!DeleteSelection())
        DeleteCharacter(false);
      return true;
    case kKeyHome:
      SetCaret(0, extend);
      return true;
    case kKeyEnd:
      SetCaret(length, extend);
      return true;
    case kKeySelectAll:
      if (style & kSelectable)
        SelectAll();
      return true;
    case kKeyWordLeft:
      if (length > 0) {
        // Starts one character back, so a caret already at a word's start can reach the word
        // before it.
        const int p = caret > 0 ? static_cast<int>(FindWordBoundaryIn(
                                      LogicalView{this}, static_cast<size_t>(caret - 1), 0))
                                : 0;
        SetCaret(p, extend);
      }
      return true;
    case kKeyWordRight:
      SetCaret(WordEndAfter(caret, length), extend);
      return true;
    default:
      return false;
  }
}

void TextLayer::keyChar(const InputEvent& event) {
  // Here event.key carries the typed character, stored as one UTF-16 unit.
  if (interactive && editing)
    InsertCharacter(static_cast<char16_t>(event.key));
}

}  // namespace lumetra
