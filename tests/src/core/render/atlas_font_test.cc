#include "src/core/render/atlas_font.h"

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "src/core/app/utf.h"
#include "src/core/render/glyph_batch_set.h"
#include "src/core/render/system_fonts.h"
#include "tests/support/app_thread.h"
#include "tests/support/golden_png.h"
#include "tests/support/wait_deadline.h"

namespace lumetra {
namespace {

constexpr char kDejaVuSans[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
// The layout's em at size 1: 2.6 points at 96 dpi, in layout units.
constexpr float kEmPerSize = 2.6f * 96.0f / 72.0f / 4.0f;
// Hinting moves outlines and advances by up to a rendered pixel.
constexpr float kHinting = 0.3f;

orvella_layout::TextStyle Style(float size, const char* family = "DejaVu Sans",
                                bool bold = false) {
  orvella_layout::TextStyle style;
  style.family_set = true;
  style.family = family;
  style.size_set = true;
  style.size = size;
  style.bold_set = true;
  style.bold = bold;
  return style;
}

// The font between Get and Release, as the layout engine holds it.
class HeldFont {
 public:
  explicit HeldFont(const orvella_layout::TextStyle& style) : font_(AtlasFont::Get(style)) {}
  ~HeldFont() { AtlasFont::Release(font_); }
  HeldFont(const HeldFont&) = delete;
  HeldFont& operator=(const HeldFont&) = delete;
  AtlasFont* operator->() const { return font_; }
  AtlasFont* get() const { return font_; }

 private:
  AtlasFont* font_;
};

// The face's own numbers in font units, read with a FreeType library of the
// test's own and no scaling, to set the scaled metrics against.
class FontUnits {
 public:
  explicit FontUnits(const char* path) {
    FT_Init_FreeType(&library_);
    FT_New_Face(library_, path, 0, &face_);
  }
  ~FontUnits() {
    FT_Done_Face(face_);
    FT_Done_FreeType(library_);
  }
  // Layout units at |size|.
  float Scaled(float units, float size) const {
    return units / static_cast<float>(face_->units_per_EM) * kEmPerSize * size;
  }
  FT_Glyph_Metrics Metrics(uint32_t cp) const {
    FT_Load_Char(face_, cp, FT_LOAD_NO_SCALE);
    return face_->glyph->metrics;
  }
  float Top(uint32_t cp, float size) const {
    return Scaled(static_cast<float>(Metrics(cp).horiBearingY), size);
  }
  float Bottom(uint32_t cp, float size) const {
    const FT_Glyph_Metrics m = Metrics(cp);
    return Scaled(static_cast<float>(m.horiBearingY - m.height), size);
  }
  float Advance(uint32_t cp, float size) const {
    return Scaled(static_cast<float>(Metrics(cp).horiAdvance), size);
  }

 private:
  FT_Library library_ = nullptr;
  FT_Face face_ = nullptr;
};

float Width(const std::string& text, float size, const char* family = "DejaVu Sans") {
  HeldFont font(Style(size, family));
  return font->LayoutText(text, 0, text.size(), 0, 0, Color{1, 1, 1, 1}, false, false, nullptr)
      .pen_x;
}

// Runs |work| on a thread of its own and fails, instead of hanging, when it
// does not end within the deadline (a lock taken twice never ends).
::testing::AssertionResult FinishesInTime(std::function<void()> work) {
  struct State {
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;
  };
  auto state = std::make_shared<State>();
  std::thread thread([state, work] {
    work();
    std::lock_guard<std::mutex> hold(state->mutex);
    state->done = true;
    state->changed.notify_all();
  });
  bool done = false;
  {
    std::unique_lock<std::mutex> hold(state->mutex);
    done = state->changed.wait_for(hold, ovtest::kWaitDeadline, [&] { return state->done; });
  }
  if (!done) {
    thread.detach();
    return ::testing::AssertionFailure() << "did not finish: a lock is never given back";
  }
  thread.join();
  return ::testing::AssertionSuccess();
}

// Start-up's list of the families tried for characters a family lacks.
void RegisterFallbacks() {
  ovtest::RunOnAppThread([] { RegisterFallbackFonts(); });
}

TEST(AtlasFont, MetricsComeFromTheFaceAtTheLayoutScale) {
  const FontUnits units(kDejaVuSans);
  for (float size : {10.0f, 14.0f, 37.5f}) {
    SCOPED_TRACE(size);
    HeldFont font(Style(size));
    ASSERT_NE(font.get(), nullptr);
    // The ascent is the top of a tall accented capital, the descent the
    // bottom of "y", the x-height the top of "x".
    EXPECT_NEAR(font->ascent(), units.Top(0x1EAA, size), kHinting);
    EXPECT_NEAR(font->descent(), -units.Bottom('y', size), kHinting);
    EXPECT_NEAR(font->x_height(), units.Top('x', size), kHinting);
    EXPECT_NEAR(font->y_top(), units.Top('y', size), kHinting);
    EXPECT_FLOAT_EQ(font->line_height(), font->ascent() + font->descent());
    EXPECT_TRUE(font->has_kerning());
    // Advances follow the em; the whole text is the sum of its glyphs.
    const float a = Width("a", size);
    EXPECT_NEAR(a, units.Advance('a', size), kHinting);
    EXPECT_NEAR(Width("aaaa", size), 4 * a, 0.001f);
  }
}

TEST(AtlasFont, LaysOutCharactersAsTheLayoutCountsThem) {
  const float size = 12.25f;
  struct Case {
    const char* name;
    std::string text;
    std::string same_as;
  } cases[] = {
      // Tabs, newlines and other controls take the zero-width space's room.
      {"tab and newline", "a\tb\nc", "a\xE2\x80\x8B" "b\xE2\x80\x8B" "c"},
      {"no-break space", "a\xC2\xA0" "b", "a b"},
      // Nothing after an ill-formed byte is laid out.
      {"ill-formed", "ab\xC3" "cd", "ab"},
      // A character that no family has (an unassigned one) takes no room.
      {"no family has it", "a\xCD\xB8" "b", "ab"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FLOAT_EQ(Width(c.text, size), Width(c.same_as, size));
  }
  // Kerning pulls "A" and "V" together.
  EXPECT_LT(Width("AV", size), Width("A", size) + Width("V", size));
  // A byte range is laid out from the given pen.
  HeldFont font(Style(size));
  const std::string text = "wall of text";
  const AtlasFont::TextExtent part =
      font->LayoutText(text, 5, 7, 100, 0, Color{1, 1, 1, 1}, false, false, nullptr);
  EXPECT_FLOAT_EQ(part.pen_x - 100, Width("of", size));
  EXPECT_FLOAT_EQ(part.line_height, font->line_height());
  EXPECT_FLOAT_EQ(part.descent, font->descent());
}

TEST(AtlasFont, AFallbackGlyphIsDrawnFromItsFamilyAndRecordedForTheFont) {
  // U+4E2D is not in DejaVu Sans; the fallback list's CJK family has it.
  const uint32_t ideograph = 0x4E2D;
  const float size = 15.75f;
  RegisterFallbacks();
  EXPECT_TRUE(FinishesInTime([&] {
    HeldFont font(Style(size));
    ASSERT_NE(font.get(), nullptr);
    const AtlasGlyph* glyph = font->GetGlyph(ideograph, true);
    ASSERT_NE(glyph, nullptr);
    EXPECT_EQ(glyph->page->font()->family(), "WenQuanYi Micro Hei");
    EXPECT_EQ(glyph->page->font()->style().size, size);
    EXPECT_GT(glyph->advance, 0);
    // Recorded under the asking font: found again without a fallback.
    EXPECT_EQ(font->GetGlyph(ideograph, false), glyph);
    // Without the fallback a font answers only for its own face.
    EXPECT_EQ(font->GetGlyph(0x4E2E, false), nullptr);
  }));
  // The fallback font exists in the registry under its own style.
  HeldFont cjk(Style(size, "WenQuanYi Micro Hei"));
  ASSERT_NE(cjk.get(), nullptr);
  EXPECT_EQ(cjk->GetGlyph(ideograph, false)->page->font(), cjk.get());
}

TEST(AtlasFont, PagesAreMadeWhenTheCellsRunOut) {
  const float size = 9.5f;
  HeldFont font(Style(size));
  ASSERT_NE(font.get(), nullptr);
  // The metrics' glyphs made the first page.
  ASSERT_EQ(font->page_count(), 1u);
  const AtlasPage& first = font->page(0);
  const AtlasPage::Grid& grid = first.grid();
  EXPECT_EQ(grid.pitch_x % 32, 0);
  EXPECT_GT(grid.pitch_x, 2 * grid.cell_width);
  EXPECT_LE(grid.pitch_x * grid.columns, AtlasPage::kPageSide);
  EXPECT_EQ(grid.columns, AtlasPage::kPageSide / grid.pitch_x);
  EXPECT_EQ(grid.rows, (AtlasPage::kGlyphsPerPage + grid.columns - 1) / grid.columns);
  EXPECT_EQ(first.cell_count(), grid.columns * grid.rows);
  EXPECT_EQ(first.bitmap()->width(), grid.pitch_x * grid.columns);
  EXPECT_EQ(first.bitmap()->height(), grid.pitch_y * grid.rows);

  // Latin, Greek and Cyrillic letters until a second page opens.
  std::string text;
  for (uint32_t cp = 0x21; cp < 0x500; ++cp)
    AppendUtf8(text, cp);
  font->LayoutText(text, 0, text.size(), 0, 0, Color{1, 1, 1, 1}, false, false, nullptr);
  ASSERT_GE(font->page_count(), 2u);
  // A further page opens only when every cell before it is used.
  EXPECT_EQ(font->page(0).used_count(), font->page(0).cell_count());
  EXPECT_GT(font->page(1).used_count(), 0);
  EXPECT_TRUE(font->page(1).cell(0).used);
}

TEST(AtlasFont, AVeryWideFaceGetsPagesOfOneCell) {
  // At this size the widest glyph box of the face is more than half a page
  // wide: the grid would have no column.
  const float size = 400;
  HeldFont font(Style(size));
  ASSERT_NE(font.get(), nullptr);
  ASSERT_GT(font->max_glyph_width(), AtlasPage::kPageSide / 2);
  const AtlasPage::Grid& grid = font->page(0).grid();
  EXPECT_EQ(grid.columns, 1);
  EXPECT_EQ(grid.rows, 1);
  const size_t pages = font->page_count();
  GlyphBatchSet batch;
  font->LayoutText("Wa", 0, 2, 0, 0, Color{1, 1, 1, 1}, false, false, &batch);
  // One new page per new glyph, each holding it, and no empty page.
  EXPECT_EQ(font->page_count(), pages + 2);
  for (size_t i = 0; i < font->page_count(); ++i)
    EXPECT_EQ(font->page(i).used_count(), 1);
  ASSERT_EQ(batch.glyphs().size(), 2u);
  EXPECT_GT(batch.glyphs()[1].x, batch.glyphs()[0].x);
}

TEST(AtlasFont, NoFontForUnusableSizesOrFamiliesThatAreNotInstalled) {
  for (float size : {0.0f, -3.0f, 0.001f, 1e9f}) {
    SCOPED_TRACE(size);
    EXPECT_EQ(AtlasFont::Get(Style(size)), nullptr);
  }
  // A size past what a page can hold.
  EXPECT_EQ(AtlasFont::Get(Style(3000)), nullptr);
  // None of these marked the family failed.
  HeldFont fine(Style(10.5f));
  EXPECT_NE(fine.get(), nullptr);
  // A family that is not installed (fontconfig offers a substitute) has
  // no font, now and later.
  EXPECT_EQ(AtlasFont::Get(Style(10, "Lucida Sans Unicode")), nullptr);
  EXPECT_EQ(AtlasFont::Get(Style(11, "Lucida Sans Unicode")), nullptr);
}

TEST(AtlasFont, AStyleWithoutAFamilyGetsTheDefaultFamily) {
  orvella_layout::TextStyle plain;
  HeldFont font(plain);
  ASSERT_NE(font.get(), nullptr);
  EXPECT_EQ(font->family(), "DejaVu Sans");
  EXPECT_EQ(font->style().size, 10);
}

TEST(AtlasFont, GlyphsAreRasterisedIntoEveryLevelOfTheirCell) {
  HeldFont font(Style(20.5f, "DejaVu Sans", true));
  ASSERT_NE(font.get(), nullptr);
  const AtlasGlyph* glyph = font->GetGlyph('W', false);
  ASSERT_NE(glyph, nullptr);
  Bitmap* page = glyph->page->bitmap();
  ASSERT_GE(page->extra_level_count(), 3);
  const float gw = 2 * (glyph->x_max - glyph->x_min);
  const float gh = 2 * (glyph->y_max - glyph->y_min);
  EXPECT_FLOAT_EQ(glyph->corners[2] - glyph->corners[0], gw);
  EXPECT_FLOAT_EQ(glyph->corners[1] - glyph->corners[7], gh);
  for (int level = 0; level <= page->extra_level_count(); ++level) {
    SCOPED_TRACE(level);
    const BitmapBufferBase& pixels = *page->GetLevelBuffer(level);
    const int scale = 1 << level;
    const int x0 = static_cast<int>(glyph->area.x) / scale;
    const int y0 = static_cast<int>(glyph->area.y) / scale;
    const int w = static_cast<int>(glyph->area.width) / scale;
    const int h = static_cast<int>(glyph->area.height) / scale;
    int inked = 0, white = 0;
    for (int y = y0; y < y0 + h; ++y) {
      for (int x = x0; x < x0 + w; ++x) {
        const uint32_t p = pixels.Row(y)[x];
        if (p == 0)
          continue;
        ++inked;
        // Premultiplied white: every channel is the coverage.
        if (p == (p >> 24) * 0x01010101u)
          ++white;
      }
    }
    EXPECT_GT(inked, 0);
    EXPECT_EQ(white, inked);
  }
}

TEST(AtlasFont, APageLooksLikeItsGlyphs) {
  // A font no other test uses, so its first page holds only these glyphs
  // after the metrics' x, y and U+1EAA.
  HeldFont font(Style(11.75f));
  ASSERT_NE(font.get(), nullptr);
  const std::string text = "Orvella wall";
  font->LayoutText(text, 0, text.size(), 0, 0, Color{1, 1, 1, 1}, false, false, nullptr);
  const AtlasPage& page = font->page(0);
  // The first row of cells.
  const BitmapBufferBase& level0 = *page.bitmap()->GetBuffer();
  BitmapBufferBase row(page.grid().pitch_x * page.grid().columns, page.grid().pitch_y);
  for (int y = 0; y < row.height(); ++y)
    std::copy(level0.Row(y), level0.Row(y) + row.width(), row.Row(y));
  EXPECT_TRUE(ovtest::MatchesGolden(row, "atlas_page_first_row"));
}

TEST(AtlasFont, DecorationsFollowTheFontsMetrics) {
  HeldFont font(Style(10.25f));
  ASSERT_NE(font.get(), nullptr);
  GlyphBatchSet batch;
  const Color red{1, 0, 0, 0.5f};
  const AtlasFont::TextExtent extent =
      font->LayoutText("x", 0, 1, 5, 20, red, true, true, &batch);
  ASSERT_EQ(batch.batches().size(), 1u);
  EXPECT_EQ(batch.batches()[0]->quads.size(), 1u);
  ASSERT_EQ(batch.line_rects().size(), 2u);
  const float advance = extent.pen_x - 5;
  EXPECT_EQ(batch.line_rects()[0],
            (LmRect{5, 20 + font->ascent() + 0.5f * font->descent(), advance, 1}));
  EXPECT_EQ(batch.line_rects()[1],
            (LmRect{5, 20 + font->ascent() - 0.5f * font->x_height(), advance,
                    0.143f * (font->ascent() - font->descent())}));
  EXPECT_EQ(batch.colored_rects()[0].color, red);
  // The glyph's image sits on the baseline at the pen.
  const GlyphBatchSet::PlacedGlyph& placed = batch.glyphs()[0];
  EXPECT_FLOAT_EQ(placed.x, 5 + placed.glyph->x_min);
  EXPECT_FLOAT_EQ(placed.y, 20 + font->ascent() - placed.glyph->y_max);
}

// The layout engine holds a text field's font while it measures in others;
// a thread that holds fonts and makes glyphs must not wait on itself.
TEST(AtlasFont, AThreadMayHoldSeveralFontsWhileGlyphsAreMade) {
  EXPECT_TRUE(FinishesInTime([] {
    HeldFont first(Style(22.25f));
    ASSERT_NE(first.get(), nullptr);
    HeldFont same(Style(22.25f));
    EXPECT_EQ(same.get(), first.get());
    EXPECT_EQ(first->use_count(), 2);
    HeldFont other(Style(23.25f, "DejaVu Sans", true));
    ASSERT_NE(other.get(), nullptr);
    // Each makes a glyph (the exclusive hold) with the others still held.
    EXPECT_NE(first->GetGlyph('Q', false), nullptr);
    EXPECT_NE(other->GetGlyph('Q', false), nullptr);
    EXPECT_GT(first->GetKerning(first->GetGlyph('A', false)->index,
                                first->GetGlyph('V', false)->index),
              -100.0f);
    // And a read hold on top of them, as drawing takes.
    const AtlasFont::ReadHold hold;
    EXPECT_EQ(AtlasFont::Get(Style(22.25f, "Not A Family Anyone Has")), nullptr);
  }));
  // Every hold was given back: another thread can take the lock
  // exclusively (by making a font).
  EXPECT_TRUE(FinishesInTime([] { HeldFont fresh(Style(24.25f)); EXPECT_NE(fresh.get(), nullptr); }));
}

// Text layout on four threads at once: fonts, fallback fonts, pages and
// glyphs made while the others read them. The threads go through the same
// styles in different orders and lay out the same texts, so all must agree.
TEST(AtlasFont, LaysOutFromFourThreadsAtOnce) {
  constexpr int kThreads = 4;
  constexpr int kStyles = 16;
  const std::vector<std::string> texts = {
      "The wall of pictures", "AVATAR Wave", "\xE4\xB8\xAD\xE6\x96\x87 mixed",
      "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D", "caf\xC3\xA9 \xE2\x80\x94 na\xC3\xAFve"};
  // Per thread and style: the last glyph's position.
  RegisterFallbacks();
  auto ends = std::make_shared<std::vector<std::vector<float>>>(
      kThreads, std::vector<float>(kStyles, -1));
  EXPECT_TRUE(FinishesInTime([ends, texts] {
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([t, ends, texts] {
        for (int round = 0; round < 3 * kStyles; ++round) {
          const int step = (round + 4 * t) % kStyles;
          const int k = t % 2 == 0 ? step : kStyles - 1 - step;
          // Sizes no other test uses, so the fonts are made here.
          const float size = 30.0f + static_cast<float>(k % 8) * 0.5f;
          HeldFont font(Style(size, "DejaVu Sans", k >= 8));
          if (!font.get())
            continue;
          GlyphBatchSet batch;
          for (const std::string& text : texts)
            font->LayoutText(text, 0, text.size(), 0, 0, Color{1, 1, 1, 1}, true, false, &batch);
          if (!batch.glyphs().empty())
            (*ends)[t][k] = batch.glyphs().back().x;
        }
      });
    }
    for (std::thread& thread : threads)
      thread.join();
  }));
  for (int k = 0; k < kStyles; ++k) {
    SCOPED_TRACE(k);
    EXPECT_GT((*ends)[0][k], 0);
    for (int t = 1; t < kThreads; ++t)
      EXPECT_EQ((*ends)[t][k], (*ends)[0][k]);
  }
}

}  // namespace
}  // namespace lumetra
