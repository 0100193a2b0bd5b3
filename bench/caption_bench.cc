// Every wall cell's caption is measured and rendered into a label bitmap of
// its own. 10,000 captions as the interface makes them (measure, then render
// one ellipsised line into a bitmap sized to it) against the floor: the same
// characters' outlines loaded and rasterised by FreeType alone into one
// reused buffer, with no measuring, breaking or bitmap per caption.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include "src/core/app/utf.h"
#include "src/core/render/bitmap.h"
#include "src/core/render/font_file_path.h"
#include "src/core/render/ft_font.h"

namespace {

constexpr int kCaptions = 10000;
constexpr int kPixels = 13;
constexpr int kLabelWidth = 180;

// Cycles the place with i % 7 and the kind with (i / 7) % 5, so wording repeats after 35 captions
// while the number keeps each string distinct. For i = 8 that is places[1], kinds[1] and the
// number: "Old town in the rain #8".
std::vector<std::u16string> MakeCaptions() {
  const char16_t* places[] = {u"Lake shore", u"Old town", u"Harbour lights", u"Mountain pass",
                              u"Winter garden", u"Night market", u"Quiet beach"};
  const char16_t* kinds[] = {u"at dawn", u"in the rain", u"from above", u"with friends",
                             u"after the storm"};
  std::vector<std::u16string> captions;
  captions.reserve(kCaptions);
  for (int i = 0; i < kCaptions; ++i) {
    std::u16string text = places[i % 7];
    text += u' ';
    text += kinds[(i / 7) % 5];
    text += u" #";
    text += lumetra::Utf8ToWideString(std::to_string(i));
    captions.push_back(std::move(text));
  }
  return captions;
}

void BM_WallCaptions(benchmark::State& state) {
  const std::vector<std::u16string> captions = MakeCaptions();
  lumetra::FtFont* font = lumetra::FtFont::Get(lumetra::FtFont::kUiFace, kPixels, 0);
  const lumetra::Color white{1, 1, 1, 1};
  const lumetra::LmRect box{0, 0, kLabelWidth, font->GetLineHeight()};
  for (auto _ : state) {
    for (const std::u16string& caption : captions) {
      benchmark::DoNotOptimize(font->MeasureText(box, lumetra::kTextEllipsis, caption));
      lumetra::BitmapPtr label =
          font->CreateTextBitmap(kLabelWidth, white, lumetra::kTextEllipsis, caption);
      benchmark::DoNotOptimize(label.get());
    }
  }
  // One iteration covers the whole set, so the rate multiplies iterations by kCaptions to count
  // single captions.
  state.counters["captions/s"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * kCaptions, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WallCaptions)->Unit(benchmark::kMillisecond);

// One 180 x 32 byte coverage buffer shared by all captions and never cleared between them, plus
// the pen position that FloorSpans adds to each glyph's spans.
struct Floor {
  std::vector<uint8_t> pixels = std::vector<uint8_t>(kLabelWidth * 32);
  int pen_x = 0;
};

// FreeType calls this for each run of covered pixels. Its y grows upwards from the baseline, so 16
// - y puts the baseline on row 16: y = 5 lands on row 11, and y = 20 is clamped to row 0. Both
// ends of a span are clamped too: with the pen at 175, x = 2 and len = 10 fill columns 177 to 179
// only.
void FloorSpans(int y, int count, const FT_Span* spans, void* user) {
  Floor& floor = *static_cast<Floor*>(user);
  const int row = std::clamp(16 - y, 0, 31);
  for (int i = 0; i < count; ++i) {
    const int x0 = std::clamp(floor.pen_x + spans[i].x, 0, kLabelWidth);
    const int x1 = std::clamp(x0 + spans[i].len, 0, kLabelWidth);
    std::fill(floor.pixels.begin() + row * kLabelWidth + x0,
              floor.pixels.begin() + row * kLabelWidth + x1, spans[i].coverage);
  }
}

void BM_WallCaptionsFreeTypeAlone(benchmark::State& state) {
  const std::vector<std::u16string> captions = MakeCaptions();
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  const std::string path = lumetra::WideToUtf8String(lumetra::GetFontFilePath(0, 0));
  if (FT_Init_FreeType(&library) != 0 || FT_New_Face(library, path.c_str(), 0, &face) != 0) {
    state.SkipWithError("no font");
    return;
  }
  // Sizes are in 1/64 point, and at 72 dpi a point is one pixel, so 13 * 64 = 832 asks for 13
  // pixels.
  FT_Set_Char_Size(face, 0, kPixels * 64, 72, 72);
  Floor floor;
  FT_Raster_Params params{};
  // Direct mode hands the spans to gray_spans instead of drawing into a target bitmap, which is
  // why none is set.
  params.flags = FT_RASTER_FLAG_AA | FT_RASTER_FLAG_DIRECT;
  params.gray_spans = FloorSpans;
  params.user = &floor;
  for (auto _ : state) {
    for (const std::u16string& caption : captions) {
      floor.pen_x = 0;
      for (char16_t c : caption) {
        if (floor.pen_x >= kLabelWidth)
          break;
        // Embedded bitmaps are refused because the next step needs an outline in the glyph slot. A
        // character that fails to load is skipped without moving the pen.
        if (FT_Load_Char(face, c, FT_LOAD_NO_BITMAP) != 0)
          continue;
        FT_Outline_Render(library, &face->glyph->outline, &params);
        // The advance is in 1/64 pixel: 448 >> 6 moves the pen 7 pixels.
        floor.pen_x += static_cast<int>(face->glyph->advance.x >> 6);
      }
      benchmark::DoNotOptimize(floor.pixels.data());
    }
  }
  state.counters["captions/s"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * kCaptions, benchmark::Counter::kIsRate);
  // The face goes first, since closing the library also destroys any faces still open in it.
  FT_Done_Face(face);
  FT_Done_FreeType(library);
}
BENCHMARK(BM_WallCaptionsFreeTypeAlone)->Unit(benchmark::kMillisecond);

}  // namespace
