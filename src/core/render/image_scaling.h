#pragma once

// Resampling of premultiplied 32-bit pixel buffers on the CPU, and the last
// step of decoding: scaling a decoder's rows to their final size and turning
// them upright. Reentrant and stateless: the decode thread and the
// application thread call it at once; each object is used by one thread.

#include <cstdint>
#include <memory>
#include <vector>

namespace lumetra {

class BitmapBufferBase;

// Draws the whole of |source| (its width x height in use), resampled, over
// the width x height in use of |destination|: an area average along a side
// that shrinks, bilinear along one that grows. The destination's padding is
// left as it is.
void ScaleIntoLevel(BitmapBufferBase& destination, const BitmapBufferBase& source);

// ScaleIntoLevel(*levels[i], source) for each of |count| levels, which get
// smaller in turn (a mip chain). Where a level halves the one before it
// exactly, its pixels come from the block sums of that level instead of
// from the source again: the same pixels, for the cost of one pass.
void ScaleLevelsFromSource(BitmapBufferBase* const* levels, int count,
                           const BitmapBufferBase& source);

// Scales a source image whose rows arrive one at a time, top to bottom, into
// the width x height in use of a destination, so that a decoder never has to
// hold the whole source: the pixels are those ScaleIntoLevel gives for the
// same source. Each destination row is written once its last source row
// has come.
class RowScaler {
 public:
  // |source_width| and |source_height| at least 1; |destination| outlives
  // the scaler.
  RowScaler(BitmapBufferBase& destination, int source_width, int source_height);
  ~RowScaler();
  RowScaler(const RowScaler&) = delete;
  RowScaler& operator=(const RowScaler&) = delete;

  // The next source row: source width premultiplied pixels. Rows beyond the
  // source height are ignored.
  void AddRow(const uint32_t* row);
  // Every destination row has been written.
  bool done() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// How an image is turned upright, numbered as the EXIF orientation table of
// the decoders maps onto them: rotations are clockwise, and a flip of x
// follows the rotation.
enum class RotateFlip : int {
  kNone = 0,
  kRotate90 = 1,
  kRotate180 = 2,
  kRotate270 = 3,
  kFlipX = 4,
  kRotate90FlipX = 5,
  kRotate180FlipX = 6,
  kRotate270FlipX = 7,
};

// The turn that shows an image of EXIF orientation |orientation| upright;
// kNone for values outside 1..8.
RotateFlip RotateFlipForOrientation(int orientation);
// Quarter turns exchange width and height.
bool ExchangesSides(RotateFlip code);

// |source| turned by |code| into |destination|, whose size in use must be
// the source's (exchanged for a quarter turn).
void RotateFlipInto(BitmapBufferBase& destination, const BitmapBufferBase& source, RotateFlip code);

// The size an image of |width| x |height| is scaled to within a limit:
// s = min(max width / width, max height / height, 1) and each side
// floor(side x s + 0.5). Either side may come out 0 (no image then).
struct ScaledSize {
  int width = 0;
  int height = 0;
  bool empty() const { return width <= 0 || height <= 0; }
  friend bool operator==(const ScaledSize&, const ScaledSize&) = default;
};
ScaledSize FitSizeWithin(float width, float height, float max_width, float max_height);

// The last step of every decode. A decoder delivers the first frame's rows
// at the size it decoded (never below stored_width x stored_height, so only
// ever shrinking); they are scaled to that size as they arrive and turned by
// the orientation into the final buffer, which is allocated by
// BitmapBufferBase::Create (power-of-two sides follow PowerOfTwoTextures).
// Unturned images are scaled straight into the final buffer.
class ImageScaler {
 public:
  // The final buffer is |width| x |height| (upright, at least 1 x 1).
  // Throws PixelBufferTooLarge.
  ImageScaler(int width, int height, RotateFlip code);
  ~ImageScaler();
  ImageScaler(const ImageScaler&) = delete;
  ImageScaler& operator=(const ImageScaler&) = delete;

  // The size before turning, which a decoder should decode to at least.
  int stored_width() const { return stored_width_; }
  int stored_height() const { return stored_height_; }

  // Rows to come are made opaque as they arrive: their colour channels are
  // kept and alpha set to 255, as a conversion to 24-bit pixels does.
  void DropAlpha() { drop_alpha_ = true; }

  // The size of the rows to come; once, before them. False for an empty
  // size. Throws PixelBufferTooLarge.
  bool Begin(int source_width, int source_height);
  void AddRow(const uint32_t* row);
  // The upright buffer once every row has come; null otherwise.
  std::shared_ptr<BitmapBufferBase> Finish();

 private:
  RotateFlip code_;
  bool drop_alpha_ = false;
  std::vector<uint32_t> opaque_row_;
  int stored_width_;
  int stored_height_;
  std::shared_ptr<BitmapBufferBase> result_;
  // The scaled rows before turning; the result itself when there is no turn.
  std::shared_ptr<BitmapBufferBase> stored_;
  std::unique_ptr<RowScaler> scaler_;
};

// Turns straight-alpha pixels (0xAARRGGBB) into premultiplied ones in place.
void PremultiplyRow(uint32_t* row, int count);

}  // namespace lumetra
