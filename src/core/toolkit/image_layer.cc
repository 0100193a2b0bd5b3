#include "src/core/toolkit/image_layer.h"

#include "src/core/render/window.h"

namespace lumetra {

ImageLayer::ImageLayer(const BitmapImage& image) {
  SetImage(image);
}

ImageLayer::~ImageLayer() = default;

void ImageLayer::SetImage(const BitmapImage& image) {
  image_ = image;
  SetBounds(LmRect{0, 0, image.width, image.height});
}

void ImageLayer::draw(Window* window) {
  // The draw pass has already multiplied this layer's opacity into the
  // window's; giving it again would square it.
  window->SetAlpha(1);
  window->DrawImageQuad(Quad::FromRect(bounds), image_.bitmap.get(), image_.quad);
}

namespace {

uint32_t PackChannel(float value) {
  const float scaled = value * 255.f;
  // Truncation toward zero first: a small negative still gives 0. Out of
  // that range (NaN too) the channel is full, as the negative integers are.
  if (scaled > -1.f && scaled < 255.f)
    return static_cast<uint32_t>(static_cast<int>(scaled));
  return 255;
}

}  // namespace

uint32_t PackColorArgb(const Color& color) {
  return PackChannel(color.alpha) << 24 | PackChannel(color.red) << 16 |
         PackChannel(color.green) << 8 | PackChannel(color.blue);
}

}  // namespace lumetra
