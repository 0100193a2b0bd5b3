/*
 * Measures text with fixed proportions of the font size instead of real font data, and draws
 * nothing. Fonts are made on demand, one per style, and stay in a process-wide registry. A
 * successful Get returns with the registry's lock held in shared mode, and Release gives it back,
 * so the two must be paired on the same thread. A thread must release its font before it gets
 * another, since making a font needs the lock exclusively.
 */
#include "src/core/layout/atlas_font_stand_in.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string_view>

#include "src/core/app/utf.h"
#include "src/core/layout/default_font_family.h"

namespace lumetra {

// The closing null ends the loop in KnownFamily, so new names go before it.
const char* const kStandInFontFamilies[] = {"DejaVu Sans", "DejaVu Sans Mono", "DejaVu Serif",
                                            nullptr};

namespace {

constexpr float kAdvance = 0.5f;
constexpr float kBoldAdvance = 0.6f;
constexpr float kAscent = 0.9f;
constexpr float kDescent = 0.3f;
// FreeType takes the character height in 26.6 points at 96 dpi; a size that
// comes to less than one unit there makes no font.
constexpr float kCharSizeUnitsPerSize = 166.4f;

constexpr uint32_t kZeroWidthSpace = 0x200B;
constexpr uint32_t kNoBreakSpace = 0x00A0;

// Tab and line feed fall in this range, so Advance gives them no width.
bool IsControl(uint32_t cp) { return cp <= 31 || (cp >= 127 && cp <= 159); }

bool KnownFamily(const std::string& family) {
  if (family.empty() || family == orvella_layout::DefaultFontFamily)
    return true;
  for (const char* const* f = kStandInFontFamilies; *f; ++f) {
    if (family == *f)
      return true;
  }
  return false;
}

bool UsableSize(float size) {
  // A size of 0.006 comes to 0.998 units and is refused; 0.0061 comes to 1.015 and passes. The
  // finite test is needed because infinity would pass the comparison.
  return std::isfinite(size) && std::trunc(size * kCharSizeUnitsPerSize) >= 1;
}

bool SameFont(const orvella_layout::TextStyle& a, const orvella_layout::TextStyle& b) {
  return a.family == b.family && a.bold == b.bold && a.italic == b.italic && a.size == b.size;
}

}  // namespace

struct AtlasFontRegistry {
  std::shared_mutex lock;
  // Held by pointer, so a font keeps its address when the vector grows.
  std::vector<std::unique_ptr<AtlasFont>> fonts;

  static AtlasFontRegistry& Instance() {
    // Never destroyed: fonts outlive every thread that may still measure.
    static AtlasFontRegistry* registry = new AtlasFontRegistry;
    return *registry;
  }

  // The caller must hold the lock, shared or exclusive.
  AtlasFont* FindLocked(const orvella_layout::TextStyle& style) {
    for (const auto& font : fonts) {
      if (SameFont(font->style_, style))
        return font.get();
    }
    return nullptr;
  }
};

AtlasFont::AtlasFont(const orvella_layout::TextStyle& style)
    : style_(style), ascent_(kAscent * style.size), descent_(kDescent * style.size) {}

AtlasFont* AtlasFont::Get(const orvella_layout::TextStyle& style) {
  AtlasFontRegistry& registry = AtlasFontRegistry::Instance();
  registry.lock.lock_shared();
  if (AtlasFont* font = registry.FindLocked(style)) {
    font->use_count_.fetch_add(1);
    return font;
  }
  registry.lock.unlock_shared();
  AtlasFont* made = nullptr;
  {
    std::unique_lock<std::shared_mutex> exclusive(registry.lock);
    // A shared lock cannot be upgraded, so it was dropped first; another thread may have made this
    // font in between, hence the second search.
    made = registry.FindLocked(style);
    if (made) {
      made->use_count_.fetch_add(1);
    } else if (KnownFamily(style.family) && UsableSize(style.size)) {
      registry.fonts.push_back(std::unique_ptr<AtlasFont>(new AtlasFont(style)));
      made = registry.fonts.back().get();
    }
  }
  // No lock is held when null is returned, which fits Release ignoring null.
  if (!made)
    return nullptr;
  // Fonts are never removed, so |made| stays valid between the two locks.
  registry.lock.lock_shared();
  return made;
}

void AtlasFont::Release(AtlasFont* font) {
  if (!font)
    return;
  font->use_count_.fetch_sub(1);
  AtlasFontRegistry::Instance().lock.unlock_shared();
}

float AtlasFont::Advance(uint32_t code_point) const {
  if (IsControl(code_point))
    code_point = kZeroWidthSpace;
  if (code_point == kNoBreakSpace)
    code_point = ' ';
  if (code_point == kZeroWidthSpace)
    return 0;
  // At size 10 a character is 5 wide, or 6 in bold; italic changes nothing.
  return (style_.bold ? kBoldAdvance : kAdvance) * style_.size;
}

AtlasFont::TextExtent AtlasFont::LayoutText(const std::string& text, size_t start, size_t end,
                                            float pen_x, float, const Color&, bool, bool,
                                            GlyphBatchSet* batch) const {
  assert(!batch && "the stand-in fonts cannot draw");
  (void)batch;
  TextExtent extent;
  extent.pen_x = pen_x;
  extent.line_height = line_height();
  extent.descent = descent_;
  end = std::min(end, text.size());
  const std::string_view bytes(text);
  for (size_t i = start; i < end;) {
    uint32_t cp = 0;
    const size_t length = DecodeUtf8Sequence(bytes.substr(0, end), i, cp);
    // A zero length would never move i forward, so measuring stops here and keeps the width
    // reached so far.
    if (length == 0)
      break;
    // At size 10 in regular weight, "ab" from pen position 3 ends at 13.
    extent.pen_x += Advance(cp);
    i += length;
  }
  return extent;
}

}  // namespace lumetra
