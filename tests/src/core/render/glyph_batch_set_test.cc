/*
 * Checks how laid-out text becomes batches of glyph quads and how those batches reach a window.
 * The tests lay text through an AtlasFont into a GlyphBatchSet; the drawing ones then draw it into
 * a RecordingWindow and compare the recorded calls, uploads and live meshes with the batch's own
 * quads and glyphs. Vertex buffer instances point into the batch's quads, so much of what is
 * checked is when an instance may be reused and when it has to go. Tests that draw run on the app
 * thread, while the equality test calls directly.
 */
#include "src/core/render/glyph_batch_set.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "src/core/render/atlas_font.h"
#include "src/core/render/vertex_buffer_instance.h"
#include "tests/support/app_thread.h"
#include "tests/support/recording_window.h"

namespace lumetra {
namespace {

using ovtest::RecordingWindow;
using Op = RecordingWindow::Op;

// Each value is paired with its _set flag; the fields not touched here keep their defaults.
orvella_layout::TextStyle Style(float size) {
  orvella_layout::TextStyle style;
  style.family_set = true;
  style.family = "DejaVu Sans";
  style.size_set = true;
  style.size = size;
  return style;
}

// Lays |text| out into |batch| at (x, y) and gives the font back.
void Lay(float size, const std::string& text, GlyphBatchSet& batch, const Color& color,
         float x = 0, float y = 0, bool underline = false) {
  AtlasFont* font = AtlasFont::Get(Style(size));
  // A fatal assertion returns from this helper alone, so a caller goes on with a batch that got no
  // glyphs.
  ASSERT_NE(font, nullptr);
  font->LayoutText(text, 0, text.size(), x, y, color, underline, false, &batch);
  // Callers draw and inspect the batch after this release, so the glyphs and pages it refers to
  // must outlast this font reference.
  AtlasFont::Release(font);
}

// One colour and one font must end as one batch and one mesh. The set is drawn three times: the
// first draw creates the instance and uploads, the second reuses both, and the third uploads just
// a cell that was added in between.
TEST(GlyphBatchSet, DrawsOneVertexBufferPerPageAndColour) {
  ovtest::RunOnAppThreadAndFlush([] {
    RecordingWindow window;
    GlyphBatchSet batch;
    const Color teal{0, 0.5f, 0.5f, 0.8f};
    // The dirty check below needs glyphs that no draw has uploaded yet; no other test in this file
    // lays text at this size.
    Lay(21.5f, "Wall", batch, teal, 10, 4);
    ASSERT_EQ(batch.batches().size(), 1u);
    const GlyphBatch& only = *batch.batches()[0];
    ASSERT_EQ(only.quads.size(), 4u);
    EXPECT_FALSE(only.page->dirty_rect().IsEmpty());

    batch.Draw(&window);
    // A copy of the recorded calls, so |mesh| can still be compared after ClearCalls further down.
    const std::vector<RecordingWindow::Call> draws = window.Draws();
    ASSERT_EQ(draws.size(), 1u);
    const RecordingWindow::Call& mesh = draws[0];
    EXPECT_EQ(mesh.op, Op::kDrawMesh);
    // The batch colour at full alpha; the glyph images carry the coverage.
    EXPECT_EQ(mesh.color, (Color{0, 0.5f, 0.5f, 1}));
    EXPECT_EQ(mesh.image, only.page->bitmap());
    ASSERT_NE(mesh.mesh, nullptr);
    ASSERT_NE(mesh.texture, nullptr);

    // The buffer reads the 48-byte quad records: rectangles, then corners.
    const VertexBufferInstance& instance = *mesh.mesh;
    EXPECT_EQ(instance.kind(), kResourceVertexBuffer);
    // The top byte of the resource id repeats the kind.
    EXPECT_EQ(instance.resource_id() >> 24, static_cast<uint32_t>(kResourceVertexBuffer));
    EXPECT_EQ(instance.quad_count, 4);
    // A rectangle takes 16 bytes and eight corner floats take 32, which makes 48: both streams
    // step by one whole quad and differ in their start offset.
    EXPECT_EQ(instance.positions.stride, 48);
    EXPECT_EQ(instance.texture_corners.stride, 48);
    // The instance points straight at the batch's storage instead of a copy, so it is valid just
    // as long as the quads stay where they are.
    EXPECT_EQ(instance.positions.data, &only.quads[0]);
    EXPECT_EQ(static_cast<const unsigned char*>(instance.texture_corners.data),
              reinterpret_cast<const unsigned char*>(&only.quads[0]) + 16);
    EXPECT_EQ(instance.texture_width, only.page->bitmap()->width());
    EXPECT_EQ(instance.texture_height, only.page->bitmap()->height());
    for (int i = 0; i < 4; ++i) {
      SCOPED_TRACE(i);
      // Placed glyph i and quad i describe the same letter, which lets the loop check one against
      // the other.
      const GlyphBatchSet::PlacedGlyph& placed = batch.glyphs()[i];
      const AtlasGlyph& glyph = *placed.glyph;
      EXPECT_EQ(instance.positions.RectAt(i),
                (LmRect{placed.x, placed.y, glyph.x_max - glyph.x_min, glyph.y_max - glyph.y_min}));
      for (int k = 0; k < 8; ++k)
        EXPECT_EQ(instance.texture_corners.CornersAt(i)[k], glyph.corners[k]);
      // Texels: twice the rectangle's size.
      const float* c = instance.texture_corners.CornersAt(i);
      EXPECT_FLOAT_EQ(c[2] - c[0], 2 * instance.positions.RectAt(i).width);
    }
    // Pen order, left to right on one baseline.
    EXPECT_LT(batch.glyphs()[0].x, batch.glyphs()[3].x);

    // The page's new cells were uploaded before the draw, and its dirty
    // rectangle is spent.
    EXPECT_TRUE(only.page->dirty_rect().IsEmpty());
    EXPECT_FALSE(window.uploads.empty());

    // A second draw reuses the instance and uploads nothing.
    const size_t uploads = window.uploads.size();
    // This drops the recorded draws but leaves |uploads| and the count of created meshes running,
    // so both can be compared with the first draw.
    window.ClearCalls();
    batch.Draw(&window);
    EXPECT_EQ(window.meshes_created, 1);
    EXPECT_EQ(window.Draws()[0].mesh, mesh.mesh);
    EXPECT_EQ(window.uploads.size(), uploads);

    // A glyph made for other text marks only its cell dirty.
    GlyphBatchSet other;
    // "Q" does not occur in "Wall", so it needs a cell of its own on the shared page. |other| is
    // not drawn; drawing |batch| has to bring the page up to date.
    Lay(21.5f, "Q", other, teal);
    const LmRect cell = other.glyphs()[0].glyph->area;
    batch.Draw(&window);
    ASSERT_GT(window.uploads.size(), uploads);
    EXPECT_EQ(window.uploads[uploads].rect, cell);

    batch.Clear();
    EXPECT_EQ(window.LiveMeshes(), 0);
    EXPECT_TRUE(batch.glyphs().empty());
  });
}

TEST(GlyphBatchSet, StartsANewBatchWhereOneVertexBufferIsFull) {
  ovtest::RunOnAppThreadAndFlush([] {
    GlyphBatchSet batch;
    const Color ink{1, 1, 1, 1};
    AtlasFont* font = AtlasFont::Get(Style(12));
    ASSERT_NE(font, nullptr);
    // The bound is inclusive, so one glyph more than a buffer holds is laid and the second batch
    // gets exactly one quad. Positions run in rows of 100: i = 250 would go to (50, 2).
    for (int i = 0; i <= VertexBuffer::kMaxQuads; ++i)
      font->LayoutText("x", 0, 1, static_cast<float>(i % 100), static_cast<float>(i / 100), ink,
                       false, false, &batch);
    AtlasFont::Release(font);
    ASSERT_EQ(batch.batches().size(), 2u) << "one page and colour, more quads than one buffer holds";
    EXPECT_EQ(batch.batches()[0]->quads.size(), static_cast<size_t>(VertexBuffer::kMaxQuads));
    EXPECT_EQ(batch.batches()[1]->quads.size(), 1u);
    EXPECT_EQ(batch.batches()[1]->page, batch.batches()[0]->page);
    RecordingWindow window;
    batch.Draw(&window);
    EXPECT_EQ(window.Draws().size(), 2u);
    // |window| was declared after |batch| and is destroyed first; clearing here releases the
    // buffers while the window still exists.
    batch.Clear();
  });
}

TEST(GlyphBatchSet, BatchesByColourAndDrawsLinesAtSevenTenthsAlpha) {
  ovtest::RunOnAppThreadAndFlush([] {
    RecordingWindow window;
    GlyphBatchSet batch;
    const Color white{1, 1, 1, 1};
    const Color red{1, 0, 0, 0.5f};
    Lay(19.25f, "ab", batch, white);
    Lay(19.25f, "c", batch, red, 0, 0, true);
    Lay(19.25f, "d", batch, white);
    // The second white run joins the first batch although red came between: "ab" and "d" give
    // three quads. The underline goes to line_rects and adds no quad.
    ASSERT_EQ(batch.batches().size(), 2u);
    EXPECT_EQ(batch.batches()[0]->quads.size(), 3u);
    EXPECT_EQ(batch.batches()[1]->quads.size(), 1u);
    ASSERT_EQ(batch.line_rects().size(), 1u);

    batch.Draw(&window);
    const std::vector<RecordingWindow::Call> draws = window.Draws();
    // Two meshes in batch order, then the underline as a solid quad on top.
    ASSERT_EQ(draws.size(), 3u);
    EXPECT_EQ(draws[0].op, Op::kDrawMesh);
    EXPECT_EQ(draws[1].op, Op::kDrawMesh);
    EXPECT_EQ(draws[1].color, (Color{1, 0, 0, 1}));
    ASSERT_EQ(draws[2].op, Op::kDrawSolidQuad);
    // The window premultiplies: red at half alpha, times 0.7.
    const float line_alpha = 0.5f * GlyphBatchSet::kLineAlpha;
    EXPECT_EQ(draws[2].color, (Color{line_alpha, 0, 0, line_alpha}));
    EXPECT_EQ(draws[2].quad, Quad::FromRect(batch.line_rects()[0]));

    // Recoloured in place: the same quads, drawn in the new colour.
    batch.SetColor(Color{0, 1, 0, 1});
    window.ClearCalls();
    batch.Draw(&window);
    // A mesh takes the colour at full alpha, so its green is 1; the line's green is premultiplied
    // by the line alpha, 1 * 0.7.
    for (const RecordingWindow::Call& call : window.Draws())
      EXPECT_EQ(call.color.green, call.op == Op::kDrawSolidQuad ? GlyphBatchSet::kLineAlpha : 1)
          << RecordingWindow::Describe(call);
  });
}

TEST(GlyphBatchSet, GlyphsAddedAfterADrawGetANewBuffer) {
  ovtest::RunOnAppThreadAndFlush([] {
    RecordingWindow window;
    GlyphBatchSet batch;
    const Color white{1, 1, 1, 1};
    Lay(17.75f, "wal", batch, white);
    batch.Draw(&window);
    const VertexBufferInstance* first = window.Draws()[0].mesh;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->quad_count, 3);

    // More text in the same batch: the drawn buffer pointed at quads that
    // may have moved; it goes with its instance and a new one is made.
    Lay(17.75f, "ls", batch, white, 30);
    // Adding glyphs is enough to drop the mesh; it does not wait for the next draw.
    EXPECT_EQ(window.LiveMeshes(), 0);
    window.ClearCalls();
    batch.Draw(&window);
    const VertexBufferInstance* second = window.Draws()[0].mesh;
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->quad_count, 5);
    EXPECT_EQ(second->positions.data, &batch.batches()[0]->quads[0]);
    // |first| no longer exists, and a new instance could land at its address, so creations are
    // counted instead of comparing pointers.
    EXPECT_EQ(window.meshes_created, 2);
  });
}

