#pragma once

// A 32-bit pixel buffer: premultiplied 0xAARRGGBB pixels (alpha in the top
// byte), rows top to bottom, a pitch of the allocated width. Bitmaps keep one
// per mip level; decoders and text rendering fill them. BitmapPower2Buffer
// allocates power-of-two sides for the software renderers. Pixels of
// kMappedBytes or more live in pages of their own, handed back to the system
// when the buffer goes.
//
// Threading: a buffer is filled by one thread at a time (the decode thread,
// or the application thread) and shared by counted pointer.

#include <cstdint>
#include <memory>
#include <new>
#include <string>

namespace lumetra {

// A buffer whose pixel count would be too large (or whose size is negative
// or not a number) is refused with this allocation failure; nothing is
// allocated.
class PixelBufferTooLarge : public std::bad_alloc {
 public:
  // The sides asked for, as given.
  PixelBufferTooLarge(double width, double height);
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

// Frees a buffer's pixels: unmaps mapped storage (|mapped_bytes| > 0), else
// deletes the array.
struct PixelRelease {
  size_t mapped_bytes = 0;
  void operator()(uint32_t* pixels) const noexcept;
};

class BitmapBufferBase {
 public:
  using Pixel = uint32_t;

  // Allocations of this many pixels or more are refused.
  static constexpr int64_t kMaxPixels = int64_t{1} << 30;
  // Pixel storage of this many bytes or more is mapped on its own. Decoded
  // pictures come and go by the thousand while a wall scrolls, made on the
  // decode threads and freed on the application thread; inside malloc's
  // per-thread arenas the space they left stayed resident for good.
  static constexpr size_t kMappedBytes = 64 * 1024;

  // |width| x |height| pixels in use inside |allocated_width| x
  // |allocated_height| in memory, not cleared. Throws PixelBufferTooLarge.
  BitmapBufferBase(int64_t width, int64_t height, int64_t allocated_width,
                   int64_t allocated_height);
  // Exactly |width| x |height|.
  BitmapBufferBase(int64_t width, int64_t height)
      : BitmapBufferBase(width, height, width, height) {}
  BitmapBufferBase(const BitmapBufferBase&) = delete;
  BitmapBufferBase& operator=(const BitmapBufferBase&) = delete;
  virtual ~BitmapBufferBase();

  // A power-of-two buffer while PowerOfTwoTextures() is 1, else an exact one;
  // not cleared. Throws PixelBufferTooLarge.
  static std::shared_ptr<BitmapBufferBase> Create(int64_t width, int64_t height);
  // Writes |pixel| to the width x height pixels in use.
  static void Fill(BitmapBufferBase& buffer, Pixel pixel);

  // Zeroes the whole allocation, padding included.
  void Clear();
  // Zeroes only what lies outside width x height: the same result as Clear
  // for a caller that writes every pixel in use next.
  void ClearPadding();

  int width() const { return width_; }
  int height() const { return height_; }
  int allocated_width() const { return allocated_width_; }
  int allocated_height() const { return allocated_height_; }
  Pixel* pixels() { return pixels_.get(); }
  const Pixel* pixels() const { return pixels_.get(); }
  Pixel* Row(int y) { return pixels_.get() + static_cast<int64_t>(y) * allocated_width_; }
  const Pixel* Row(int y) const {
    return pixels_.get() + static_cast<int64_t>(y) * allocated_width_;
  }
  // allocated width x allocated height.
  int64_t allocated_pixels() const {
    return static_cast<int64_t>(allocated_width_) * allocated_height_;
  }

 private:
  int width_ = 0;
  int allocated_width_ = 0;
  int height_ = 0;
  int allocated_height_ = 0;
  std::unique_ptr<Pixel[], PixelRelease> pixels_;
};

class BitmapPower2Buffer : public BitmapBufferBase {
 public:
  // Each side allocated at the next power of two (an exact power stays).
  BitmapPower2Buffer(int64_t width, int64_t height);

  // The smallest power of two not below |n| (0 for 0); |n| in [0, 2^30].
  static int64_t NextPowerOfTwo(int64_t n);
};

// Each channel (0..1) times 255, truncated; 255 or more gives 255, a value
// below 0 (or not a number) gives 0.
BitmapBufferBase::Pixel PackColor(float red, float green, float blue, float alpha);

}  // namespace lumetra
