/*
 * Finds, measures and draws the glyphs of the interface fonts. Get returns a cached font for a
 * request; GetAdvance and DrawGlyph first call EnsureGlyph, which loads a character once, from the
 * font's own face or from the fallback's. LoadGlyph applies synthetic styles in the face's slot
 * before FtGlyph copies it. For drawing, RenderGlyph passes the outline to FreeType, which calls
 * WriteGlyphSpans to fill the bitmap's pixels. A null charmap_ marks a font that could not be set
 * up.
 */
#include "src/core/render/ft_font.h"

#include <algorithm>
#include <cmath>
#include <new>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_OUTLINE_H

#include "src/core/app/utf.h"
#include "src/core/render/font_file_path.h"

namespace lumetra {

namespace {

// Synthetic italic slants by 0.375 (16.16 fixed point).
constexpr FT_Fixed kItalicShear = 0x6000;
// Synthetic bold grows outlines by a 24th of the em.
constexpr FT_Long kEmboldenDivisor = 24;

std::vector<std::unique_ptr<FtFont>>& FontCache() {
  // Never destroyed, as the library: callers keep their fonts.
  static auto* fonts = new std::vector<std::unique_ptr<FtFont>>;
  return *fonts;
}

std::string FacePath(int font_id, int style) {
  return WideToUtf8String(GetFontFilePath(font_id, style));
}

// What the span writer needs of one glyph's drawing.
struct SpanTarget {
  BitmapBufferBase* pixels = nullptr;
  int width = 0;
  int height = 0;
  float pen_x = 0;
  float pen_y = 0;
  float descent = 0;
  Color color;
};

BitmapBufferBase::Pixel CoveragePixel(const Color& color, int coverage) {
  const float a = static_cast<float>(coverage) / 255.0f * color.alpha;
  auto channel = [](float v) -> uint32_t {
    const float scaled = v * 255.0f;
    // Written so that a NaN also gives 0, since casting it to an integer is undefined.
    if (!(scaled > 0))
      return 0;
    return scaled >= 255.0f ? 255u : static_cast<uint32_t>(scaled);
  };
  return (channel(a) << 24) | (channel(color.red * a) << 16) | (channel(color.green * a) << 8) |
         channel(color.blue * a);
}

// FreeType's gray-span callback: each span overwrites its pixels with the
// colour at its coverage. A span at outline row y lands on image row
// int(pen y) - 1 - y; rows above the bitmap go to its top row and rows below
// the descent to the descent's last row, as the glyph's band is the line.
void WriteGlyphSpans(int y, int count, const FT_Span* spans, void* user) {
  const SpanTarget& target = *static_cast<const SpanTarget*>(user);
  const int bottom = static_cast<int>(target.pen_y + target.descent);
  if (bottom <= 0)
    return;
  // With the pen at 20 and a descent of 5, bottom is 25: outline row 0 gives raise 5 and image row
  // 19, row -7 is held at image row 24, and row 30 at image row 0.
  const int raise = std::clamp(bottom - static_cast<int>(target.pen_y) + y, 0, bottom - 1);
  const int row = bottom - 1 - raise;
  if (row < 0 || row >= target.height)
    return;
  BitmapBufferBase::Pixel* pixels = target.pixels->Row(row);
  for (int i = 0; i < count; ++i) {
    const FT_Span& span = spans[i];
    const int x0 = std::min(static_cast<int>(target.pen_x) + span.x, target.width);
    const int x1 = std::min(x0 + span.len, target.width);
    if (x1 < 0)
      continue;
    const BitmapBufferBase::Pixel pixel = CoveragePixel(target.color, span.coverage);
    // Both ends are held within the bitmap row: a span of 5 pixels starting at -3 fills pixels 0
    // and 1.
    std::fill(pixels + std::max(x0, 0), pixels + x1, pixel);
  }
}

}  // namespace

// Only hands out the mutex; locking is left to the caller. It is recursive, so a thread that holds
// it may lock it again.
std::recursive_mutex& FreeTypeLock() {
  static auto* lock = new std::recursive_mutex;
  return *lock;
}

// Never returns null: a font that failed to set up is handed out too, and then its advances are 0
// and it draws nothing.
FtFont* FtFont::Get(int font_id, int size, int style, uint32_t encoding) {
  std::vector<std::unique_ptr<FtFont>>& fonts = FontCache();
  // Matched on the key asked for, so a font that failed is found again
  // instead of being made anew at every request.
  for (const std::unique_ptr<FtFont>& font : fonts) {
    if (font->font_id_ == font_id && font->requested_size_ == size &&
        font->requested_style_ == style && font->requested_encoding_ == encoding)
      return font.get();
  }
  // The list holds pointers, so fonts already handed out keep their address when it grows.
  fonts.push_back(std::unique_ptr<FtFont>(new FtFont(font_id, size, style, encoding)));
  return fonts.back().get();
}

FtFont::FtFont(int font_id, int size, int style, uint32_t encoding)
    : font_id_(font_id),
      requested_size_(size),
      requested_style_(style),
      requested_encoding_(encoding),
      face_(FacePath(font_id, style), style) {
  // Entry 0 stays null, so a default Slot, whose glyph is 0, does not pass for a loaded glyph.
  glyphs_.emplace_back();
  if (!face_.ok()) {
    error_ = face_.error;
    return;
  }
  const int own = face_.style_flags();
  // Only style bits the face lacks are synthesized: bold italic asked of a bold face adds just the
  // slant.
  if ((style & kBold) && !(own & kBold))
    synthetic_style_ |= kBold;
  if ((style & kItalic) && !(own & kItalic))
    synthetic_style_ |= kItalic;
  if (!face_.size.Set(face_.face(), size)) {
    error_ = face_.size.error;
    return;
  }
  // Set before the character map is tried, so the line metrics work even if that fails; without a
  // size they are 0.
  size_ = face_.size;
  auto charmap = std::make_unique<FtCharMap>(face_.face(), FtCharMap::kUnicode);
  // A face without a Unicode map is refused even when another encoding is wanted.
  if (!charmap->ok()) {
    error_ = charmap->error;
    return;
  }
  if (encoding != charmap->encoding && !charmap->Select(encoding)) {
    error_ = charmap->error;
    return;
  }
  charmap_ = std::move(charmap);
}

FtFont::~FtFont() = default;

float FtFont::GetAscent() const {
  return size_.size ? static_cast<float>(size_.size->metrics.ascender) / 64.0f : 0;
}

// The descender is negative below the baseline, so subtracting it adds: 960 and -320 give 1280 /
// 64 = 20 pixels.
float FtFont::GetLineHeight() const {
  if (!size_.size)
    return 0;
  return static_cast<float>(size_.size->metrics.ascender - size_.size->metrics.descender) / 64.0f;
}

float FtFont::GetDescent() const {
  return size_.size ? -static_cast<float>(size_.size->metrics.descender) / 64.0f : 0;
}

// The index is that of the font's own face even when the shape came from the fallback. It is then
// 0, and GetKerning skips the pair, as it does for character 0.
uint32_t FtFont::OwnIndex(char16_t ch) const {
  if (!charmap_ || ch == 0)
    return 0;
  auto it = charmap_->slots.find(ch);
  if (it != charmap_->slots.end())
    return it->second.face_index;
  return FT_Get_Char_Index(face_.face(), ch);
}

const FtGlyph* FtFont::glyph(char16_t ch) const {
  if (!charmap_)
    return nullptr;
  auto it = charmap_->slots.find(ch);
  return it == charmap_->slots.end() ? nullptr : glyphs_[it->second.glyph].get();
}

bool FtFont::EnsureGlyph(char16_t ch) {
  if (!charmap_)
    return false;
  auto found = charmap_->slots.find(ch);
  if (found != charmap_->slots.end() && glyphs_[found->second.glyph])
    return true;

  const uint32_t own_index = FT_Get_Char_Index(face_.face(), ch);
  FtFont* source = this;
  uint32_t index = own_index;
  // The fallback font does not look for a further fallback; it loads index 0 of its own face.
  if (index == 0 && font_id_ != kFallbackFace) {
    FtFont* fallback = Get(kFallbackFace, requested_size_, style(), requested_encoding_);
    if (!fallback->charmap_) {
      if (error_ == 0)
        error_ = kNoGlyphError;
      return false;
    }
    source = fallback;
    // The fallback's glyph, even when it lacks the character too: its
    // missing-glyph shape is drawn.
    index = FT_Get_Char_Index(fallback->face_.face(), ch);
  }
  // An index has meaning only in the face it came from, so the source font loads it, with its own
  // size and synthetic style. The glyph is stored in this font.
  std::unique_ptr<FtGlyph> glyph = source->LoadGlyph(index);
  // Null means the size was refused or memory ran out. Nothing is cached then, so the next request
  // tries again.
  if (!glyph) {
    if (error_ == 0)
      error_ = kNoGlyphError;
    return false;
  }
  glyphs_.push_back(std::move(glyph));
  charmap_->slots[ch] = FtCharMap::Slot{static_cast<int>(glyphs_.size() - 1), own_index};
  return true;
}

std::unique_ptr<FtGlyph> FtFont::LoadGlyph(uint32_t index) {
  FT_Face face = face_.face();
  // Another font of the face may have set its own size since.
  if (!face_.size.Set(face, requested_size_))
    return nullptr;
  // Embedded bitmaps are passed over because the styles and the span drawing work on outlines.
  const FT_Error load = FT_Load_Glyph(face, index, FT_LOAD_NO_BITMAP);
  face_.error = load;
  if (load != 0) {
    error_ = load;
    // A glyph that does not load is cached empty: advance 0, nothing drawn.
    return std::unique_ptr<FtGlyph>(new (std::nothrow) FtGlyph(nullptr));
  }
  FT_GlyphSlot slot = face->glyph;
  if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
    if (synthetic_style_ & kItalic) {
      // Moves each point right by 0.375 of its height: 16 pixels above the baseline shifts by 6,
      // and the baseline itself stays put.
      FT_Matrix shear{0x10000, kItalicShear, 0, 0x10000};
      FT_Outline_Transform(&slot->outline, &shear);
    }
    if (synthetic_style_ & kBold) {
      // The em in 64ths of a pixel, divided by 24: a 24-pixel em gives 1536 / 24 = 64, one pixel.
      const FT_Pos strength =
          FT_MulFix(face->units_per_EM, face->size->metrics.y_scale) / kEmboldenDivisor;
      FT_BBox before, after;
      FT_Outline_Get_CBox(&slot->outline, &before);
      FT_Outline_Embolden(&slot->outline, strength);
      FT_Outline_Get_CBox(&slot->outline, &after);
      const FT_Pos dx = after.xMax - before.xMax;
      const FT_Pos dy = after.yMax - before.yMax;
      FT_Glyph_Metrics& m = slot->metrics;
      // The advance grows with the outline so that bold letters keep their spacing, but a zero
      // advance stays zero. This has to precede FtGlyph, which reads the advance from the slot.
      if (slot->advance.x)
        slot->advance.x += dx;
      if (slot->advance.y)
        slot->advance.y += dy;
      m.width += dx;
      m.height += dy;
      m.horiBearingY += dy;
      m.horiAdvance += dx;
      m.vertBearingX -= dx / 2;
      m.vertBearingY += dy;
      m.vertAdvance += dy;
    }
  }
  return std::unique_ptr<FtGlyph>(new (std::nothrow) FtGlyph(slot));
}

