/*
 * Paints windows in software: PaintWindow builds an opaque 32-bit Frame the size of the client
 * area, lets a callback draw into it, then copies it to the device context in one go. Text
 * measuring and text drawing go through one process-wide FreeType face, loaded on first use and
 * guarded by its own lock, because the face's size and glyph slot are shared state. PNG files are
 * read into premultiplied pictures, the form that Frame::Draw composites. Drawing is clipped to
 * the frame, so callers may pass positions partly or wholly outside it.
 */
#include "platform/win32/window_painter.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <png.h>

#include "platform/win32/gdi.h"
#include "platform/win32/window_backend.h"
#include "platform/win32/text.h"
#include "platform/win32/user.h"

namespace ovp {
namespace {

// Checked before the pixel buffer is allocated, which caps a decoded picture at 1024 * 1024 * 4
// bytes, or 4 MiB.
constexpr int kMaxPictureSide = 1024;
constexpr char kUiFamily[] = "DejaVu Sans";

struct Font {
  std::mutex lock;
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  // Set before the first attempt, so a failed load is final and later calls return at once.
  bool tried = false;
};

// The pinned UI font, found through fontconfig; fontconfig substitutes
// freely, so the family it gives back is checked.
Font& UiFont() {
  // Never deleted, so the font stays usable by code that runs during static destruction.
  static auto* font = new Font;
  return *font;
}

// Call with the font's lock held. FontconfigLock is taken second, so code already holding that one
// must not call the text functions.
bool LoadFont(Font& font) {
  if (font.tried)
    return font.face != nullptr;
  font.tried = true;
  if (FT_Init_FreeType(&font.library) != 0)
    return false;
  // A configuration of our own, given back once the file is known: the
  // library's default one lives to the end and keeps its patterns behind
  // offsets, which a leak checker counts as lost.
  std::lock_guard<std::mutex> fontconfig(FontconfigLock());
  FcConfig* config = FcInitLoadConfigAndFonts();
  FcPattern* pattern = config ? FcPatternCreate() : nullptr;
  if (!pattern) {
    if (config)
      FcConfigDestroy(config);
    return false;
  }
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(kUiFamily));
  FcConfigSubstitute(config, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(config, pattern, &result);
  FcPatternDestroy(pattern);
  if (!match) {
    FcConfigDestroy(config);
    return false;
  }
  // Both strings belong to the match pattern, so the face has to be opened before the pattern is
  // destroyed.
  FcChar8* family = nullptr;
  FcChar8* file = nullptr;
  if (FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch &&
      FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch &&
      std::strcmp(reinterpret_cast<const char*>(family), kUiFamily) == 0) {
    if (FT_New_Face(font.library, reinterpret_cast<const char*>(file), 0, &font.face) != 0)
      font.face = nullptr;
  }
  FcPatternDestroy(match);
  FcConfigDestroy(config);
  return font.face != nullptr;
}

uint32_t Channel(uint32_t p, int shift) {
  return p >> shift & 0xFF;
}

// Under the font's lock.
bool SetSize(Font& font, int pixel_size) {
  // The size is tested first, so a zero or negative one does not use up the single load attempt.
  return pixel_size > 0 && LoadFont(font) &&
         FT_Set_Pixel_Sizes(font.face, 0, static_cast<FT_UInt>(pixel_size)) == 0;
}

// The code point at |*i| (a surrogate pair read whole, |*i| left on its
// second half).
char32_t NextCodePoint(const std::u16string& text, size_t* i) {
  char32_t c = text[*i];
  if (c >= 0xD800 && c < 0xDC00 && *i + 1 < text.size() && text[*i + 1] >= 0xDC00 &&
      text[*i + 1] < 0xE000) {
    // For example D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. An unpaired surrogate
    // is returned unchanged.
    c = 0x10000 + ((c - 0xD800) << 10) + (text[*i + 1] - 0xDC00);
    ++*i;
  }
  return c;
}

// Under the font's lock, its size set.
int Advance(Font& font, const std::u16string& text) {
  int width = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    // Advances are in 1/64 pixel and cut to whole pixels per glyph, just as DrawText moves its
    // pen; change both together or measured and drawn widths drift apart.
    if (FT_Load_Char(font.face, NextCodePoint(text, &i), FT_LOAD_DEFAULT) == 0)
      width += static_cast<int>(font.face->glyph->advance.x >> 6);
  }
  return width;
}

}  // namespace

