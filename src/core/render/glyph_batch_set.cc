/*
 * Gathers placed glyphs into batches of quads sharing an atlas page and a colour, each drawn as
 * one vertex buffer. A buffer is built on demand and points into its batch's own quads, so adding
 * a glyph drops it first. Line rectangles are kept in two lists, one with colours, that grow and
 * empty together and are matched by index.
 */
#include "src/core/render/glyph_batch_set.h"

#include "src/core/render/atlas_font.h"
#include "src/core/render/atlas_page.h"
#include "src/core/render/render_types.h"
#include "src/core/render/window.h"

namespace lumetra {

GlyphBatchSet::GlyphBatchSet() = default;

GlyphBatchSet::~GlyphBatchSet() {
  Clear();
}

void GlyphBatchSet::Clear() {
  glyphs_.clear();
  line_rects_.clear();
  colored_rects_.clear();
  batches_.clear();
}

// The glyph and its page are kept as plain pointers and not owned, so both must outlive their use
// in the set.
void GlyphBatchSet::AddGlyph(const AtlasGlyph* glyph, float x, float y, const Color& color) {
  GlyphBatch* batch = nullptr;
  for (const std::unique_ptr<GlyphBatch>& b : batches_) {
    // A full batch stays as it is: one vertex buffer holds no more quads.
    if (b->page == glyph->page && b->color == color &&
        b->quads.size() < static_cast<size_t>(VertexBuffer::kMaxQuads)) {
      batch = b.get();
      break;
    }
  }
  if (!batch) {
    batches_.push_back(std::make_unique<GlyphBatch>());
    batch = batches_.back().get();
    batch->page = glyph->page;
    batch->color = color;
  }
  // A drawn buffer points into the quads, which may move now: it goes, and
  // the next draw describes the batch anew.
  batch->buffer.reset();
  GlyphQuad quad;
  quad.rect = LmRect{x, y, glyph->x_max - glyph->x_min, glyph->y_max - glyph->y_min};
  for (int i = 0; i < 8; ++i)
    quad.corners[i] = glyph->corners[i];
  batch->quads.push_back(quad);
  glyphs_.push_back(PlacedGlyph{x, y, glyph});
}

void GlyphBatchSet::AddLineRect(const LmRect& rect, const Color& color) {
  line_rects_.push_back(rect);
  colored_rects_.push_back(ColoredRect{color, rect});
}

void GlyphBatchSet::Draw(Window* window) {
  // The pages' pixels are read while the textures upload; glyphs made on
  // other threads meanwhile wait for the exclusive hold.
  const AtlasFont::ReadHold hold;
  for (const std::unique_ptr<GlyphBatch>& batch : batches_) {
    // An empty batch has no first quad for the streams below to point at.
    if (batch->quads.empty())
      continue;
    window->SetColor(batch->color.red, batch->color.green, batch->color.blue, 1);
    batch->page->FlushDirty();
    Bitmap* page = batch->page->bitmap();
    if (!batch->buffer) {
      auto buffer = std::make_unique<VertexBuffer>();
      // Both streams run through the same array with the same stride; the corners simply start 16
      // bytes into each quad, after the rectangle.
      buffer->positions = VertexStream{VertexStream::kPositions, kQuadStride, &batch->quads[0].rect};
      buffer->texture_corners =
          VertexStream{VertexStream::kTextureCorners, kQuadStride, batch->quads[0].corners};
      buffer->quad_count = static_cast<int32_t>(batch->quads.size());
      buffer->texture_width = page->width();
      buffer->texture_height = page->height();
      buffer->EnsureResourceId();
      batch->buffer = std::move(buffer);
    }
    window->DrawVertexBuffer(*batch->buffer, page);
  }
  for (size_t i = 0; i < line_rects_.size(); ++i) {
    const Color& c = colored_rects_[i].color;
    // Unlike glyphs, lines keep their colour's alpha, scaled: 0.5 is drawn at 0.35.
    window->SetColor(c.red, c.green, c.blue, c.alpha * kLineAlpha);
    window->DrawSolidQuad(Quad::FromRect(line_rects_[i]));
  }
}

// Colour is set on the window at each draw and is not part of the buffers, so they stay valid.
// Batches of one page may end up with equal colours; AddGlyph then takes the first with room.
void GlyphBatchSet::SetColor(const Color& color) {
  for (const std::unique_ptr<GlyphBatch>& batch : batches_)
    batch->color = color;
  for (ColoredRect& rect : colored_rects_)
    rect.color = color;
}

void GlyphBatchSet::SetLineColor(const Color& color) {
  for (ColoredRect& rect : colored_rects_)
    rect.color = color;
}

// Colours are not compared, but they decide how glyphs are split: the same glyphs in one colour
// and in two make different batches and compare unequal.
bool GlyphBatchSet::operator==(const GlyphBatchSet& other) const {
  if (batches_.size() != other.batches_.size() || line_rects_ != other.line_rects_)
    return false;
  for (size_t i = 0; i < batches_.size(); ++i) {
    if (batches_[i]->page != other.batches_[i]->page ||
        batches_[i]->quads != other.batches_[i]->quads)
      return false;
  }
  return true;
}

}  // namespace lumetra
