/*
 * Wraps FreeType handles in objects that report failure through an error field. A face is opened
 * from the shared library object, sized through FtSize and given a character map; a glyph loaded
 * into its slot is then copied by FtGlyph. FtSize and FtCharMap only borrow the face, which has to
 * outlive their use of it. FreeType measures in 64ths of a pixel here, hence the divisions by 64.
 */
#include "src/core/render/ft_face.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BBOX_H
#include FT_GLYPH_H
#include FT_OUTLINE_H

namespace lumetra {

// FtLibrary.

FtLibrary& FtLibrary::Instance() {
  // Never destroyed: fonts handed out stay valid until the process ends.
  static FtLibrary* library = new FtLibrary;
  return *library;
}

FtLibrary::FtLibrary() {
  error_ = FT_Init_FreeType(&library_);
  if (error_ != 0)
    library_ = nullptr;
}

FtLibrary::~FtLibrary() {
  if (library_)
    FT_Done_FreeType(library_);
}

// FtSize.

bool FtSize::Set(FT_Face target, int pixels) {
  face = target;
  if (!face) {
    error = FT_Err_Invalid_Face_Handle;
    return false;
  }
  // A size object belongs to one face, so after a change of face this test fails and the size is
  // set anew.
  if (size && size == face->size && char_size == pixels && horizontal_resolution == 72 &&
      vertical_resolution == 72)
    return true;
  // At 72 dpi a point is a pixel, so 16 pixels are passed as 1024; the width of 0 means the same
  // as the height.
  error = FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(pixels) * 64, 72, 72);
  if (error != 0) {
    size = nullptr;
    return false;
  }
  size = face->size;
  char_size = pixels;
  horizontal_resolution = vertical_resolution = 72;
  return true;
}

// FtFace.

FtFace::FtFace(const std::string& path, int wanted_style) {
  FT_Library library = FtLibrary::Instance().handle();
  if (!library) {
    error = FtLibrary::Instance().error();
    return;
  }
  error = FT_New_Face(library, path.c_str(), 0, &face_);
  if (error != 0) {
    face_ = nullptr;
    return;
  }
  if (style_flags() != wanted_style && face_->num_faces > 1) {
    for (FT_Long i = 1; i < face_->num_faces; ++i) {
      FT_Face other = nullptr;
      error = FT_New_Face(library, path.c_str(), i, &other);
      if (error != 0)
        continue;
      if (static_cast<int>(other->style_flags & 3) == wanted_style) {
        // Face 0 is closed only once a match is open, so it stays in use when no other face fits.
        FT_Done_Face(face_);
        face_ = other;
        break;
      }
      FT_Done_Face(other);
    }
  }
  glyph_count = static_cast<int>(face_->num_glyphs);
  has_kerning = FT_HAS_KERNING(face_);
}

FtFace::~FtFace() {
  if (face_)
    FT_Done_Face(face_);
}

int FtFace::style_flags() const {
  return face_ ? static_cast<int>(face_->style_flags & 3) : 0;
}

FtFace::Kerning FtFace::GetKerning(uint32_t left, uint32_t right) {
  Kerning kerning;
  // Index 0 is the missing glyph, which has no kerning pairs.
  if (!face_ || !has_kerning || left == 0 || right == 0)
    return kerning;
  FT_Vector delta{0, 0};
  error = FT_Get_Kerning(face_, left, right, FT_KERNING_UNFITTED, &delta);
  if (error != 0) {
    kerning.failed = true;
    return kerning;
  }
  kerning.x = static_cast<float>(delta.x) / 64.0f;
  kerning.y = static_cast<float>(delta.y) / 64.0f;
  return kerning;
}

// FtCharMap.

FtCharMap::FtCharMap(FT_Face target, uint32_t wanted) : face(target) {
  Select(wanted);
}

bool FtCharMap::Select(uint32_t wanted) {
  slots.clear();
  if (!face) {
    encoding = 0;
    error = FT_Err_Invalid_Face_Handle;
    return false;
  }
  error = FT_Select_Charmap(face, static_cast<FT_Encoding>(wanted));
  // Encoding 0 marks the failed state that ok() tests.
  encoding = error == 0 ? wanted : 0;
  return error == 0;
}

// FtGlyph.

FtGlyph::FtGlyph(FT_GlyphSlot slot) {
  if (!slot)
    return;
  advance_x = static_cast<float>(slot->advance.x) / 64.0f;
  advance_y = static_cast<float>(slot->advance.y) / 64.0f;
  if (slot->format != FT_GLYPH_FORMAT_OUTLINE)
    return;
  // This copies the outline, so the next glyph loaded into the slot does not change it. The cast
  // below relies on the format check above.
  error = FT_Get_Glyph(slot, &outline_);
  if (error != 0) {
    outline_ = nullptr;
    return;
  }
  FT_Outline& outline = reinterpret_cast<FT_OutlineGlyph>(outline_)->outline;
  FT_BBox box;
  error = FT_Outline_Get_BBox(&outline, &box);
  // An xMin of -32 moves the outline half a pixel to the right; the box is then measured again,
  // while the advance stays as it was.
  if (error == 0 && box.xMin < 0) {
    // Nothing of the glyph may lie left of the pen: the span writer clips
    // there.
    FT_Outline_Translate(&outline, -box.xMin, 0);
    error = FT_Outline_Get_BBox(&outline, &box);
  }
  if (error == 0) {
    x_min = static_cast<float>(box.xMin) / 64.0f;
    y_min = static_cast<float>(box.yMin) / 64.0f;
    x_max = static_cast<float>(box.xMax) / 64.0f;
    y_max = static_cast<float>(box.yMax) / 64.0f;
  }
}

FtGlyph::~FtGlyph() {
  if (outline_)
    FT_Done_Glyph(outline_);
}

}  // namespace lumetra
