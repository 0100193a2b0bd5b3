#pragma once

// The image loader's thumbnail size rule, which the window reads before the
// image loader is in the tree. Application thread only.

namespace lumetra {
namespace app_core_seam {

// The edge of a thumbnail in pixels: "com.orvella.gfx.maxthumbnailsize"
// when it is a whole number above 1, else 256.
void GetMaxThumbnailSize(float* width, float* height);

}  // namespace app_core_seam
}  // namespace lumetra
