#pragma once

// The fonts of the 2-D interface: one FreeType face at one pixel size and
// style, with a glyph cache per character, that draws straight into the
// pixels of a Bitmap and answers the advance, kerning, ascent and line
// height that measuring and wrapping need. On top of the glyphs, one engine
// (DrawText) lays a UTF-16 text out in a rectangle line by line, wrapping at
// word boundaries and cutting the last line with "...", and either measures
// it or draws it; labels are rendered once into a bitmap sized to the text
// (RenderTextBitmap, CreateTextBitmap) and tinted when drawn.
//
// Text is UTF-16 code units, each one character to the glyph cache (no
// surrogate pairs, no shaping); a line holding right-to-left characters is
// drawn in visual order. Pens move by whole pixels.
//
// Threading: fonts are cached for the life of the process and used on the
// application thread; nothing but the cache deletes them. The one lock is
// FreeTypeLock, held by the locked drawing path (kTextLocked) while it draws.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "src/core/app/lm_rect.h"
#include "src/core/render/bitmap.h"
#include "src/core/render/color.h"
#include "src/core/render/ft_face.h"

namespace lumetra {

// The text-drawing flags.
inline constexpr int kTextWrap = 0x01;         // as many lines as fit, else one
inline constexpr int kTextMeasureOnly = 0x02;  // draw nothing; height within the rectangle
inline constexpr int kTextEllipsis = 0x04;     // the last line that fits ends in "..."
inline constexpr int kTextLocked = 0x08;       // draw under FreeTypeLock (not when measuring)
inline constexpr int kTextMipmapped = 0x10;    // text bitmaps get mip levels

struct TextSize {
  float width = 0;
  float height = 0;
  bool operator==(const TextSize&) const = default;
};

// A pen: x, and the baseline's y; bitmap pixels, y downward.
struct TextPen {
  float x = 0;
  float y = 0;
};

// The process-wide recursive lock of the locked drawing path.
std::recursive_mutex& FreeTypeLock();

class FtFont {
 public:
  // Which face file: the interface face, or the face that fills in the
  // characters it lacks.
  static constexpr int kUiFace = 0;
  static constexpr int kFallbackFace = 1;
  // Style bits, FreeType's style flags.
  static constexpr int kItalic = 1;
  static constexpr int kBold = 2;
  // FreeType's error for a glyph that cannot be had.
  static constexpr int kNoGlyphError = 19;

  // The cached font for the key, made (and cached, also when it failed) on
  // first request. Never null; never to be freed by the caller.
  static FtFont* Get(int font_id, int size, int style,
                     uint32_t encoding = FtCharMap::kUnicode);

  FtFont(const FtFont&) = delete;
  FtFont& operator=(const FtFont&) = delete;
  virtual ~FtFont();

  // Size metrics in pixels, 0 without a size.
  float GetAscent() const;
  float GetLineHeight() const;
  // Below the baseline, positive.
  float GetDescent() const;

  // Whether |ch| has a glyph, loading it (from the fallback face when this
  // face lacks it).
  bool EnsureGlyph(char16_t ch);
  // The pen's move for |ch| followed by |next| (0: nothing follows), kerning
  // included, in whole pixels.
  float GetAdvance(char16_t ch, char16_t next);
  // Draws |ch| at |pen| into |bitmap| when the glyph touches |rect| (pixels
  // are limited to the bitmap, not to the rectangle) and moves the pen.
  void DrawGlyph(char16_t ch, char16_t next, Bitmap* bitmap, const LmRect& rect, TextPen& pen,
                 const Color& color);

  // The engine: lays |text| out in |rect| with the first baseline at
  // rect.y + ascent, drawing into |bitmap| in |color| unless |flags| has
  // kTextMeasureOnly. Answers the widest line's advance and the height of
  // the lines laid out (limited to the rectangle when measuring); (0, 0)
  // for an empty text, a failed font, or the locked path.
  TextSize DrawText(std::u16string_view text, Bitmap* bitmap, const LmRect& rect,
                    const Color* color, int flags);
  TextSize DrawString(const std::u16string& text, Bitmap* bitmap, const LmRect& rect,
                      const Color* color, int flags);
  TextSize MeasureText(const LmRect& rect, int flags, std::u16string_view text);
  // A new bitmap of the text's measured size with the text drawn in it at
  // the rectangle's offset; null when the text measures under 2^-23 either
  // way.
  BitmapPtr RenderTextBitmap(const LmRect& rect, const Color& color, int flags,
                             std::u16string_view text);
  // RenderTextBitmap in (0, 0, width, line height), always one line.
  BitmapPtr CreateTextBitmap(int width, const Color& color, int flags,
                             std::u16string_view text);
  // The sum of the advances; height 0.
  TextSize GetTextWidth(std::u16string_view text);
  // Where the line that starts at |begin| ends within [begin, end) when it
  // may be |max_width| wide: before the first character that overflows, or
  // (stopping at line breaks) after a CR, LF or CR LF.
  size_t FindBreakByWidth(std::u16string_view text, size_t begin, size_t end, float max_width,
                          bool stop_at_line_breaks);
  // The same over any text that answers operator[] with a position (such
  // as an edited text with its gap stepped over).
  template <typename Text>
  size_t FindBreakIn(const Text& text, size_t begin, size_t end, float max_width,
                     bool stop_at_line_breaks);

