#pragma once

// The fonts of the layout engine and its text field: a FreeType face at one
// style and size whose glyphs are rendered on demand into shared atlas pages
// (mipmapped bitmaps, every level rasterised from the outline) and drawn as
// batches of textured quads (GlyphBatchSet). Text is laid out glyph by glyph
// from UTF-8 with kerning. Units are layout units: a font of size s is set at
// s x 3.4667 pixels per em, one layout unit is four of those pixels, and one
// atlas pixel is half a layout unit.
//
// Fonts, faces, pages and glyphs are made on demand and kept for the life of
// the process; a glyph once recorded under a code point is never replaced.
//
// Threading: the layout engine lays text out on its worker threads as well
// as on the application thread, so the registry, every font's glyph and
// kerning maps and its pages are guarded by one reader-writer lock:
// - Get returns a font with the lock held shared and a raised use count;
//   Release lowers the count and gives that hold back. A thread may hold
//   several fonts at once: the lock is taken shared once per thread, however
//   many fonts (and ReadHolds) the thread has, so it never waits on itself.
//   LayoutText is called only between Get and Release.
// - Reading a font's maps takes nothing more. Making a glyph, a kerning
//   value, a font or a face needs the lock exclusively: the thread gives its
//   shared hold back, takes the exclusive one, looks again, and returns to
//   the shared hold afterwards. Fallback fonts are found and made inside that
//   exclusive hold, never by taking the lock again.
// - GlyphBatchSet::Draw reads the pages under a ReadHold (application
//   thread).

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "src/core/render/atlas_page.h"
#include "src/core/render/color.h"
#include "src/core/render/text_style.h"

typedef struct FT_SizeRec_* FT_Size;

namespace lumetra {

class GlyphBatchSet;
struct AtlasFace;

class AtlasFont {
 public:
  struct TextExtent {
    float pen_x = 0;        // pen position after the range
    float line_height = 0;  // the font's
    float descent = 0;      // the font's
  };

  // The font of the style's family (the layout's default family when it
  // names none), bold, italic and size, made on first use. With a font, the
  // registry's shared hold is kept until Release; null (hold given back)
  // when the family is not installed or no font can be made at the size.
  static AtlasFont* Get(const orvella_layout::TextStyle& style);
  // Lowers the font's use count and gives the registry's shared hold back.
  static void Release(AtlasFont* font);
  // The registry's shared hold for code that reads the pages without
  // holding a font; nests with the thread's other holds.
  class ReadHold {
   public:
    ReadHold();
    ~ReadHold();
    ReadHold(const ReadHold&) = delete;
    ReadHold& operator=(const ReadHold&) = delete;
  };

  // Lays the UTF-8 bytes [start, end) out from the pen (x, and y the top of
  // the line), stopping at the first ill-formed sequence or at the end.
  // Control characters (0-31, 127-159) count as U+200B, U+00A0 as a space;
  // a character no family has is skipped. With |batch|, the glyphs are
  // appended in |color|, and an underline and a line-through when asked.
  // Called with the hold of Get.
  TextExtent LayoutText(const std::string& text, size_t start, size_t end, float pen_x,
                        float pen_y, const Color& color, bool underline, bool line_through,
                        GlyphBatchSet* batch) const;

  float ascent() const { return ascent_; }
  float descent() const { return descent_; }
  float line_height() const { return ascent_ + descent_; }
  float x_height() const { return x_height_; }
  // The top of "y".
  float y_top() const { return y_top_; }
  // The size metrics (ascender, and the descender as a positive distance).
  float ascender() const { return ascender_; }
  float descender() const { return descender_; }
  float max_glyph_width() const { return max_glyph_width_; }
  float max_glyph_height() const { return max_glyph_height_; }
  bool has_kerning() const { return has_kerning_; }
  const orvella_layout::TextStyle& style() const { return style_; }
  // The family the font was made from (the default family for a style that
  // names none).
  const std::string& family() const { return family_; }
  int use_count() const { return use_count_.load(); }

  // The glyph of |code_point|, made when missing; from a fallback family
  // when this one lacks it and |fallback| is set. Null when none has it.
  // Called with the hold of Get.
  const AtlasGlyph* GetGlyph(uint32_t code_point, bool fallback) const;
  // The kerning between two of this face's glyphs, cached. Hold of Get.
  float GetKerning(uint32_t left_index, uint32_t right_index) const;
  // Pages in order. Hold of Get.
  size_t page_count() const { return pages_.size(); }
  const AtlasPage& page(size_t i) const { return *pages_[i]; }

  AtlasFont(const AtlasFont&) = delete;
  AtlasFont& operator=(const AtlasFont&) = delete;
  ~AtlasFont();

 private:
  friend struct AtlasRegistry;

  AtlasFont(const orvella_layout::TextStyle& style, std::string family, AtlasFace* face);
  // Sets the size and reads the metrics; false when FreeType refuses the
  // size or its cells cannot fit a page. Exclusive hold.
  bool Init();

  // Under the exclusive hold.
  const AtlasGlyph* GetGlyphLocked(uint32_t code_point, bool fallback) const;
  AtlasGlyph* CreateGlyph(uint32_t code_point) const;
  bool Rasterise(uint32_t code_point, AtlasGlyph* cell) const;
  const AtlasGlyph* GetFallbackGlyph(uint32_t code_point) const;
  float GetKerningLocked(uint32_t left_index, uint32_t right_index) const;
  // The glyph recorded for |code_point|, or null. Any hold.
  const AtlasGlyph* FindGlyph(uint32_t code_point) const;

  orvella_layout::TextStyle style_;
  std::string family_;
  AtlasFace* face_;
  FT_Size size_ = nullptr;
  AtlasPage::Grid grid_;
  float ascender_ = 0;
  float descender_ = 0;
  float max_glyph_width_ = 0;
  float max_glyph_height_ = 0;
  bool has_kerning_ = false;
  float ascent_ = 0;
  float descent_ = 0;
  float x_height_ = 0;
  float y_top_ = 0;
  mutable std::atomic<int> use_count_{1};
  // Guarded by the registry's lock: read under any hold, written under the
  // exclusive one.
  mutable std::map<std::pair<uint32_t, uint32_t>, float> kerning_;
  mutable std::map<uint32_t, const AtlasGlyph*> glyphs_;
  mutable std::vector<std::unique_ptr<AtlasPage>> pages_;
};

}  // namespace lumetra
