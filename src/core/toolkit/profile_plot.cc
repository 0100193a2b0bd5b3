/*
 * Plots samples as bars by masking a ready-made gradient. The constructor paints the gradient
 * once; after new values are written to samples, Update copies the visible part into the bitmap on
 * show.
 */
#include "src/core/toolkit/profile_plot.h"

#include <algorithm>

#include "src/core/render/bitmap_image.h"

namespace lumetra {

ProfilePlot::ProfilePlot(const Color& bottom, const Color& top)
    : bitmap(Bitmap::CreateBlank(kWidth, kHeight, Bitmap::kTextureOption)),
      gradient(BitmapBufferBase::Create(kWidth, kHeight)) {
  gradient->Clear();
  FillGradient(bottom, top);
  SetImage(BitmapImage(bitmap));
}

ProfilePlot::~ProfilePlot() = default;

void ProfilePlot::FillGradient(const Color& bottom, const Color& top) {
  for (int r = 0; r < height; ++r) {
    // Row 0 has the pure top colour; the last row stops one step short of the bottom colour.
    const float m = static_cast<float>(r) / height;
    const Color c{top.red + (bottom.red - top.red) * m, top.green + (bottom.green - top.green) * m,
                  top.blue + (bottom.blue - top.blue) * m,
                  top.alpha + (bottom.alpha - top.alpha) * m};
    BitmapBufferBase::Pixel* row = gradient->Row(r);
    std::fill(row, row + width, PackColorArgb(c));
  }
}

void ProfilePlot::Update() {
  BitmapBufferBase* out = bitmap->GetBuffer().get();
  if (!out)
    return;
  const int rows = std::min({height, out->height(), gradient->height()});
  const int columns = std::min({width, out->width(), gradient->width()});
  for (int r = 0; r < rows; ++r) {
    // Row 0 stands for 60 and row 64 for 37.5, so a sample of 40 fills row 57 and those below.
    const float threshold = topValue + (bottomValue - topValue) * (r * rowStep);
    const BitmapBufferBase::Pixel* from = gradient->Row(r);
    BitmapBufferBase::Pixel* to = out->Row(r);
    for (int j = 0; j < columns; ++j)
      to[j] = samples[j] < threshold ? 0 : from[j];
  }
  // Without this the window could go on showing the previous texture.
  bitmap->MarkTexturesDirty();
}

}  // namespace lumetra
