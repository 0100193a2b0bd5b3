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

}  // namespace lumetra