float FtFont::GetAdvance(char16_t ch, char16_t next) {
  if (!charmap_)
    return 0;
  const uint32_t left = OwnIndex(ch);
  const uint32_t right = OwnIndex(next);
  if (!EnsureGlyph(ch))
    return 0;
  const FtFace::Kerning kerning = face_.GetKerning(left, right);
  // Rounds to whole pixels after adding the kerning: an advance of 7.25 with kerning -0.5 gives
  // floor(7.25) = 7.
  return std::floor(kerning.x + glyph(ch)->advance_x + 0.5f);
}

void FtFont::DrawGlyph(char16_t ch, char16_t next, Bitmap* bitmap, const LmRect& rect,
                       TextPen& pen, const Color& color) {
  if (!EnsureGlyph(ch))
    return;
  const uint32_t left = OwnIndex(ch);
  const uint32_t right = OwnIndex(next);
  const FtFace::Kerning kerning = face_.GetKerning(left, right);
  const FtGlyph& g = *glyph(ch);
  float advance_x = 0, advance_y = 0;
  // A glyph that did not load, or a kerning query that failed, draws
  // nothing; later glyphs draw as usual.
  if (!kerning.failed && g.has_outline() && g.error == 0) {
    const float top = pen.y - GetAscent();
    const float bottom = pen.y + GetDescent();
    auto within = [&](float v) { return v >= rect.y && v <= rect.y + rect.height; };
    // The rectangle only decides whether the glyph is drawn at all; its pixels are clipped to the
    // bitmap, not to the rectangle. A glyph that is not rendered moves the pen by its kerning
    // alone.
    if ((within(top) || within(bottom)) && RenderGlyph(g, bitmap, rect, pen, color)) {
      advance_x = g.advance_x;
      advance_y = g.advance_y;
    }
  }
  pen.x += std::floor(kerning.x + advance_x + 0.5f);
  // FreeType's y grows upward and the image's downward, hence the minus.
  pen.y -= std::floor(kerning.y + advance_y + 0.5f);
}

