#pragma once

// Loads the first picture of an ordered list of candidate URLs that works
// (thumbnails of several sizes, the media itself): the image loader is asked
// for the first candidate and, each time one fails, for the next, until one
// loads or none is left; then finished is emitted once. The wall, the
// thumbstrip and the message panels keep one per cell, with the thumbnail
// edge (Bitmap::GetMaxThumbnailSize) as their maximum size.
//
// Threading: the application thread only.

#include <string>
#include <vector>

#include "src/core/app/signals.h"
#include "src/core/render/bitmap.h"

namespace lumetra {

class ImageLoaderBase {
 public:
  enum State : int { kIdle = 0, kLoading = 1, kLoaded = 2, kFailed = 3 };

  virtual ~ImageLoaderBase() = default;
  virtual void LoadNext() = 0;
  virtual void Cancel() = 0;
  virtual float GetProgress() = 0;

  // Once per load when it ends, loaded or failed.
  signal1<ImageLoaderBase*> finished;

  State state() const { return state_; }
  float progress() const { return progress_; }
  const std::u16string& referer() const { return referer_; }

 protected:
  std::u16string referer_;
  // The candidates not tried yet, last one next.
  std::vector<std::u16string> candidates_;
  State state_ = kIdle;
  float progress_ = 0;
};

class ImageLoader : public ImageLoaderBase, public has_slots {
 public:
  ImageLoader() = default;
  ~ImageLoader() override;
  ImageLoader(const ImageLoader&) = delete;
  ImageLoader& operator=(const ImageLoader&) = delete;

  // Starts over with |candidates| in order; an empty list fails at once
  // (finished is emitted inside this call). Local candidates load only as
  // |local| allows (the scope of the item's feed).
  void Load(const std::vector<std::u16string>& candidates,
            const std::u16string& referer,
            const LocalReadScope& local = LocalReadScope());
  // Back to idle, the current bitmap cancelled.
  void Reset();

  void LoadNext() override;
  // Lets the current bitmap go. Its last reference is dropped by a task
  // posted to the application thread, never inside this call, which may run
  // inside that bitmap's own signal.
  void Cancel() override;
  // 0 before the response's length is known, the received share while the
  // request runs, 1 once it ended.
  float GetProgress() override;

  // The slot of the current bitmap's loaded signal.
  void BitmapLoaded(Bitmap* bitmap);

  // The size limit handed to the image loader; set before loading.
  void set_max_size(float width, float height) {
    max_width_ = width;
    max_height_ = height;
  }
  float max_width() const { return max_width_; }
  float max_height() const { return max_height_; }
  // The current candidate's bitmap: the result once finished with kLoaded.
  const BitmapPtr& bitmap() const { return bitmap_; }

 private:
  float max_width_ = 0;
  float max_height_ = 0;
  LocalReadScope local_;
  BitmapPtr bitmap_;
};

}  // namespace lumetra
