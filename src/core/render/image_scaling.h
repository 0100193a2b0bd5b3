#pragma once

// Resampling of premultiplied 32-bit pixel buffers on the CPU. Reentrant and
// stateless: the decode thread and the application thread call it at once.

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

}  // namespace lumetra
