#include "src/core/render/atlas_font.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string_view>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_OUTLINE_H
#include FT_SIZES_H

#include "src/core/app/utf.h"
#include "src/core/render/glyph_batch_set.h"
#include "src/core/render/render_startup.h"
#include "src/core/render/system_fonts.h"

namespace lumetra {

namespace {

// A font of size s is set at a character height of s x 2.6 points at 96 dpi,
// in 26.6 units.
constexpr float kCharHeightPerSize = 166.4f;
constexpr FT_UInt kDpi = 96;
// FreeType's 26.6 metrics at that size, to layout units.
constexpr float kLayoutUnitsPerMetric = 1.0f / 256.0f;
// Em fractions of the face box to layout units, per pixel per em.
constexpr float kLayoutUnitsPerPixel = 0.25f;
// Outlines are halved before rasterising (an atlas pixel is half a layout
// unit), and halved again for each further mip level; 16.16 fixed point.
constexpr FT_Fixed kHalf = 0x8000;
// The control box of a halved outline (26.6) to layout units.
constexpr float kLayoutUnitsPerHalfBox = 1.0f / 128.0f;

constexpr uint32_t kZeroWidthSpace = 0x200B;
constexpr uint32_t kNoBreakSpace = 0x00A0;
// A tall accented capital, whose top is the ascent.
constexpr uint32_t kTallCapital = 0x1EAA;

constexpr int kStyleItalic = 1;
constexpr int kStyleBold = 2;

bool IsControl(uint32_t cp) {
  return cp <= 31 || (cp >= 127 && cp <= 159);
}

int StyleFlags(bool bold, bool italic) {
  return (bold ? kStyleBold : 0) | (italic ? kStyleItalic : 0);
}

// A size that FreeType can set: at least one 26.6 unit, and finite.
bool UsableSize(float size) {
  return std::isfinite(size) && size > 0 && size < 100000 &&
         std::trunc(size * kCharHeightPerSize) >= 1;
}

}  // namespace

// One loaded face, shared by every size of its family and style.
struct AtlasFace {
  int use_count = 1;
  std::string family;
  bool bold = false;
  bool italic = false;
  FT_Face face = nullptr;
  // The bytes the face was opened from; FreeType reads them for its life.
  std::vector<uint8_t> bytes;
};

struct AtlasRegistry {
  // Taken shared once per thread (see ThreadHolds), exclusively to change
  // anything.
  std::shared_mutex lock;
  std::vector<std::unique_ptr<AtlasFont>> fonts;
  std::vector<std::unique_ptr<AtlasFace>> faces;
  std::vector<std::string> failed_families;

  static AtlasRegistry& Instance() {
    // Never destroyed: fonts outlive every thread that may still measure.
    static auto* registry = new AtlasRegistry;
    return *registry;
  }

  static std::string FamilyOf(const orvella_layout::TextStyle& style) {
    return style.family.empty() ? GetLayoutDefaultFontFamily() : style.family;
  }

  // Any hold.
  AtlasFont* Find(const std::string& family, const orvella_layout::TextStyle& style) {
    for (const std::unique_ptr<AtlasFont>& font : fonts) {
      if (font->family_ == family && font->style_.bold == style.bold &&
          font->style_.italic == style.italic && font->style_.size == style.size)
        return font.get();
    }
    return nullptr;
  }

