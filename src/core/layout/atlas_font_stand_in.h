#pragma once

// A first form of the text service the layout engine takes from the
// rendering subsystem, under its own names, until the glyph-atlas fonts
// replace this file:
//
// - AtlasFont: the font registry and text measuring, with fixed metrics in
//   place of FreeType faces: every character advances half the font size
//   (0.6 of it when bold), control characters and U+200B advance nothing;
//   ascent is 0.9, descent 0.3 and line height 1.2 of the size. It cannot
//   draw: LayoutText takes no glyph batch.
//
// Threading: as the real registry, one reader-writer lock guards the fonts.
// AtlasFont::Get returns with the lock held shared and AtlasFont::Release
// gives it back, so measuring on the layout workers can run beside drawing.

#include <atomic>
#include <cstddef>
#include <string>
#include <vector>

#include "src/core/layout/text_run.h"
#include "src/core/layout/text_style.h"
#include "src/core/render/color.h"

namespace lumetra {

class GlyphBatchSet;

class AtlasFont {
 public:
  struct TextExtent {
    float pen_x = 0;        // pen position after the range
    float line_height = 0;  // the font's
    float descent = 0;      // the font's
  };

  // The font of the style's family (the default family when it names none),
  // bold, italic and size, made on first use. With a font, the registry's
  // shared lock is held until Release; null (lock released) when no font
  // can be made for the style: an unknown family or an unusable size.
  static AtlasFont* Get(const orvella_layout::TextStyle& style);
  // Lowers the font's use count and releases the registry's shared lock.
  static void Release(AtlasFont* font);

  // Advances over the UTF-8 bytes [start, end) from |pen_x|, stopping at the
  // first ill-formed sequence. Control characters (0-31, 127-159) count as
  // U+200B and U+00A0 as a space. |batch| must be null: nothing is drawn.
  TextExtent LayoutText(const std::string& text, size_t start, size_t end, float pen_x,
                        float pen_y, const Color& color, bool underline, bool line_through,
                        GlyphBatchSet* batch) const;

  float ascent() const { return ascent_; }
  float descent() const { return descent_; }
  float line_height() const { return ascent_ + descent_; }
  const orvella_layout::TextStyle& style() const { return style_; }
  int use_count() const { return use_count_.load(); }

  AtlasFont(const AtlasFont&) = delete;
  AtlasFont& operator=(const AtlasFont&) = delete;

 private:
  explicit AtlasFont(const orvella_layout::TextStyle& style);
  friend struct AtlasFontRegistry;

  float Advance(uint32_t code_point) const;

  orvella_layout::TextStyle style_;
  float ascent_ = 0;
  float descent_ = 0;
  std::atomic<int> use_count_{1};
};

// The families the stand-in has fonts for, besides the default family.
extern const char* const kStandInFontFamilies[];

}  // namespace lumetra
