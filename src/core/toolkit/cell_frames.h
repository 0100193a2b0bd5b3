#pragma once

// The frames drawn around item thumbnails (wall cells, the thumbstrip,
// drag images, attachment grids): a glow for the selected item and a soft
// shadow for the others, nine-part images of the atlas shared by the whole
// process.
//
// Threading: the application thread only.

#include "src/core/app/lm_rect.h"
#include "src/core/render/nine_part_image.h"

namespace lumetra {

class Window;

// "cell.glow", insets 15 on every side.
const NinePartImage& GetCellGlowImage();
// "cell.shadow", insets 12, 11, 12, 13.
const NinePartImage& GetCellShadowImage();
// "mail.thread.preview.border", insets 8, 9, 8, 9: the frame of an
// attachment's placeholder and picture.
const NinePartImage& GetPreviewBorderImage();
// "focus.border", insets 10: the light around a field that has the focus
// or is a drop target.
const NinePartImage& GetFocusBorderImage();
// The focus border 5 pixels outside |rect| on every side.
void DrawFocusBorderAround(Window* window, const LmRect& rect);
// |image| around the rectangle (x, y, w, h): 5 pixels out to the left, 4
// upward, 10 wider and higher, so the shadow falls to the lower right.
void DrawCellFrame(const NinePartImage& image, Window* window, float x, float y, float w, float h);

}  // namespace lumetra