  // The face of the family and style, loaded on first use. Exclusive hold.
  AtlasFace* FaceFor(const std::string& family, const orvella_layout::TextStyle& style) {
    for (const std::unique_ptr<AtlasFace>& face : faces) {
      if (face->family == family && face->bold == style.bold && face->italic == style.italic) {
        ++face->use_count;
        return face.get();
      }
    }
    if (!EnsureFontLibrary())
      return nullptr;
    orvella_layout::TextStyle wanted = style;
    wanted.family = family;
    SystemFontBytes font = GetSystemFontBytes(wanted);
    if (font.bytes.empty())
      return nullptr;
    auto face = std::make_unique<AtlasFace>();
    face->family = family;
    face->bold = style.bold;
    face->italic = style.italic;
    face->bytes = std::move(font.bytes);
    FT_Library library = FontLibraryHandle();
    auto open = [&](FT_Long index) -> FT_Face {
      FT_Face opened = nullptr;
      if (FT_New_Memory_Face(library, face->bytes.data(), static_cast<FT_Long>(face->bytes.size()),
                             index, &opened) != 0)
        return nullptr;
      return opened;
    };
    face->face = open(font.face_index);
    if (!face->face)
      return nullptr;
    const int wanted_flags = StyleFlags(style.bold, style.italic);
    if (static_cast<int>(face->face->style_flags & 3) != wanted_flags &&
        face->face->num_faces > 1) {
      // Another face of the collection, of the same family, in the style.
      const std::string_view name = face->face->family_name ? face->face->family_name : "";
      for (FT_Long i = 0; i < face->face->num_faces; ++i) {
        if (i == font.face_index)
          continue;
        FT_Face other = open(i);
        if (!other)
          continue;
        if (static_cast<int>(other->style_flags & 3) == wanted_flags && other->family_name &&
            name == other->family_name) {
          FT_Done_Face(face->face);
          face->face = other;
          break;
        }
        FT_Done_Face(other);
      }
    }
    // Every font makes a size object of its own.
    if (face->face->size)
      FT_Done_Size(face->face->size);
    faces.push_back(std::move(face));
    return faces.back().get();
  }