TEST(GlyphBatchSet, EachWindowHasItsOwnInstance) {
  ovtest::RunOnAppThreadAndFlush([] {
    // Held by pointer so that this window can be destroyed halfway, while |two| and the batch live
    // on.
    auto one = std::make_unique<RecordingWindow>();
    RecordingWindow two;
    GlyphBatchSet batch;
    Lay(16.5f, "two", batch, Color{1, 1, 1, 1});
    batch.Draw(one.get());
    batch.Draw(&two);
    EXPECT_EQ(one->LiveMeshes(), 1);
    EXPECT_EQ(two.LiveMeshes(), 1);
    EXPECT_NE(one->Draws()[0].mesh, two.Draws()[0].mesh);
    // Both windows got the page's pixels, though only the first draw found
    // the page dirty.
    EXPECT_NE(two.Draws()[0].texture, nullptr);
    one->Close();
    one.reset();
    // Closing one window takes its own instance and leaves the other window's alone; Clear then
    // drops that one too.
    EXPECT_EQ(two.LiveMeshes(), 1);
    batch.Clear();
    EXPECT_EQ(two.LiveMeshes(), 0);
  });
}

TEST(GlyphBatchSet, EqualWhenTheQuadsAndRectanglesAre) {
  GlyphBatchSet a, b, c;
  // Underlined, so that the comparison covers line rectangles as well as quads.
  Lay(18.5f, "same", a, Color{1, 1, 1, 1}, 0, 0, true);
  // Colours do not count.
  Lay(18.5f, "same", b, Color{1, 0, 0, 1}, 0, 0, true);
  Lay(18.5f, "same", c, Color{1, 1, 1, 1}, 1, 0, true);
  EXPECT_TRUE(a == b);
  EXPECT_FALSE(a == c);
  b.Clear();
  EXPECT_FALSE(a == b);
}

}  // namespace
}  // namespace lumetra
