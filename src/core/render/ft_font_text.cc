// The text engine of FtFont: measuring, wrapping, cutting with "..." and
// drawing a UTF-16 text in a rectangle, and the text bitmaps made with it.

#include <algorithm>
#include <cmath>
#include <memory>

#include <unicode/ubidi.h>
#include <unicode/uchar.h>

#include "src/core/render/ft_font.h"
#include "src/core/render/text_line.h"

namespace lumetra {

namespace {

constexpr char16_t kCarriageReturn = u'\r';
constexpr char16_t kLineFeed = u'\n';

// The string is made once and never freed, so text drawn while statics are being destroyed still
// finds it.
const std::u16string& Ellipsis() {
  static const auto* text = new std::u16string(u"...");
  return *text;
}

// Only strong right-to-left letters count. A line whose sole Arabic content is Arabic-Indic digits
// has neither of these two directions and stays on the plain path.
bool HasRightToLeft(std::u16string_view text) {
  for (char16_t c : text) {
    const UCharDirection d = u_charDirection(static_cast<UChar32>(c));
    if (d == U_RIGHT_TO_LEFT || d == U_RIGHT_TO_LEFT_ARABIC)
      return true;
  }
  return false;
}

// |logical| in the order it is seen: runs of right-to-left characters
// reversed (brackets mirrored), the line's direction taken from its first
// strong character. The logical order when the text cannot be reordered.
std::u16string VisualOrder(const std::u16string& logical) {
  UErrorCode status = U_ZERO_ERROR;
  const int32_t length = static_cast<int32_t>(logical.size());
  UBiDi* bidi = ubidi_openSized(length, 0, &status);
  // A failed open leaves no object to close, so returning here leaks nothing.
  if (U_FAILURE(status) || !bidi)
    return logical;
  std::u16string visual(logical.size(), u'\0');
  // ICU keeps a pointer to the characters instead of copying them, so logical has to stay
  // unchanged until ubidi_writeReordered has run.
  ubidi_setPara(bidi, reinterpret_cast<const UChar*>(logical.data()), length, UBIDI_DEFAULT_LTR,
                nullptr, &status);
  int32_t written = 0;
  if (U_SUCCESS(status))
    written = ubidi_writeReordered(bidi, reinterpret_cast<UChar*>(visual.data()), length,
                                   UBIDI_DO_MIRRORING, &status);
  ubidi_close(bidi);
  // Mirroring swaps one character for one, so a complete result is exactly as long as the input.
  // Any other count is treated as a failure.
  if (U_FAILURE(status) || written != length)
    return logical;
  return visual;
}

}  // namespace

size_t FtFont::FindBreakByWidth(std::u16string_view text, size_t begin, size_t end,
                                float max_width, bool stop_at_line_breaks) {
  return FindBreakIn(text, begin, end, max_width, stop_at_line_breaks);
}

size_t FindWordBoundary(std::u16string_view text, size_t brk, size_t line_start) {
  return FindWordBoundaryIn(text, brk, line_start);
}

// CR and LF count as white space here, which is why DrawText leaves a break that follows one of
// them where it is.
bool IsTextSpace(char16_t c) {
  return u_isWhitespace(static_cast<UChar32>(c));
}

// Symbols such as '$' and '+' are neither alphanumeric nor punctuation to ICU, so the walk back in
// FindWordBoundaryIn stops at them and the line breaks before the symbol.
bool IsWordCharacter(char16_t c) {
  return u_isalnum(static_cast<UChar32>(c)) || u_ispunct(static_cast<UChar32>(c));
}

// Each character is measured with its successor so that kerning is included. One without a glyph
// adds nothing, and line breaks get no special treatment.
TextSize FtFont::GetTextWidth(std::u16string_view text) {
  TextSize size;
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t next = i + 1 < text.size() ? text[i + 1] : 0;
    if (EnsureGlyph(text[i]))
      size.width += GetAdvance(text[i], next);
  }
  return size;
}

