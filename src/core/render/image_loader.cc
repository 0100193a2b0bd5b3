/*
 * Works through a list of picture URLs, holding one bitmap at a time. LoadNext requests a
 * candidate and passes it straight to BitmapLoaded, which also serves as the signal's slot, so
 * bitmaps that have already ended and those that end later take the same path. A failure moves on
 * to the next candidate; success or an exhausted list sets the final state before finished is
 * emitted.
 */
#include "src/core/render/image_loader.h"

#include <utility>

#include "src/core/app/application_thread.h"
#include "src/core/app/http_request.h"
#include "src/core/app/thread_queue.h"

namespace lumetra {

ImageLoader::~ImageLoader() {
  Reset();
}

void ImageLoader::Load(const std::vector<std::u16string>& candidates,
                       const std::u16string& referer,
                       const LocalReadScope& local) {
  DCHECK_ON_APPLICATION_THREAD();
  Reset();
  referer_ = referer;
  local_ = local;
  if (candidates.empty()) {
    state_ = kFailed;
    finished.emit(this);
    return;
  }
  state_ = kLoading;
  // Stored in reverse so that the next one is popped cheaply from the back: A, B, C is kept as C,
  // B, A.
  candidates_.assign(candidates.rbegin(), candidates.rend());
  LoadNext();
}

void ImageLoader::Reset() {
  if (state_ == kIdle)
    return;
  candidates_.clear();
  Cancel();
  state_ = kIdle;
  progress_ = 0;
}

void ImageLoader::LoadNext() {
  if (candidates_.empty())
    return;
  const std::u16string url = std::move(candidates_.back());
  candidates_.pop_back();
  if (bitmap_)
    Cancel();
  bitmap_ = Bitmap::urlWithRefererAndSize(url, max_width_, max_height_, referer_,
                                          Bitmap::kMipmapped, local_);
  bitmap_->loaded.connect(this, &ImageLoader::BitmapLoaded);
  // A bitmap shared from the cache may have ended already.
  BitmapLoaded(bitmap_.get());
}

void ImageLoader::BitmapLoaded(Bitmap* bitmap) {
  // Only the current bitmap may change the state.
  if (!bitmap || bitmap != bitmap_.get())
    return;
  switch (bitmap->state()) {
    case Bitmap::kLoaded:
      candidates_.clear();
      state_ = kLoaded;
      progress_ = 1.0f;
      finished.emit(this);
      break;
    case Bitmap::kFailed:
      if (!candidates_.empty()) {
        LoadNext();
        break;
      }
      // Reset leaves the state at kIdle, so kFailed must be set after it.
      Reset();
      state_ = kFailed;
      progress_ = 0;
      finished.emit(this);
      break;
    case Bitmap::kPending:
      break;
  }
}

void ImageLoader::Cancel() {
  if (!bitmap_)
    return;
  // Moving the reference out makes the loader bitmap-free at once, before the posted task runs.
  BitmapPtr bitmap = std::move(bitmap_);
  bitmap->loaded.disconnect(this);
  // The posted task takes over our reference.
  ApplicationQueue()->Post([held = std::move(bitmap)]() mutable { held.reset(); });
}

float ImageLoader::GetProgress() {
  if (!bitmap_ || bitmap_->content_length() == -1)
    return 0;
  if (HttpRequest* request = bitmap_->request()) {
    const int32_t length = bitmap_->content_length();
    // A length of zero gives 0 instead of a division by zero; 50 of 200 bytes give 0.25.
    return length > 0 ? static_cast<float>(request->GetReceivedSize()) / length : 0;
  }
  return 1;
}

}  // namespace lumetra
