#pragma once

// The FreeType objects the interface fonts (FtFont) are made of: the
// library, a face opened from a file with its size and character map, and
// one loaded glyph outline. Each owns its FreeType handle; the FreeType types
// stay behind these classes and ft_font.cc.
//
// Threading: the application thread, as the fonts that use them.

#include <cstdint>
#include <string>
#include <unordered_map>

typedef struct FT_LibraryRec_* FT_Library;
typedef struct FT_FaceRec_* FT_Face;
typedef struct FT_SizeRec_* FT_Size;
typedef struct FT_GlyphRec_* FT_Glyph;
typedef struct FT_GlyphSlotRec_* FT_GlyphSlot;

namespace lumetra {

// The interface fonts' FreeType library, separate from the glyph-atlas
// fonts' one. Made by the first face opened; it and every cached font stay
// until the process ends, so no thread can find them torn down.
class FtLibrary {
 public:
  static FtLibrary& Instance();
  FtLibrary(const FtLibrary&) = delete;
  FtLibrary& operator=(const FtLibrary&) = delete;
  virtual ~FtLibrary();

  FT_Library handle() const { return library_; }
  // FT_Init_FreeType's error; 0 on success.
  int error() const { return error_; }

 private:
  FtLibrary();

  FT_Library library_ = nullptr;
  int error_ = 0;
};

// A face's active size, set in whole pixels at 72 dpi.
class FtSize {
 public:
  virtual ~FtSize() = default;

  // FT_Set_Char_Size at |pixels|, skipped when that size is set already;
  // false (with the error kept) when FreeType refuses it.
  bool Set(FT_Face face, int pixels);

  FT_Face face = nullptr;
  FT_Size size = nullptr;
  int char_size = 0;
  int horizontal_resolution = 72;
  int vertical_resolution = 72;
  int error = 0;
};

class FtFace {
 public:
  // Opens face 0 of |path|; when its style flags (1 italic, 2 bold) differ
  // from |wanted_style| and the file is a collection, the first other face
  // whose flags are exactly those replaces it.
  FtFace(const std::string& path, int wanted_style);
  FtFace(const FtFace&) = delete;
  FtFace& operator=(const FtFace&) = delete;
  virtual ~FtFace();

  bool ok() const { return face_ != nullptr; }
  FT_Face face() const { return face_; }
  // The face's own style flags: 1 italic, 2 bold.
  int style_flags() const;

  struct Kerning {
    float x = 0;
    float y = 0;
    bool failed = false;
  };
  // (0, 0) unless the face has kerning and both indexes are glyphs; else
  // FreeType's unfitted kerning in pixels. A failure is kept in |error|.
  Kerning GetKerning(uint32_t left, uint32_t right);

  FtSize size;
  int glyph_count = 0;
  bool has_kerning = false;
  int error = 0;

 private:
  FT_Face face_ = nullptr;
};

// A face's character map and the glyph slots of the characters asked for.
class FtCharMap {
 public:
  static constexpr uint32_t kUnicode = 0x756E6963;  // "unic"

  struct Slot {
    int glyph = 0;            // the index in the font's glyph table
    uint32_t face_index = 0;  // the character's glyph in the font's own face
  };

  // Selects |encoding| in |face|; on failure the encoding becomes 0 and the
  // error is kept.
  FtCharMap(FT_Face face, uint32_t encoding);
  virtual ~FtCharMap() = default;

  bool ok() const { return encoding != 0; }
  // Selects another encoding; the slots go with the old one.
  bool Select(uint32_t wanted);

  uint32_t encoding = 0;
  FT_Face face = nullptr;
  std::unordered_map<char16_t, Slot> slots;
  int error = 0;
};

// One character's glyph: its advance and a copy of its outline, placed so
// that nothing lies left of the pen.
class FtGlyph {
 public:
  // From a loaded slot, or an empty glyph (advance 0, no outline) for none.
  explicit FtGlyph(FT_GlyphSlot slot);
  FtGlyph(const FtGlyph&) = delete;
  FtGlyph& operator=(const FtGlyph&) = delete;
  virtual ~FtGlyph();

  bool has_outline() const { return outline_ != nullptr; }
  FT_Glyph outline() const { return outline_; }

  float advance_x = 0;
  float advance_y = 0;
  // The outline's box in pixels (x right, y up from the baseline).
  float x_min = 0;
  float y_min = 0;
  float x_max = 0;
  float y_max = 0;
  int error = 0;

 private:
  FT_Glyph outline_ = nullptr;
};

}  // namespace lumetra