  int font_id() const { return font_id_; }
  int size() const { return requested_size_; }
  int requested_style() const { return requested_style_; }
  // Bit 0 synthetic italic, bit 1 synthetic bold: what the face lacked.
  int synthetic_style() const { return synthetic_style_; }
  // The face's own style flags with the synthetic ones.
  int style() const { return synthetic_style_ | face_.style_flags(); }
  uint32_t encoding() const { return charmap_ ? charmap_->encoding : 0; }
  bool has_char_map() const { return charmap_ != nullptr; }
  int error() const { return error_; }
  // The cached glyph of |ch|, null before EnsureGlyph or without one.
  const FtGlyph* glyph(char16_t ch) const;

 private:
  FtFont(int font_id, int size, int style, uint32_t encoding);

  // This face's glyph index of |ch| (0 when it has none).
  uint32_t OwnIndex(char16_t ch) const;
  // The glyph of |index| on this font's face with its synthetic style, or
  // null when no glyph object could be made.
  std::unique_ptr<FtGlyph> LoadGlyph(uint32_t index);
  // Renders |glyph| at |pen| through the span writer.
  bool RenderGlyph(const FtGlyph& glyph, Bitmap* bitmap, const LmRect& rect, const TextPen& pen,
                   const Color& color);
  // The walk of one visible line: measures or draws [begin, end).
  void WalkLine(std::u16string_view text, size_t begin, size_t end, bool measure, Bitmap* bitmap,
                const LmRect& rect, const Color& color, TextPen& pen, bool ellipsis,
                float ellipsis_width);

  int font_id_;
  int requested_size_;
  int requested_style_;
  uint32_t requested_encoding_;
  FtFace face_;
  FtSize size_;
  std::unique_ptr<FtCharMap> charmap_;
  // Entry 0 is always null; the character map's slots index it.
  std::vector<std::unique_ptr<FtGlyph>> glyphs_;
  int error_ = 0;
  int synthetic_style_ = 0;
};

// The start of the word that holds |brk| on the line from |line_start|:
// back over white space, back over letters, digits and punctuation, and
// forward again past one white space. |line_start| when the line is one word.
size_t FindWordBoundary(std::u16string_view text, size_t brk, size_t line_start);
template <typename Text>
size_t FindWordBoundaryIn(const Text& text, size_t brk, size_t line_start);
// Past the word at |p| and the white space after it, not beyond |limit|.
template <typename Text>
size_t FindWordEndIn(const Text& text, size_t p, size_t limit);

// White space that separates words (the no-break spaces hold theirs
// together), and the letters, digits and punctuation words are made of.
bool IsTextSpace(char16_t c);
bool IsWordCharacter(char16_t c);
inline bool IsLineBreakCharacter(char16_t c) {
  return c == u'\r' || c == u'\n';
}

template <typename Text>
size_t FtFont::FindBreakIn(const Text& text, size_t begin, size_t end, float max_width,
                           bool stop_at_line_breaks) {
  if (begin >= end)
    return end;
  float sum = 0;
  size_t c = begin;
  for (; c + 1 < end; ++c) {
    // The characters before c no longer fit: the line ends before the one
    // that overflowed.
    if (sum > max_width)
      return c == begin ? begin : c - 1;
    const char16_t ch = text[c];
    const char16_t next = text[c + 1];
    if (stop_at_line_breaks) {
      if (ch == u'\r' && next == u'\n')
        return c + 2;
      if (IsLineBreakCharacter(ch))
        return c + 1;
    }
    if (EnsureGlyph(ch))
      sum += GetAdvance(ch, next);
  }
  // The last character. The characters before it are checked as above, so
  // that a line never ends past a character that already overflowed.
  if (sum > max_width)
    return c == begin ? begin : c - 1;
  if (stop_at_line_breaks && IsLineBreakCharacter(text[c]))
    return end;
  if (EnsureGlyph(text[c]))
    sum += GetAdvance(text[c], 0);
  return sum > max_width ? end - 1 : end;
}

template <typename Text>
size_t FindWordBoundaryIn(const Text& text, size_t brk, size_t line_start) {
  size_t p = brk;
  auto at = [&](size_t i) -> char16_t { return i < text.size() ? text[i] : u'\0'; };
  while (p != line_start && IsTextSpace(at(p)))
    --p;
  while (p != line_start && IsWordCharacter(at(p)))
    --p;
  if (p != line_start && IsTextSpace(at(p)))
    ++p;
  return p;
}

template <typename Text>
size_t FindWordEndIn(const Text& text, size_t p, size_t limit) {
  while (p < limit && !IsTextSpace(text[p]))
    ++p;
  while (p < limit && IsTextSpace(text[p]))
    ++p;
  return p;
}

// Each of the four values rounded to a whole pixel.
LmRect RoundRectToPixels(const LmRect& rect);

}  // namespace lumetra
