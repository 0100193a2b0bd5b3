/*
 * Allocates, fills and clears the pixel memory of bitmaps. The constructor checks the sizes before
 * it allocates, taking small buffers from the heap and large ones from an anonymous mapping, and
 * PixelRelease later undoes whichever was used. A buffer may be allocated larger than its image,
 * as BitmapPower2Buffer does by rounding both sides up; the surplus is padding that ClearPadding
 * can zero by itself.
 */
#include "src/core/render/bitmap_buffer_base.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <sstream>

#include "src/core/render/texture_limits.h"

namespace lumetra {

namespace {

// Under AddressSanitizer the pixels stay on its heap, which already maps
// large blocks on their own, so a write past a buffer is still caught.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kMayMap = false;
#else
constexpr bool kMayMap = true;
#endif

bool SideIsValid(int64_t side) {
  return side >= 0 && side <= BitmapBufferBase::kMaxPixels;
}

}  // namespace

PixelBufferTooLarge::PixelBufferTooLarge(double width, double height) {
  std::ostringstream text;
  text << "pixel buffer of " << width << " x " << height << " pixels refused: too large or negative";
  message_ = text.str();
}

BitmapBufferBase::BitmapBufferBase(int64_t width, int64_t height, int64_t allocated_width,
                                   int64_t allocated_height) {
  // Every product is formed in 64 bits, so no size can wrap to a small
  // allocation that the pixels would then overrun.
  if (!SideIsValid(width) || !SideIsValid(height) || !SideIsValid(allocated_width) ||
      !SideIsValid(allocated_height) || width > allocated_width || height > allocated_height ||
      allocated_width * allocated_height >= kMaxPixels) {
    // The sides are tested before the product, so it is formed only from sides within the limit.
    throw PixelBufferTooLarge(static_cast<double>(allocated_width),
                              static_cast<double>(allocated_height));
  }
  width_ = static_cast<int>(width);
  height_ = static_cast<int>(height);
  allocated_width_ = static_cast<int>(allocated_width);
  allocated_height_ = static_cast<int>(allocated_height);
  const size_t count = static_cast<size_t>(allocated_width * allocated_height);
  // An empty buffer has no pixel pointer, which is why Clear and ClearPadding test for one.
  if (count == 0)
    return;
  const size_t bytes = count * sizeof(Pixel);
  if (!kMayMap || bytes < kMappedBytes) {
    // These pixels are uninitialised, whereas an anonymous mapping starts zeroed. Callers must
    // clear or overwrite them and not count on zeros.
    pixels_.reset(new Pixel[count]);
    return;
  }
  void* pages = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (pages == MAP_FAILED)
    throw std::bad_alloc();
  // munmap needs the length again, so the deleter carries it.
  pixels_ = std::unique_ptr<Pixel[], PixelRelease>(static_cast<Pixel*>(pages), PixelRelease{bytes});
}

BitmapBufferBase::~BitmapBufferBase() = default;

void PixelRelease::operator()(uint32_t* pixels) const noexcept {
  if (mapped_bytes > 0)
    munmap(pixels, mapped_bytes);
  else
    delete[] pixels;
}

std::shared_ptr<BitmapBufferBase> BitmapBufferBase::Create(int64_t width, int64_t height) {
  if (PowerOfTwoTextures() == 1)
    return std::make_shared<BitmapPower2Buffer>(width, height);
  return std::make_shared<BitmapBufferBase>(width, height);
}

void BitmapBufferBase::Fill(BitmapBufferBase& buffer, Pixel pixel) {
  // Only the image's own pixels are written; the padding keeps its contents.
  for (int y = 0; y < buffer.height(); ++y)
    std::fill_n(buffer.Row(y), buffer.width(), pixel);
}

void BitmapBufferBase::Clear() {
  if (pixels_)
    std::memset(pixels_.get(), 0, static_cast<size_t>(allocated_pixels()) * sizeof(Pixel));
}

void BitmapBufferBase::ClearPadding() {
  if (!pixels_)
    return;
  // For 100 x 60 in 128 x 64 this clears 28 pixels in each of 60 rows; the step below clears the
  // last 4 rows in one run.
  if (allocated_width_ > width_) {
    for (int y = 0; y < height_; ++y)
      std::fill(Row(y) + width_, Row(y) + allocated_width_, Pixel{0});
  }
  if (allocated_height_ > height_) {
    std::fill(Row(height_), pixels_.get() + allocated_pixels(), Pixel{0});
  }
}

int64_t BitmapPower2Buffer::NextPowerOfTwo(int64_t n) {
  // Subtracting 1 first keeps exact powers: 64 stays 64, while 100 becomes 99, smears to 127 and
  // gives 128. 0 wraps to all ones and back to 0.
  uint64_t v = static_cast<uint64_t>(n) - 1;
  v |= v >> 1;
  v |= v >> 2;
  v |= v >> 4;
  v |= v >> 8;
  v |= v >> 16;
  v |= v >> 32;
  return static_cast<int64_t>(v + 1);
}

BitmapPower2Buffer::BitmapPower2Buffer(int64_t width, int64_t height)
    : BitmapBufferBase(width, height, SideIsValid(width) ? NextPowerOfTwo(width) : width,
                       SideIsValid(height) ? NextPowerOfTwo(height) : height) {}

BitmapBufferBase::Pixel PackColor(float red, float green, float blue, float alpha) {
  auto channel = [](float v) -> uint32_t {
    const float scaled = v * 255.0f;
    // The negated test also sends NaN to 0. Fractions are truncated, so 0.5 gives 127.
    if (!(scaled > 0))
      return 0;
    if (scaled >= 255.0f)
      return 255;
    return static_cast<uint32_t>(scaled);
  };
  return channel(alpha) << 24 | channel(red) << 16 | channel(green) << 8 | channel(blue);
}

}  // namespace lumetra