// Measuring calls GetAdvance without EnsureGlyph, relying on FindBreakByWidth in DrawText having
// asked for each glyph of the range already. Reordering happens here, one line at a time, after
// the breaks were chosen in logical order.
void FtFont::WalkLine(std::u16string_view text, size_t begin, size_t end, bool measure,
                      Bitmap* bitmap, const LmRect& rect, const Color& color, TextPen& pen,
                      bool ellipsis, float ellipsis_width) {
  const float right = rect.x + rect.width;
  if (!measure && HasRightToLeft(text.substr(begin, end - begin))) {
    // Drawn as seen; the ellipsis ends the line in its own direction.
    std::u16string logical(text.substr(begin, end - begin));
    if (ellipsis)
      logical += Ellipsis();
    const std::u16string visual = VisualOrder(logical);
    for (size_t i = 0; i < visual.size() && pen.x < right; ++i) {
      const char16_t next = i + 1 < visual.size() ? visual[i + 1] : 0;
      DrawGlyph(visual[i], next, bitmap, rect, pen, color);
    }
    return;
  }
  if (begin < end) {
    char16_t c = text[begin];
    // Each character is held back until its successor is known, because kerning needs the pair.
    // For "AV" the loop handles A followed by V, and the code after it handles V followed by
    // nothing.
    for (size_t i = begin + 1; i < end && pen.x < right; ++i) {
      const char16_t n = text[i];
      if (measure)
        pen.x += GetAdvance(c, n);
      else
        DrawGlyph(c, n, bitmap, rect, pen, color);
      c = n;
    }
    if (pen.x < right) {
      if (measure)
        pen.x += GetAdvance(c, 0);
      else
        DrawGlyph(c, 0, bitmap, rect, pen, color);
    }
  }
  if (measure) {
    if (ellipsis)
      pen.x += ellipsis_width;
    // The last advance may carry the pen past the edge. With right at 100, a pen at 104 is
    // measured as 100; the drawing path leaves its pen unlimited.
    pen.x = std::min(pen.x, right);
  } else if (ellipsis && pen.x < right) {
    for (int i = 0; i < 3; ++i)
      DrawGlyph(Ellipsis()[0], 0, bitmap, rect, pen, color);
  }
}

TextSize FtFont::DrawText(std::u16string_view text, Bitmap* bitmap, const LmRect& rect,
                          const Color* color, int flags) {
  if (text.empty() || !charmap_)
    return TextSize{};
  const bool measure = (flags & kTextMeasureOnly) != 0;
  // Measuring wins over the locked flag, so RenderTextBitmap can size its bitmap first and then
  // draw through TextLine.
  if ((flags & kTextLocked) && !measure) {
    TextLine line(rect, text, this, bitmap, color, flags);
    line.Render();
    return TextSize{};
  }
  const bool wrap = (flags & kTextWrap) != 0;
  const Color ink = color ? *color : Color{1, 1, 1, 1};
  const float bottom = rect.y + rect.height;
  const float ascent = GetAscent();
  const float line_height = GetLineHeight();
  // The pen steps by the rounded line height while the reported height sums the unrounded one. At
  // 14.4, baselines are 14 apart and three lines give 43.2.
  const float line_step = std::floor(line_height + 0.5f);
  const size_t e = text.size();

  TextPen pen{rect.x, rect.y + ascent};
  float max_width = 0;
  float height = 0;
  bool truncated = false;
  float ellipsis_width = 0;
  size_t line_start = 0;
  for (;;) {
    // pen.y - ascent is the top of the line, so a line is laid out if it starts above the bottom,
    // even when it ends below it. A final line break adds no line: "a\n" counts one.
    if (line_start == e || pen.y - ascent >= bottom || truncated)
      break;
    bool newline_ended = false;
    size_t brk = FindBreakByWidth(text, line_start, e, rect.width - (pen.x - rect.x), true);
    if (brk != line_start) {
      if (brk != e) {
        // The line is the last when another one below it would start at or past the bottom. With
        // height 30 and line height 15, the line at top 0 is not the last, the one at 15 is.
        const bool last_line = !wrap || pen.y - ascent + line_height >= bottom;
        if ((flags & kTextEllipsis) && last_line) {
          ellipsis_width = GetTextWidth(Ellipsis()).width;
          if (rect.width > ellipsis_width) {
            const size_t cut =
                FindBreakByWidth(text, line_start, brk, rect.width - ellipsis_width, false);
            // The cut applies only if the line and the dots do not fit together and at least four
            // characters stay before the dots. Otherwise brk stands and no dots are added.
            if (cut < brk && cut - line_start > 3) {
              truncated = true;
              brk = cut;
            }
          }
        } else if (wrap && !IsTextSpace(text[brk - 1])) {
          // The search starts at the first character that did not fit. In "hello world" with brk
          // 8, it goes back to the space at 5 and answers 6, so "world" opens the next line.
          const size_t word = FindWordBoundary(text, brk, line_start);
          // A word longer than the line breaks where the width ran out.
          if (word != line_start)
            brk = word;
        }
      }
      // The line break is consumed but not drawn. For "ab\r\ncd", brk is 4 and visible_end is 2. A
      // blank line has visible_end equal to line_start, so nothing is walked, yet its height still
      // counts.
      size_t visible_end = brk;
      if (text[brk - 1] == kLineFeed) {
        if (brk - 1 == line_start)
          visible_end = line_start;
        else if (brk - 2 >= line_start && text[brk - 2] == kCarriageReturn)
          visible_end = brk - 2;
        else
          visible_end = brk - 1;
      } else if (text[brk - 1] == kCarriageReturn) {
        visible_end = brk - 1;
      }
      if (visible_end != line_start)
        WalkLine(text, line_start, visible_end, measure, bitmap, rect, ink, pen, truncated,
                 ellipsis_width);
      if (wrap && IsLineBreakCharacter(text[brk - 1]))
        newline_ended = true;
    }
    const bool progressed = brk != line_start;
    line_start = brk;
    max_width = std::max(max_width, pen.x - rect.x);
    height += line_height;
    if (!newline_ended && (brk == e || pen.y - ascent >= bottom || truncated))
      break;
    pen.x = rect.x;
    pen.y += line_step;
    if (!wrap)
      break;
    if (!progressed) {
      // Nothing fits on a line: every further pass would only add an empty
      // line until the rectangle's height is used up. Count those lines at
      // once instead of walking them (the rectangle may be very tall).
      if (line_step > 0 && pen.y - ascent < bottom) {
        // With bottom 100, a step of 16 and the next top at 16, this is ceil(84 / 16) = 6: the
        // tops 16 to 96. The line already counted makes seven.
        const float passes = std::ceil((bottom - (pen.y - ascent)) / line_step);
        height += line_height * passes;
      }
      break;
    }
  }
  // The last line may reach below the rectangle, so the measured height is limited to it.
  if (measure)
    height = std::min(height, rect.height);
  return TextSize{max_width, height};
}