std::mutex& FontconfigLock() {
  static auto* lock = new std::mutex;
  return *lock;
}

FontMetrics UiFontMetrics(int pixel_size) {
  Font& font = UiFont();
  std::lock_guard<std::mutex> hold(font.lock);
  FontMetrics metrics;
  if (!SetSize(font, pixel_size))
    return metrics;
  const FT_Size_Metrics& size = font.face->size->metrics;
  // Rounds up so no partial pixel row is lost: 784/64 is 12.25 and becomes 13. The descender is
  // negative below the baseline, hence the sign change on the next line.
  metrics.ascent = static_cast<int>((size.ascender + 63) >> 6);
  metrics.descent = static_cast<int>((-size.descender + 63) >> 6);
  metrics.height = metrics.ascent + metrics.descent;
  const int letters =
      Advance(font, u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  // Averages the 52 letters, rounding the halving up: a total of 390 gives 15, then 16 / 2 = 8.
  metrics.average_width = (letters / 26 + 1) / 2;
  return metrics;
}

int UiTextWidth(const std::u16string& text, int pixel_size) {
  Font& font = UiFont();
  std::lock_guard<std::mutex> hold(font.lock);
  return SetSize(font, pixel_size) ? Advance(font, text) : 0;
}

Picture ReadPngPicture(const std::string& path) {
  Picture picture;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str()))
    return picture;
  if (image.width == 0 || image.height == 0 || image.width > kMaxPictureSide ||
      image.height > kMaxPictureSide) {
    png_image_free(&image);
    return picture;
  }
  image.format = PNG_FORMAT_BGRA;  // 0xAARRGGBB in memory order on little-endian
  std::vector<uint32_t> straight(static_cast<size_t>(image.width) * image.height);
  if (!png_image_finish_read(&image, nullptr, straight.data(), 0, nullptr)) {
    png_image_free(&image);
    return picture;
  }
  // Filled in only after decoding succeeds, so each failure path returns the picture as it was
  // default-constructed.
  picture.width = static_cast<int>(image.width);
  picture.height = static_cast<int>(image.height);
  picture.pixels.resize(straight.size());
  for (size_t i = 0; i < straight.size(); ++i) {
    const uint32_t p = straight[i];
    const uint32_t a = p >> 24;
    // Premultiplies with rounding: channel 200 at alpha 128 becomes (25600 + 127) / 255 = 100.
    auto pre = [&](int shift) { return (Channel(p, shift) * a + 127) / 255; };
    picture.pixels[i] = a << 24 | pre(16) << 16 | pre(8) << 8 | pre(0);
  }
  return picture;
}

Frame::Frame(int width, int height, uint32_t fill)
    : width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      pixels_(static_cast<size_t>(width_) * height_, fill | 0xFF000000u) {}

void Frame::FillRect(int x, int y, int width, int height, uint32_t colour) {
  for (int row = std::max(y, 0); row < std::min(y + height, height_); ++row) {
    for (int col = std::max(x, 0); col < std::min(x + width, width_); ++col)
      pixels_[static_cast<size_t>(row) * width_ + col] = colour | 0xFF000000u;
  }
}

void Frame::Draw(const Picture& picture, int x, int y) {
  for (int row = 0; row < picture.height; ++row) {
    for (int col = 0; col < picture.width; ++col) {
      const int tx = x + col, ty = y + row;
      if (tx < 0 || ty < 0 || tx >= width_ || ty >= height_)
        continue;
      const uint32_t s = picture.pixels[static_cast<size_t>(row) * picture.width + col];
      uint32_t& d = pixels_[static_cast<size_t>(ty) * width_ + tx];
      const uint32_t keep = 255 - (s >> 24);
      auto over = [&](int shift) {
        // The source is already premultiplied, so only the destination is scaled: 100 at alpha 128
        // over 255 gives 100 + 127 = 227. The cap matters when a channel exceeds its alpha;
        // without it the sum would carry into the neighbouring channel.
        return std::min<uint32_t>(255, Channel(s, shift) + (Channel(d, shift) * keep + 127) / 255);
      };
      d = 0xFF000000u | over(16) << 16 | over(8) << 8 | over(0);
    }
  }
}

