#include "src/core/render/ft_font.h"

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <string>

#include "src/core/render/bitmap.h"
#include "tests/support/golden_png.h"

namespace lumetra {
namespace {

constexpr char kDejaVuSans[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr char16_t kIdeograph = u'\u58C1';  // not in DejaVu Sans
const Color kWhite{1, 1, 1, 1};

FtFont* Ui(int size = 14, int style = 0) {
  return FtFont::Get(FtFont::kUiFace, size, style);
}

// The face read with a FreeType library of the test's own at a pixel size,
// to set the fonts' numbers against.
class RawFace {
 public:
  RawFace(const char* path, int pixels) {
    FT_Init_FreeType(&library_);
    FT_New_Face(library_, path, 0, &face_);
    FT_Set_Char_Size(face_, 0, pixels * 64, 72, 72);
  }
  ~RawFace() {
    FT_Done_Face(face_);
    FT_Done_FreeType(library_);
  }
  FT_Face face() const { return face_; }
  float Advance(char16_t c) const {
    FT_Load_Char(face_, c, FT_LOAD_NO_BITMAP);
    return static_cast<float>(face_->glyph->advance.x) / 64.0f;
  }
  float Kerning(char16_t left, char16_t right) const {
    FT_Vector delta{0, 0};
    FT_Get_Kerning(face_, FT_Get_Char_Index(face_, left), FT_Get_Char_Index(face_, right),
                   FT_KERNING_UNFITTED, &delta);
    return static_cast<float>(delta.x) / 64.0f;
  }

 private:
  FT_Library library_ = nullptr;
  FT_Face face_ = nullptr;
};

// A cleared bitmap of |width| x |height| to draw into.
BitmapPtr Canvas(int width, int height) {
  return Bitmap::CreateBlank(static_cast<float>(width), static_cast<float>(height),
                             Bitmap::kTextureOption);
}

// Columns [x0, x1) of the bitmap hold any ink.
bool Inked(const Bitmap& bitmap, int x0, int x1) {
  const BitmapBufferBase& pixels = *bitmap.GetBuffer();
  for (int y = 0; y < pixels.height(); ++y)
    for (int x = std::max(0, x0); x < std::min(x1, pixels.width()); ++x)
      if (pixels.Row(y)[x] != 0)
        return true;
  return false;
}

bool SamePixels(const Bitmap& a, const Bitmap& b) {
  const BitmapBufferBase& pa = *a.GetBuffer();
  const BitmapBufferBase& pb = *b.GetBuffer();
  if (pa.width() != pb.width() || pa.height() != pb.height())
    return false;
  for (int y = 0; y < pa.height(); ++y)
    if (!std::equal(pa.Row(y), pa.Row(y) + pa.width(), pb.Row(y)))
      return false;
  return true;
}

TEST(FtFont, FontsAreCachedByTheirKey) {
  FtFont* font = Ui(14);
  EXPECT_EQ(Ui(14), font);
  EXPECT_NE(Ui(15), font);
  EXPECT_NE(Ui(14, FtFont::kBold), font);
  EXPECT_TRUE(font->has_char_map());
  EXPECT_EQ(font->error(), 0);
  EXPECT_EQ(font->encoding(), FtCharMap::kUnicode);

  // A face that does not exist: a failed font that draws and measures
  // nothing, found again under its key instead of made anew.
  FtFont* none = FtFont::Get(2, 14, 0);
  EXPECT_FALSE(none->has_char_map());
  EXPECT_NE(none->error(), 0);
  EXPECT_EQ(FtFont::Get(2, 14, 0), none);
  EXPECT_FALSE(none->EnsureGlyph(u'a'));
  EXPECT_EQ(none->GetAdvance(u'a', 0), 0);
  EXPECT_EQ(none->GetLineHeight(), 0);
  EXPECT_EQ(none->MeasureText(LmRect{0, 0, 100, 100}, kTextWrap, u"abc"), TextSize{});
  EXPECT_FALSE(none->CreateTextBitmap(100, kWhite, 0, u"abc"));
}

TEST(FtFont, MetricsAndAdvancesAreTheFacesAtThePixelSize) {
  for (int size : {10, 13, 14, 22}) {
    SCOPED_TRACE(size);
    const RawFace raw(kDejaVuSans, size);
    FtFont* font = Ui(size);
    const FT_Size_Metrics& m = raw.face()->size->metrics;
    EXPECT_EQ(font->GetAscent(), static_cast<float>(m.ascender) / 64.0f);
    EXPECT_EQ(font->GetLineHeight(), static_cast<float>(m.ascender - m.descender) / 64.0f);
    // A whole number of pixels, kerning included only when a character
    // follows.
    EXPECT_EQ(font->GetAdvance(u'A', 0), std::floor(raw.Advance(u'A') + 0.5f));
    const float kerned = std::floor(raw.Kerning(u'A', u'V') + raw.Advance(u'A') + 0.5f);
    EXPECT_EQ(font->GetAdvance(u'A', u'V'), kerned);
    EXPECT_EQ(font->GetTextWidth(u"AV").width, kerned + font->GetAdvance(u'V', 0));
  }
  // The pair is kerned at a size where it shows.
  EXPECT_LT(Ui(22)->GetAdvance(u'A', u'V'), Ui(22)->GetAdvance(u'A', 0));
}

TEST(FtFont, StylesTheFaceLacksAreSynthesised) {
  // The pinned family has a bold file but no italic one.
  FtFont* bold = Ui(14, FtFont::kBold);
  EXPECT_EQ(bold->synthetic_style(), 0);
  EXPECT_EQ(bold->style(), FtFont::kBold);
  FtFont* italic = Ui(14, FtFont::kItalic);
  EXPECT_EQ(italic->synthetic_style(), FtFont::kItalic);
  EXPECT_EQ(italic->style(), FtFont::kItalic);
  // A slanted glyph leans right: its box is wider than the upright one.
  ASSERT_TRUE(italic->EnsureGlyph(u'l'));
  ASSERT_TRUE(Ui(14)->EnsureGlyph(u'l'));
  const FtGlyph& slanted = *italic->glyph(u'l');
  const FtGlyph& upright = *Ui(14)->glyph(u'l');
  EXPECT_GT(slanted.x_max - slanted.x_min, upright.x_max - upright.x_min + 2);

  // The fallback collection has no bold at all: emboldened, and the
  // advance grows with it.
  FtFont* cjk = FtFont::Get(FtFont::kFallbackFace, 14, 0);
  FtFont* cjk_bold = FtFont::Get(FtFont::kFallbackFace, 14, FtFont::kBold);
  ASSERT_TRUE(cjk->has_char_map());
  EXPECT_EQ(cjk_bold->synthetic_style(), FtFont::kBold);
  ASSERT_TRUE(cjk->EnsureGlyph(kIdeograph));
  ASSERT_TRUE(cjk_bold->EnsureGlyph(kIdeograph));
  EXPECT_GT(cjk_bold->glyph(kIdeograph)->advance_x, cjk->glyph(kIdeograph)->advance_x);
  EXPECT_GT(cjk_bold->glyph(kIdeograph)->x_max, cjk->glyph(kIdeograph)->x_max);
}

TEST(FtFont, CharactersTheFaceLacksComeFromTheFallbackFace) {
  FtFont* font = Ui(16);
  FtFont* fallback = FtFont::Get(FtFont::kFallbackFace, 16, 0);
  ASSERT_TRUE(fallback->has_char_map());
  EXPECT_EQ(font->glyph(kIdeograph), nullptr);
  ASSERT_TRUE(font->EnsureGlyph(kIdeograph));
  // Cached in the asking font, with the fallback face's shape.
  const FtGlyph* glyph = font->glyph(kIdeograph);
  ASSERT_NE(glyph, nullptr);
  ASSERT_TRUE(fallback->EnsureGlyph(kIdeograph));
  EXPECT_EQ(glyph->advance_x, fallback->glyph(kIdeograph)->advance_x);
  EXPECT_TRUE(glyph->has_outline());
  EXPECT_GT(font->GetAdvance(kIdeograph, 0), 0);
}

TEST(FtFont, GlyphsStartAtThePenAndAreNotClippedToTheRectangle) {
  // Characters whose outline reaches left of the pen in this face.
  const RawFace raw(kDejaVuSans, 40);
  char16_t leaning = 0;
  for (char16_t c : std::u16string(u"j\u0135\u0237\u02BC/")) {
    FT_Load_Char(raw.face(), c, FT_LOAD_NO_BITMAP);
    if (raw.face()->glyph->metrics.horiBearingX < 0) {
      leaning = c;
      break;
    }
  }
  ASSERT_NE(leaning, 0) << "no character of the face leans left of its pen";
  FtFont* font = Ui(40);
  ASSERT_TRUE(font->EnsureGlyph(leaning));
  EXPECT_GE(font->glyph(leaning)->x_min, 0);

  BitmapPtr canvas = Canvas(80, 60);
  TextPen pen{20, font->GetAscent()};
  // A rectangle narrower than the glyph: its left edge is inside, so all of
  // it is drawn.
  font->DrawGlyph(leaning, 0, canvas.get(), LmRect{20, 0, 1, 60}, pen, kWhite);
  EXPECT_FALSE(Inked(*canvas, 0, 20));
  EXPECT_TRUE(Inked(*canvas, 20, 22));
  EXPECT_TRUE(Inked(*canvas, 24, 80));
  EXPECT_EQ(pen.x, 20 + font->GetAdvance(leaning, 0));

  // Neither edge inside: nothing drawn, and the pen still moves on.
  BitmapPtr empty = Canvas(80, 60);
  TextPen far{20, font->GetAscent()};
  font->DrawGlyph(u'W', 0, empty.get(), LmRect{70, 0, 5, 60}, far, kWhite);
  EXPECT_FALSE(Inked(*empty, 0, 80));
  EXPECT_EQ(far.x, 20);
}

TEST(FtFont, BreaksByWidthAndWordBoundary) {
  FtFont* font = Ui(14);
  const std::u16string text = u"wall of pictures";
  const float wall = font->GetTextWidth(u"wall").width;
  struct Case {
    const char* name;
    size_t begin;
    float width;
    bool stop;
    size_t want;
  } cases[] = {
      {"all fits", 0, 1000, true, text.size()},
      // "wall" and the space fit; the "o" overflows and is not kept.
      {"overflow", 0, wall + font->GetAdvance(u' ', u'o') + 1, true, 5},
      {"nothing fits", 0, 0.5f, true, 0},
      {"from inside", 5, 1000, true, text.size()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(font->FindBreakByWidth(text, c.begin, text.size(), c.width, c.stop), c.want);
  }
  const std::u16string lines = u"ab\r\ncd\ref\ngh";
  EXPECT_EQ(font->FindBreakByWidth(lines, 0, lines.size(), 1000, true), 4u);
  EXPECT_EQ(font->FindBreakByWidth(lines, 4, lines.size(), 1000, true), 7u);
  EXPECT_EQ(font->FindBreakByWidth(lines, 7, lines.size(), 1000, true), 10u);
  EXPECT_EQ(font->FindBreakByWidth(lines, 0, lines.size(), 1000, false), lines.size());
  EXPECT_EQ(font->FindBreakByWidth(lines, 3, 3, 1000, true), 3u);

  // Back to the start of the word that holds the break.
  EXPECT_EQ(FindWordBoundary(text, 10, 0), 8u);
  EXPECT_EQ(FindWordBoundary(text, 8, 0), 8u);
  EXPECT_EQ(FindWordBoundary(text, 7, 0), 5u);
  EXPECT_EQ(FindWordBoundary(u"unbroken", 5, 0), 0u);
  EXPECT_EQ(FindWordBoundary(text, 10, 9), 9u);
}

// Measured sizes, each from the advances of the characters laid out.
TEST(FtFont, MeasuresLinesAsTheyAreLaidOut) {
  FtFont* font = Ui(14);
  auto w = [&](std::u16string_view s) { return font->GetTextWidth(s).width; };
  const float lh = font->GetLineHeight();
  const float ellipsis = w(u"...");
  struct Case {
    const char* name;
    std::u16string text;
    LmRect rect;
    int flags;
    TextSize want;
  } cases[] = {
      {"one line", u"Wall", {0, 0, 200, 100}, 0, {w(u"Wall"), lh}},
      {"offset rectangle", u"Wall", {30, 7, 200, 100}, 0, {w(u"Wall"), lh}},
      // The CR LF pair ends the line and is neither measured nor drawn.
      {"CR LF wrapped", u"ab\r\ncd", {0, 0, 200, 100}, kTextWrap,
       {std::max(w(u"ab"), w(u"cd")), 2 * lh}},
      {"CR LF one line", u"ab\r\ncd", {0, 0, 200, 100}, 0, {w(u"ab"), lh}},
      {"lone CR", u"abc\rd", {0, 0, 200, 100}, kTextWrap, {w(u"abc"), 2 * lh}},
      // No extra empty line after a final LF.
      {"ends in LF", u"ab\n", {0, 0, 200, 100}, kTextWrap, {w(u"ab"), lh}},
      // The word that overflows begins the next line.
      {"wraps at a word", u"wall of pictures", {0, 0, w(u"wall of pic"), 100}, kTextWrap,
       {std::max(w(u"wall of "), w(u"pictures")), 2 * lh}},
      // A word longer than the line breaks where the width ran out.
      {"one long word", u"wallwallwall", {0, 0, w(u"wallwall") + 1, 100}, kTextWrap,
       {w(u"wallwall"), 2 * lh}},
      // The kept part and "..." fit.
      {"ellipsis", u"abcdefgh ij", {0, 0, w(u"abcdef") + ellipsis + 2, 100}, kTextEllipsis,
       {w(u"abcdef") + ellipsis, lh}},
      // Wrapping, the line that fills the rectangle's height is the last.
      {"ellipsis on the last line", u"abcd efghijkl", {0, 0, w(u"abcd e") + ellipsis + 2, lh},
       kTextWrap | kTextEllipsis, {w(u"abcd e") + ellipsis, lh}},
      // Taller than the rectangle: the rectangle's height.
      {"taller than the rectangle", u"a\na\na\na", {0, 0, 200, 2.5f * lh}, kTextWrap,
       {w(u"a"), 2.5f * lh}},
      // Nothing fits across: empty lines down the rectangle.
      {"first character too wide", u"Wide", {0, 0, 2, 3 * lh}, kTextWrap, {0, 3 * lh}},
      {"first character too wide, one line", u"Wide", {0, 0, 2, 3 * lh}, 0, {0, lh}},
      {"empty", u"", {0, 0, 200, 100}, kTextWrap, {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TextSize got = font->MeasureText(c.rect, c.flags, c.text);
    EXPECT_FLOAT_EQ(got.width, c.want.width);
    EXPECT_FLOAT_EQ(got.height, c.want.height);
  }
}

TEST(FtFont, AShortCutDrawsNoEllipsis) {
  FtFont* font = Ui(14);
  const float width = font->GetTextWidth(u"abc").width + font->GetTextWidth(u"...").width + 2;
  const LmRect rect{0, 0, width, font->GetLineHeight()};
  BitmapPtr plain = Canvas(static_cast<int>(width) + 1, 20);
  BitmapPtr cut = Canvas(static_cast<int>(width) + 1, 20);
  font->DrawText(u"abcdefghij", plain.get(), rect, &kWhite, 0);
  font->DrawText(u"abcdefghij", cut.get(), rect, &kWhite, kTextEllipsis);
  // Three characters or fewer before the cut: simply clipped.
  EXPECT_TRUE(SamePixels(*plain, *cut));
  EXPECT_TRUE(Inked(*cut, 0, 5));
}

TEST(FtFont, TheLockedPathDrawsTheSamePixels) {
  FtFont* font = Ui(13);
  const LmRect rect{2, 1, 120, 40};
  BitmapPtr direct = Canvas(124, 42);
  BitmapPtr locked = Canvas(124, 42);
  const TextSize drawn = font->DrawText(u"Locked text", direct.get(), rect, &kWhite, kTextWrap);
  EXPECT_GT(drawn.width, 0);
  EXPECT_EQ(font->DrawText(u"Locked text", locked.get(), rect, &kWhite, kTextWrap | kTextLocked),
            TextSize{});
  EXPECT_TRUE(SamePixels(*direct, *locked));
  // Measuring ignores the flag.
  EXPECT_EQ(font->MeasureText(rect, kTextWrap | kTextLocked, u"Locked text"),
            font->MeasureText(rect, kTextWrap, u"Locked text"));
}

TEST(FtFont, TextBitmapsAreSizedToTheText) {
  FtFont* font = Ui(14);
  EXPECT_FALSE(font->CreateTextBitmap(200, kWhite, 0, u""));
  EXPECT_FALSE(font->RenderTextBitmap(LmRect{0, 0, 200, 40}, kWhite, 0, u"\n"));
  BitmapPtr label = font->CreateTextBitmap(200, kWhite, kTextWrap, u"one\ntwo");
  ASSERT_TRUE(label);
  // One line whatever the flags say.
  EXPECT_EQ(label->width(), font->GetTextWidth(u"one").width);
  EXPECT_EQ(label->height(), font->GetLineHeight());
  EXPECT_EQ(label->extra_level_count(), 0);
  BitmapPtr mipmapped = font->CreateTextBitmap(200, kWhite, kTextMipmapped, u"levels");
  ASSERT_TRUE(mipmapped);
  EXPECT_GT(mipmapped->extra_level_count(), 0);
  EXPECT_TRUE(Inked(*mipmapped, 0, static_cast<int>(mipmapped->width())));
}

TEST(FtFont, RightToLeftTextIsDrawnInVisualOrder) {
  FtFont* font = Ui(16);
  const std::u16string word = u"\u05E9\u05DC\u05D5\u05DD";  // read from the right
  const LmRect rect{0, 0, 100, 24};
  BitmapPtr drawn = Canvas(100, 24);
  font->DrawText(word, drawn.get(), rect, &kWhite, 0);
  // The same glyphs placed one by one from the left, last letter first.
  BitmapPtr placed = Canvas(100, 24);
  TextPen pen{0, font->GetAscent()};
  for (size_t i = word.size(); i-- > 0;)
    font->DrawGlyph(word[i], i > 0 ? word[i - 1] : 0, placed.get(), rect, pen, kWhite);
  EXPECT_TRUE(SamePixels(*drawn, *placed));
  // Measured as the same characters.
  EXPECT_EQ(font->MeasureText(rect, 0, word).width, pen.x);
}

// Labels as the interface shows them, against their goldens.
TEST(FtFont, LabelsMatchTheirGoldens) {
  const Color amber{1, 0.75f, 0.2f, 1};
  struct Case {
    const char* golden;
    std::u16string text;
    LmRect rect;
    int flags;
    Color color;
    int size;
  } cases[] = {
      {"text_one_line", u"Orvella media wall", {0, 0, 300, 20}, 0, kWhite, 14},
      {"text_wrapped", u"A wall of pictures from every feed you follow", {0, 0, 150, 200},
       kTextWrap, kWhite, 14},
      {"text_ellipsis", u"Pictures from every feed you follow", {0, 0, 160, 20}, kTextEllipsis,
       amber, 14},
      // Hebrew with a number, drawn in visual order.
      {"text_right_to_left", u"\u05E9\u05DC\u05D5\u05DD 2024 \u05E2\u05D5\u05DC\u05DD",
       {0, 0, 300, 20}, 0, kWhite, 16},
      // Ideographs from the fallback face among Latin letters.
      {"text_cjk", u"\u5A92\u4F53\u58C1 wall \u753B\u5ECA", {0, 0, 300, 24}, 0, kWhite, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.golden);
    FtFont* font = Ui(c.size);
    BitmapPtr label = font->RenderTextBitmap(c.rect, c.color, c.flags, c.text);
    ASSERT_TRUE(label);
    EXPECT_TRUE(ovtest::MatchesGolden(*label->GetBuffer(), c.golden));
  }
}

}  // namespace
}  // namespace lumetra