bool FtFont::RenderGlyph(const FtGlyph& g, Bitmap* bitmap, const LmRect& rect,
                         const TextPen& pen, const Color& color) {
  auto within = [&](float v) { return v >= rect.x && v <= rect.x + rect.width; };
  if (!within(pen.x) && !within(pen.x + g.advance_x))
    return false;
  if (!bitmap || !bitmap->GetBuffer())
    return false;
  SpanTarget target;
  target.pixels = bitmap->GetBuffer().get();
  target.width = static_cast<int>(bitmap->width());
  target.height = static_cast<int>(bitmap->height());
  target.pen_x = pen.x;
  target.pen_y = pen.y;
  target.descent = GetDescent();
  target.color = color;
  FT_Raster_Params params{};
  // In direct mode FreeType fills no bitmap of its own and just reports spans, so the callback has
  // to do the clipping. The spans arrive during the render call, which lets target live on the
  // stack.
  params.flags = FT_RASTER_FLAG_AA | FT_RASTER_FLAG_DIRECT;
  params.gray_spans = WriteGlyphSpans;
  params.user = &target;
  FT_Outline& outline = reinterpret_cast<FT_OutlineGlyph>(g.outline())->outline;
  return FT_Outline_Render(FtLibrary::Instance().handle(), &outline, &params) == 0;
}

// Position and size are rounded separately, with halves going up: 0.5 becomes 1 and -0.5 becomes
// 0. The right edge is thus the sum of two rounded values: x 0.4 with width 0.4 ends at 0, not at
// 1.
LmRect RoundRectToPixels(const LmRect& rect) {
  auto round = [](float v) { return std::floor(v + 0.5f); };
  return LmRect{round(rect.x), round(rect.y), round(rect.width), round(rect.height)};
}

}  // namespace lumetra