// Coverage must lie in 0 to 255, as 255 - coverage is unsigned and would wrap. Here the colour is
// not premultiplied and its alpha byte is ignored.
void Frame::Blend(int x, int y, uint32_t colour, uint32_t coverage) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_ || coverage == 0)
    return;
  uint32_t& d = pixels_[static_cast<size_t>(y) * width_ + x];
  auto mix = [&](int shift) {
    return (Channel(colour, shift) * coverage + Channel(d, shift) * (255 - coverage) + 127) / 255;
  };
  d = 0xFF000000u | mix(16) << 16 | mix(8) << 8 | mix(0);
}

// The border lies inside the rectangle: x 10, width 100 and thickness 2 put the right edge on
// columns 108 and 109. Corners are filled twice, which is harmless with opaque colour.
void Frame::FrameRect(int x, int y, int width, int height, uint32_t colour, int thickness) {
  FillRect(x, y, width, thickness, colour);
  FillRect(x, y + height - thickness, width, thickness, colour);
  FillRect(x, y, thickness, height, colour);
  FillRect(x + width - thickness, y, thickness, height, colour);
}

bool Frame::DrawText(const std::string& text, int x, int baseline, int pixel_size,
                     uint32_t colour, int max_width) {
  return DrawText(Utf8ToUtf16Lossy(text), x, baseline, pixel_size, colour, max_width);
}

// Returns false only when the font or size is unavailable; text cut short by max_width still
// returns true.
bool Frame::DrawText(const std::u16string& wide, int x, int baseline, int pixel_size,
                     uint32_t colour, int max_width) {
  Font& font = UiFont();
  std::lock_guard<std::mutex> hold(font.lock);
  if (!SetSize(font, pixel_size))
    return false;
  int pen = x;
  for (size_t i = 0; i < wide.size(); ++i) {
    const char32_t c = NextCodePoint(wide, &i);
    if (FT_Load_Char(font.face, c, FT_LOAD_RENDER) != 0)
      continue;
    // The next FT_Load_Char overwrites this slot, so the bitmap must be blended before the loop
    // moves on.
    const FT_GlyphSlot glyph = font.face->glyph;
    const int advance = static_cast<int>(glyph->advance.x >> 6);
    // Only whole glyphs are drawn: with advances of 8 and a max_width of 20, the third would end
    // at 24, so drawing stops after two.
    if (pen + advance > x + max_width)
      break;
    const FT_Bitmap& bitmap = glyph->bitmap;
    for (unsigned row = 0; row < bitmap.rows; ++row) {
      for (unsigned col = 0; col < bitmap.width; ++col) {
        // bitmap_top counts upwards from the baseline to the bitmap's first row, so it is
        // subtracted while rows are added.
        Blend(pen + glyph->bitmap_left + static_cast<int>(col),
              baseline - glyph->bitmap_top + static_cast<int>(row), colour,
              bitmap.buffer[row * bitmap.pitch + col]);
      }
    }
    pen += advance;
  }
  return true;
}

void Frame::CopyTo(HDC dc) const {
  DrawPixelsToDC(dc, 0, 0, width_, height_, pixels_.data());
}

void PaintWindow(HWND hwnd, uint32_t fill, const std::function<void(Frame&)>& draw) {
  PAINTSTRUCT paint;
  // Each path out must reach EndPaint, or the window stays invalid and keeps being asked to paint.
  HDC dc = BeginPaint(hwnd, &paint);
  // Without a screen the paint only validates the window (a listing run).
  if (!GetWindowBackend().ShowsPixels()) {
    EndPaint(hwnd, &paint);
    return;
  }
  RECT client{};
  GetClientRect(hwnd, &client);
  // A client rectangle starts at 0,0, so right and bottom are its size. Should GetClientRect fail,
  // the zeroed rectangle yields an empty frame.
  Frame frame(client.right, client.bottom, fill);
  if (draw)
    draw(frame);
  if (dc)
    frame.CopyTo(dc);
  EndPaint(hwnd, &paint);
}

}  // namespace ovp