TextSize FtFont::DrawString(const std::u16string& text, Bitmap* bitmap, const LmRect& rect,
                            const Color* color, int flags) {
  return DrawText(text, bitmap, rect, color, flags);
}

TextSize FtFont::MeasureText(const LmRect& rect, int flags, std::u16string_view text) {
  return DrawText(text, nullptr, rect, nullptr, flags | kTextMeasureOnly);
}

BitmapPtr FtFont::RenderTextBitmap(const LmRect& rect, const Color& color, int flags,
                                   std::u16string_view text) {
  const TextSize size = MeasureText(rect, flags, text);
  // An empty text or a font without a character map measures 0 by 0 and ends here too.
  if (size.width < Bitmap::kMinDrawnSize || size.height < Bitmap::kMinDrawnSize)
    return BitmapPtr();
  const int32_t bitmap_flags =
      Bitmap::kTextureOption | ((flags & kTextMipmapped) ? Bitmap::kMipmapped : 0);
  BitmapPtr bitmap;
  try {
    bitmap = Bitmap::CreateBlank(size.width, size.height, bitmap_flags);
  } catch (const PixelBufferTooLarge&) {
    return BitmapPtr();
  }
  // Both passes get the same rectangle and wrapping flags, so the lines break where they were
  // measured. Clearing the measuring flag keeps a caller's own from suppressing the drawing.
  DrawText(text, bitmap.get(), rect, &color, flags & ~kTextMeasureOnly);
  // The levels were made empty with the bitmap; now level 0 is drawn.
  bitmap->BuildMipLevels(true);
  bitmap->MarkTexturesDirty();
  return bitmap;
}

BitmapPtr FtFont::CreateTextBitmap(int width, const Color& color, int flags,
                                   std::u16string_view text) {
  // One line height and no wrapping: a label that holds a line break shows only the text before
  // it.
  const LmRect rect{0, 0, static_cast<float>(width), GetLineHeight()};
  return RenderTextBitmap(rect, color, flags & ~kTextWrap, text);
}

}  // namespace lumetra
