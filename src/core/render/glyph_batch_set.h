#pragma once

// The drawable result of laying text out in glyph-atlas fonts: the placed
// glyphs in layout order, one batch of textured quads per atlas page and
// colour (drawn as one vertex buffer), and the underline and line-through
// rectangles with their colours.
//
// Threading: built by AtlasFont::LayoutText on any thread; drawn, recoloured,
// cleared and destroyed once drawn only on the application thread. Draw reads
// the atlas pages under the font registry's shared hold.

#include <cstdint>
#include <memory>
#include <vector>

#include "src/core/app/lm_rect.h"
#include "src/core/render/color.h"
#include "src/core/render/vertex_buffer.h"

namespace lumetra {

class AtlasPage;
class Window;
struct AtlasGlyph;

// One glyph quad as the vertex buffers read it: the rectangle in layout
// units, then the texture corners (lower-left, lower-right, upper-right,
// upper-left) in atlas pixels.
struct GlyphQuad {
  LmRect rect;
  float corners[8] = {};
  bool operator==(const GlyphQuad&) const = default;
};
static_assert(sizeof(GlyphQuad) == 48, "the vertex streams step 48 bytes");

struct GlyphBatch {
  AtlasPage* page = nullptr;
  Color color;
  std::vector<GlyphQuad> quads;
  // Made with its description and id on the batch's first draw.
  std::unique_ptr<VertexBuffer> buffer;
};

class GlyphBatchSet {
 public:
  struct PlacedGlyph {
    float x = 0;  // the glyph image's top-left corner
    float y = 0;
    const AtlasGlyph* glyph = nullptr;
  };
  struct ColoredRect {
    Color color;
    LmRect rect;
  };

  // Every vertex buffer records its quads with this stride.
  static constexpr int32_t kQuadStride = sizeof(GlyphQuad);
  // Line rectangles are drawn at this part of their colour's alpha.
  static constexpr float kLineAlpha = 0.7f;

  GlyphBatchSet();
  GlyphBatchSet(const GlyphBatchSet&) = delete;
  GlyphBatchSet& operator=(const GlyphBatchSet&) = delete;
  ~GlyphBatchSet();

  // Empties the set; the batches' vertex buffers go with their instances in
  // every window.
  void Clear();
  // Appends the glyph's quad at (x, y) to the first batch of its page and
  // colour that has room (VertexBuffer::kMaxQuads), or to a new one. A batch that was drawn already gets a new
  // vertex buffer on its next draw.
  void AddGlyph(const AtlasGlyph* glyph, float x, float y, const Color& color);
  void AddLineRect(const LmRect& rect, const Color& color);
  // Draws every batch in its colour (alpha 1) with its page, flushing what
  // the page got since it was last drawn, then every line rectangle.
  void Draw(Window* window);
  // Every batch and line rectangle in |color|, in place.
  void SetColor(const Color& color);
  // Only the line rectangles in |color|, in place.
  void SetLineColor(const Color& color);
  // The same quads (batch by batch) and the same rectangles.
  bool operator==(const GlyphBatchSet& other) const;

  const std::vector<PlacedGlyph>& glyphs() const { return glyphs_; }
  const std::vector<LmRect>& line_rects() const { return line_rects_; }
  const std::vector<ColoredRect>& colored_rects() const { return colored_rects_; }
  const std::vector<std::unique_ptr<GlyphBatch>>& batches() const { return batches_; }

 private:
  std::vector<PlacedGlyph> glyphs_;
  std::vector<LmRect> line_rects_;
  std::vector<std::unique_ptr<GlyphBatch>> batches_;
  std::vector<ColoredRect> colored_rects_;
};

}  // namespace lumetra