  // Find or make the font. Exclusive hold; never takes the lock.
  AtlasFont* FindOrCreate(const orvella_layout::TextStyle& style) {
    const std::string family = FamilyOf(style);
    if (AtlasFont* font = Find(family, style))
      return font;
    if (std::find(failed_families.begin(), failed_families.end(), family) !=
        failed_families.end())
      return nullptr;
    // A size that no font can have says nothing of the family.
    if (!UsableSize(style.size))
      return nullptr;
    AtlasFace* face = FaceFor(family, style);
    if (!face) {
      failed_families.push_back(family);
      return nullptr;
    }
    std::unique_ptr<AtlasFont> font(new AtlasFont(style, family, face));
    if (!font->Init())
      return nullptr;
    fonts.push_back(std::move(font));
    return fonts.back().get();
  }
};

namespace {

// How many fonts and read holds this thread has: the registry's lock is held
// shared once while this is above zero. A second lock_shared by one thread
// could wait behind a writer that waits for the first.
thread_local int t_shared_holds = 0;

void TakeSharedHold() {
  if (t_shared_holds++ == 0)
    AtlasRegistry::Instance().lock.lock_shared();
}

void GiveSharedHold() {
  if (--t_shared_holds == 0)
    AtlasRegistry::Instance().lock.unlock_shared();
}

// Runs |work| with the lock exclusive: the thread's shared hold, if any, is
// given back first and taken again afterwards. Nothing is ever removed from
// the registry, so what the thread held stays valid in between.
template <typename Work>
auto WithExclusiveHold(Work work) {
  std::shared_mutex& lock = AtlasRegistry::Instance().lock;
  const bool shared = t_shared_holds > 0;
  if (shared)
    lock.unlock_shared();
  struct Regain {
    std::shared_mutex& lock;
    bool shared;
    ~Regain() {
      if (shared)
        lock.lock_shared();
    }
  } regain{lock, shared};
  std::unique_lock<std::shared_mutex> exclusive(lock);
  return work();
}

}  // namespace

// Registry entry points.

AtlasFont* AtlasFont::Get(const orvella_layout::TextStyle& style) {
  AtlasRegistry& registry = AtlasRegistry::Instance();
  TakeSharedHold();
  if (AtlasFont* font = registry.Find(AtlasRegistry::FamilyOf(style), style)) {
    font->use_count_.fetch_add(1);
    return font;
  }
  AtlasFont* font = WithExclusiveHold([&] {
    const size_t before = registry.fonts.size();
    AtlasFont* found = registry.FindOrCreate(style);
    // A new font starts at one use: this one.
    if (found && registry.fonts.size() == before)
      found->use_count_.fetch_add(1);
    return found;
  });
  if (!font)
    GiveSharedHold();
  return font;
}

void AtlasFont::Release(AtlasFont* font) {
  if (!font)
    return;
  font->use_count_.fetch_sub(1);
  GiveSharedHold();
}

AtlasFont::ReadHold::ReadHold() {
  TakeSharedHold();
}

AtlasFont::ReadHold::~ReadHold() {
  GiveSharedHold();
}

// Construction.

AtlasFont::AtlasFont(const orvella_layout::TextStyle& style, std::string family, AtlasFace* face)
    : style_(style), family_(std::move(family)), face_(face) {}

AtlasFont::~AtlasFont() {
  if (size_)
    FT_Done_Size(size_);
}

bool AtlasFont::Init() {
  FT_Face face = face_->face;
  if (FT_New_Size(face, &size_) != 0) {
    size_ = nullptr;
    return false;
  }
  const FT_F26Dot6 height = static_cast<FT_F26Dot6>(std::trunc(style_.size * kCharHeightPerSize));
  if (FT_Activate_Size(size_) != 0 || FT_Set_Char_Size(face, 0, height, kDpi, kDpi) != 0) {
    FT_Done_Size(size_);
    size_ = nullptr;
    return false;
  }
  const FT_Size_Metrics& m = size_->metrics;
  ascender_ = static_cast<float>(m.ascender) * kLayoutUnitsPerMetric;
  descender_ = -static_cast<float>(m.descender) * kLayoutUnitsPerMetric;
  const float units_per_em = face->units_per_EM ? static_cast<float>(face->units_per_EM) : 1;
  auto em_x = [&](FT_Pos v) {
    return static_cast<float>(v) / units_per_em * m.x_ppem * kLayoutUnitsPerPixel;
  };
  auto em_y = [&](FT_Pos v) {
    return static_cast<float>(v) / units_per_em * m.y_ppem * kLayoutUnitsPerPixel;
  };
  max_glyph_width_ = em_x(face->bbox.xMax - face->bbox.xMin);
  max_glyph_height_ = em_y(face->bbox.yMax - face->bbox.yMin);
  has_kerning_ = FT_HAS_KERNING(face);
  const std::optional<AtlasPage::Grid> grid = AtlasPage::GridFor(max_glyph_width_, max_glyph_height_);
  if (!grid)
    return false;
  grid_ = *grid;

  // The metrics from a few glyphs of this face alone.
  const AtlasGlyph* x = GetGlyphLocked('x', false);
  const AtlasGlyph* y = GetGlyphLocked('y', false);
  const AtlasGlyph* tall = GetGlyphLocked(kTallCapital, false);
  x_height_ = x ? x->y_max : 0;
  y_top_ = y ? y->y_max : 0;
  descent_ = y ? -y->y_min : -em_y(face->bbox.yMin);
  ascent_ = tall ? tall->y_max : em_y(face->bbox.yMax);
  return true;
}

// Glyphs.

const AtlasGlyph* AtlasFont::FindGlyph(uint32_t code_point) const {
  auto it = glyphs_.find(code_point);
  return it == glyphs_.end() ? nullptr : it->second;
}

const AtlasGlyph* AtlasFont::GetGlyph(uint32_t code_point, bool fallback) const {
  if (const AtlasGlyph* glyph = FindGlyph(code_point))
    return glyph;
  return WithExclusiveHold([&] { return GetGlyphLocked(code_point, fallback); });
}

const AtlasGlyph* AtlasFont::GetGlyphLocked(uint32_t code_point, bool fallback) const {
  if (const AtlasGlyph* glyph = FindGlyph(code_point))
    return glyph;
  if (const AtlasGlyph* glyph = CreateGlyph(code_point))
    return glyph;
  return fallback ? GetFallbackGlyph(code_point) : nullptr;
}

AtlasGlyph* AtlasFont::CreateGlyph(uint32_t code_point) const {
  AtlasGlyph* cell = nullptr;
  for (const std::unique_ptr<AtlasPage>& page : pages_) {
    cell = page->FirstFreeCell();
    if (cell)
      break;
  }
  if (!cell) {
    // Only a glyph that the face has may open a page, so a code point that
    // no family has never leaves empty pages behind.
    if (FT_Get_Char_Index(face_->face, code_point) == 0)
      return nullptr;
    pages_.push_back(std::make_unique<AtlasPage>(this, grid_));
    cell = pages_.back()->FirstFreeCell();
    if (!cell)
      return nullptr;
  }
  if (!Rasterise(code_point, cell))
    return nullptr;
  cell->page->MarkUsed(cell);
  glyphs_[code_point] = cell;
  return cell;
}

namespace {

// Spans of one outline into one level's cell: outline row 0 is the cell's
// bottom row; pixels are premultiplied white at the coverage and overwrite.
struct CellTarget {
  BitmapBufferBase* pixels = nullptr;
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

void WriteCellSpans(int y, int count, const FT_Span* spans, void* user) {
  const CellTarget& cell = *static_cast<const CellTarget*>(user);
  const int row = cell.height - y - 1;
  if (row < 0 || row >= cell.height || cell.y + row >= cell.pixels->height())
    return;
  BitmapBufferBase::Pixel* pixels = cell.pixels->Row(cell.y + row);
  const int right = std::min(cell.width, cell.pixels->width() - cell.x);
  for (int i = 0; i < count; ++i) {
    const int x0 = std::max(0, static_cast<int>(spans[i].x));
    const int x1 = std::min(right, static_cast<int>(spans[i].x) + spans[i].len);
    const uint32_t c = spans[i].coverage;
    const BitmapBufferBase::Pixel pixel = (c << 24) | (c << 16) | (c << 8) | c;
    for (int x = x0; x < x1; ++x)
      pixels[cell.x + x] = pixel;
  }
}

bool RenderIntoCell(FT_Library library, FT_Outline* outline, BitmapBufferBase* pixels,
                    const LmRect& area, int level) {
  const float scale = 1.0f / static_cast<float>(1 << level);
  CellTarget target;
  target.pixels = pixels;
  target.x = static_cast<int>(area.x * scale);
  target.y = static_cast<int>(area.y * scale);
  target.width = static_cast<int>(area.width * scale);
  target.height = static_cast<int>(area.height * scale);
  if (target.width <= 0 || target.height <= 0)
    return true;
  FT_Raster_Params params{};
  params.flags = FT_RASTER_FLAG_AA | FT_RASTER_FLAG_DIRECT;
  params.gray_spans = WriteCellSpans;
  params.user = &target;
  return FT_Outline_Render(library, outline, &params) == 0;
}

}  // namespace

bool AtlasFont::Rasterise(uint32_t code_point, AtlasGlyph* cell) const {
  FT_Face face = face_->face;
  if (face->size != size_ && FT_Activate_Size(size_) != 0)
    return false;
  const FT_UInt index = FT_Get_Char_Index(face, code_point);
  if (index == 0 || FT_Load_Glyph(face, index, FT_LOAD_NO_BITMAP) != 0)
    return false;
  if (face->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
    return false;
  FT_Glyph glyph = nullptr;
  if (FT_Get_Glyph(face->glyph, &glyph) != 0)
    return false;
  FT_Outline* outline = &reinterpret_cast<FT_OutlineGlyph>(glyph)->outline;
  const FT_Matrix half{kHalf, 0, 0, kHalf};
  FT_Outline_Transform(outline, &half);
  FT_BBox box;
  FT_Outline_Get_CBox(outline, &box);
  cell->index = index;
  cell->advance = static_cast<float>(face->glyph->advance.x) * kLayoutUnitsPerMetric;
  cell->x_min = static_cast<float>(box.xMin) * kLayoutUnitsPerHalfBox;
  cell->y_min = static_cast<float>(box.yMin) * kLayoutUnitsPerHalfBox;
  cell->x_max = static_cast<float>(box.xMax) * kLayoutUnitsPerHalfBox;
  cell->y_max = static_cast<float>(box.yMax) * kLayoutUnitsPerHalfBox;
  // The glyph sits at the bottom-left of its cell.
  const LmRect& a = cell->area;
  const float gw = 2 * (cell->x_max - cell->x_min);
  const float gh = 2 * (cell->y_max - cell->y_min);
  const float ll[2] = {a.x, a.y + a.height};
  const float lr[2] = {a.x + gw, a.y + a.height};
  const float ur[2] = {a.x + gw, a.y + a.height - gh};
  const float ul[2] = {a.x, a.y + a.height - gh};
  const float corners[8] = {ll[0], ll[1], lr[0], lr[1], ur[0], ur[1], ul[0], ul[1]};
  std::copy(corners, corners + 8, cell->corners);

  FT_Outline_Translate(outline, -box.xMin, -box.yMin);
  FT_Library library = FontLibraryHandle();
  Bitmap* bitmap = cell->page->bitmap();
  bool ok = RenderIntoCell(library, outline, bitmap->GetLevelBuffer(0).get(), a, 0);
  // Every level is rasterised from the outline, not filtered from level 0.
  for (int level = 1; ok && level <= bitmap->extra_level_count(); ++level) {
    FT_Outline_Transform(outline, &half);
    if (BitmapBufferBase* pixels = bitmap->GetLevelBuffer(level).get())
      ok = RenderIntoCell(library, outline, pixels, a, level);
  }
  FT_Done_Glyph(glyph);
  return ok;
}

const AtlasGlyph* AtlasFont::GetFallbackGlyph(uint32_t code_point) const {
  AtlasRegistry& registry = AtlasRegistry::Instance();
  for (const std::string& family : GetFallbackFontFamilies()) {
    if (family == family_)
      continue;
    orvella_layout::TextStyle other = style_;
    other.family_set = true;
    other.family = family;
    // Inside this exclusive hold: finding the fallback font must not take
    // the registry's lock a second time.
    AtlasFont* font = registry.FindOrCreate(other);
    if (!font)
      continue;
    if (const AtlasGlyph* glyph = font->GetGlyphLocked(code_point, false)) {
      glyphs_[code_point] = glyph;
      return glyph;
    }
  }
  return nullptr;
}

// Kerning.

float AtlasFont::GetKerning(uint32_t left_index, uint32_t right_index) const {
  auto it = kerning_.find({left_index, right_index});
  if (it != kerning_.end())
    return it->second;
  return WithExclusiveHold([&] { return GetKerningLocked(left_index, right_index); });
}

float AtlasFont::GetKerningLocked(uint32_t left_index, uint32_t right_index) const {
  auto it = kerning_.find({left_index, right_index});
  if (it != kerning_.end())
    return it->second;
  float kerning = 0;
  FT_Face face = face_->face;
  if (face->size == size_ || FT_Activate_Size(size_) == 0) {
    FT_Vector delta{0, 0};
    if (FT_Get_Kerning(face, left_index, right_index, FT_KERNING_DEFAULT, &delta) == 0)
      kerning = static_cast<float>(delta.x) * kLayoutUnitsPerMetric;
  }
  kerning_[{left_index, right_index}] = kerning;
  return kerning;
}

// Layout.

AtlasFont::TextExtent AtlasFont::LayoutText(const std::string& text, size_t start, size_t end,
                                            float pen_x, float pen_y, const Color& color,
                                            bool underline, bool line_through,
                                            GlyphBatchSet* batch) const {
  TextExtent extent;
  extent.line_height = line_height();
  extent.descent = descent_;
  float x = pen_x;
  const std::string_view bytes = std::string_view(text).substr(0, std::min(end, text.size()));
  const AtlasGlyph* previous = nullptr;
  for (size_t i = start; i < bytes.size();) {
    uint32_t cp = 0;
    const size_t length = DecodeUtf8Sequence(bytes, i, cp);
    if (length == 0)
      break;
    i += length;
    if (IsControl(cp))
      cp = kZeroWidthSpace;
    else if (cp == kNoBreakSpace)
      cp = ' ';
    const AtlasGlyph* glyph = GetGlyph(cp, true);
    if (!glyph)
      continue;
    // Kerning pairs are glyphs of this face; a glyph from a fallback family
    // has an index of another face.
    if (has_kerning_ && previous && previous->page->font() == this &&
        glyph->page->font() == this)
      x += GetKerning(previous->index, glyph->index);
    if (batch)
      batch->AddGlyph(glyph, x + glyph->x_min, pen_y + ascent_ - glyph->y_max, color);
    x += glyph->advance;
    previous = glyph;
  }
  if (batch) {
    if (underline)
      batch->AddLineRect(LmRect{pen_x, pen_y + ascent_ + 0.5f * descent_, x - pen_x, 1}, color);
    if (line_through)
      batch->AddLineRect(LmRect{pen_x, pen_y + ascent_ - 0.5f * x_height_, x - pen_x,
                                0.143f * (ascent_ - descent_)},
                         color);
  }
  extent.pen_x = x;
  return extent;
}

}  // namespace lumetra
