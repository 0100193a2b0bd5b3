#pragma once

// The one image type of the program: thumbnails and full images from URLs,
// resource images, text and glyph pages drawn on the CPU, colour swatches.
// A bitmap is reference-counted (held through BitmapPtr), keeps its pixels on
// the CPU as up to five mip levels, and becomes a texture lazily in every
// window that draws it. Its last release hands it to the image loader, which
// parks, cancels or deletes it; no holder deletes a bitmap itself.
//
// Threading: made, drawn, signalled and released on the application thread.
// The reference count is atomic, since the decode thread takes references
// too; while it holds one, the decode thread alone writes the pixel levels,
// sizes and stereo flag (SetBuffer). The state changes only on the
// application thread, after the decode thread has let the bitmap go.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "src/core/app/http_request.h"
#include "src/core/app/local_read_scope.h"
#include "src/core/app/signals.h"
#include "src/core/render/bitmap_buffer_base.h"
#include "src/core/render/counted_ptr.h"
#include "src/core/render/mip_textures.h"
#include "src/core/render/render_types.h"

namespace lumetra {

class Bitmap;
class BitmapLoader;

using BitmapPtr = CountedPtr<Bitmap>;

// A width and a height in pixels.
struct BitmapSize {
  float width = 0;
  float height = 0;
  friend bool operator==(const BitmapSize&, const BitmapSize&) = default;
};

class Bitmap : public HttpRequest::Listener {
 public:
  // The base of every object that waits for a bitmap. Observe connects its
  // BitmapLoaded to the bitmap's loaded signal, which sorts the outcome into
  // bitmapLoaded or bitmapFailed; the connections go with the delegate.
  class Delegate : public has_slots {
   public:
    ~Delegate() override = default;
    virtual void bitmapLoaded(Bitmap* bitmap) = 0;
    virtual void bitmapFailed(Bitmap* /*bitmap*/) {}

    void Observe(Bitmap* bitmap);
    // The slot: a loaded bitmap goes to bitmapLoaded, a failed one to
    // bitmapFailed; a null or still pending one to neither.
    void BitmapLoaded(Bitmap* bitmap);
  };

  enum State : int32_t { kPending = 0, kLoaded = 1, kFailed = 2 };
  enum Flags : int32_t {
    kMipmapped = 1,
    // Handed to the back-end texture (kept pixels for textures that change).
    kTextureOption = 2,
    // Fill the mip levels from level 0 when made from a pixel buffer.
    kFillLevels = 4,
  };
  static constexpr int kLevelCount = 5;
  // Bitmaps narrower or lower than this are never drawn.
  static constexpr float kMinDrawnSize = 1.1920929e-7f;
  // Mip levels are made only for bitmaps at least this wide and high.
  static constexpr int kMinMipmappedSize = 16;

  struct MipChoice {
    int level = 0;
    float weight = 0;
  };

  // A bitmap to be loaded from |url| within the maximum size: pending, 0 x 0.
  // The image loader makes these.
  Bitmap(std::u16string url, std::u16string referer, float max_width, float max_height,
         int32_t flags);
  // A loaded bitmap over |buffer| as level 0; the levels are filled when
  // |flags| has kFillLevels.
  Bitmap(std::shared_ptr<BitmapBufferBase> buffer, int32_t flags);
  Bitmap(const Bitmap&) = delete;
  Bitmap& operator=(const Bitmap&) = delete;

  // A loaded bitmap of the size (each side truncated) with every pixel 0.
  // Throws PixelBufferTooLarge.
  static BitmapPtr CreateBlank(float width, float height, int32_t flags);
  // A loaded bitmap of the size filled with PackColor of the colour.
  static BitmapPtr CreateFilled(float width, float height, float red, float green, float blue,
                                float alpha);

  // The bitmap of |url| within the maximum size, loaded in the background
  // and sent as the "Referer" header when |referer| is not empty: shared
  // with every requester of the same URL whose maximum gives the same
  // picture, a pending one with every requester. Never null; an empty URL
  // gives a bitmap that failed at once (no signal). Flags as for the
  // pixel constructor (kMipmapped for the wall, detail view and layouts).
  // "thumbnail:" + a file URL names a local thumbnail; it and a "file:"
  // URL load only when |local| allows the file (the scope of the feed the
  // picture belongs to) or the file is the installation's, and fail
  // otherwise. Application thread.
  static BitmapPtr urlWithRefererAndSize(const std::u16string& url,
                                         float max_width,
                                         float max_height,
                                         const std::u16string& referer,
                                         int32_t flags,
                                         const LocalReadScope& local = LocalReadScope());
  // Within the screen (GetScreenSizeLimit), without a referer.
  static BitmapPtr LoadUrl(const std::u16string& url, int32_t flags);
  // The installation's image |name| at its own size, decoded once; a
  // missing or undecodable one is null, and is not looked for again;
  // asked before the installation's folder is known, it is null and is
  // looked for on the next request.
  static BitmapPtr GetResourceBitmap(const std::u16string& name);
  // The primary screen's size, each side at most MaxTextureSize().
  static BitmapSize GetScreenSizeLimit();
  // The thumbnail edge, on both sides: "com.orvella.gfx.maxthumbnailsize"
  // when it is a whole number above 1, else 256 on a screen more than 768
  // pixels high unless the machine is known to have at most 1 GB of memory,
  // and 128 otherwise. Application thread.
  static BitmapSize GetMaxThumbnailSize();

  void AddRef();
  void Release();
  int32_t ref_count() const { return ref_count_.load(std::memory_order_relaxed); }

  // Takes |buffer| as level 0 at its size, then builds the mip levels.
  void SetBuffer(std::shared_ptr<BitmapBufferBase> buffer, bool fill_levels);
  // Makes levels 1 to 4 for a mipmapped bitmap of at least 16 x 16, each
  // cleared and, with |fill|, scaled from level 0. Without |fill| the owner
  // draws into level 0 later and calls this again with |fill|.
  void BuildMipLevels(bool fill);
  const std::shared_ptr<BitmapBufferBase>& GetBuffer() const { return levels_[0]; }
  // The buffer of |level|, possibly empty.
  const std::shared_ptr<BitmapBufferBase>& GetLevelBuffer(int level) const;
  // After the owner drew into level 0: every window's textures are uploaded
  // again before they are next drawn.
  void MarkTexturesDirty();

  // The level to draw the |quad| region (level-0 pixels) with at |width| x
  // |height| pixels on screen, and how much of the next level to blend in.
  MipChoice SelectMipLevel(const TextureQuad& quad, float width, float height) const;

  // The end of loading, on the application thread: the state becomes
  // |result| and loaded is emitted. The image loader's.
  void SetLoadResult(State result);

  // Emitted once loading ends, loaded or failed.
  signal1<Bitmap*> loaded;
  // Emitted while data arrives, when progress reporting is on.
  signal1<Bitmap*> progressed;

  const std::u16string& url() const { return url_; }
  const std::u16string& referer() const { return referer_; }
  float width() const { return width_; }
  float height() const { return height_; }
  float native_width() const { return native_width_; }
  float native_height() const { return native_height_; }
  void set_native_size(float width, float height) {
    native_width_ = width;
    native_height_ = height;
  }
  float max_width() const { return max_width_; }
  float max_height() const { return max_height_; }
  State state() const { return state_; }
  int32_t content_length() const { return content_length_; }
  // The request fetching it while one is active.
  HttpRequest* request() const { return request_; }
  bool progress_reporting() const { return progress_reporting_; }
  void set_progress_reporting(bool on) { progress_reporting_ = on; }
  bool parked() const { return parked_; }
  int extra_level_count() const { return extra_level_count_; }
  bool levels_built_later() const { return levels_built_later_; }
  int32_t flags() const { return flags_; }
  bool stereo() const { return stereo_; }
  void set_stereo(bool stereo) { stereo_ = stereo; }
  int power_of_two() const { return power_of_two_; }
  // The texture corners of the whole image, y downward.
  const TextureQuad& whole_image_quad() const { return whole_image_quad_; }

  MipTextures& mip_textures() { return mip_textures_; }
  uint32_t resource_id() const { return mip_textures_.id(); }

  // The loader's HTTP events.
  void dataAvailable(HttpRequest* request) override;
  void readyStateChanged(HttpRequest* request) override;

 private:
  friend class BitmapLoader;

  // Only the image loader deletes a bitmap, in a task on the application
  // thread.
  ~Bitmap() override;

  std::atomic<int32_t> ref_count_{0};
  std::u16string url_;
  std::u16string referer_;
  float width_ = 0;
  float height_ = 0;
  float native_width_ = 0;
  float native_height_ = 0;
  float max_width_ = 0;
  float max_height_ = 0;
  State state_ = kPending;
  // The loader's: the request while one is active, the response's length,
  // and whether the bitmap sits unreferenced in a parking cache.
  HttpRequest* request_ = nullptr;
  int32_t content_length_ = -1;
  bool progress_reporting_ = false;
  bool parked_ = false;
  // The checked local file a "thumbnail:" or "file:" bitmap reads; empty
  // when its scope refused it.
  std::u16string local_path_;
  MipTextures mip_textures_;
  std::shared_ptr<BitmapBufferBase> levels_[kLevelCount];
  int extra_level_count_ = 0;
  bool levels_built_later_ = false;
  int32_t flags_ = 0;
  bool stereo_ = false;
  int power_of_two_ = 0;
  TextureQuad whole_image_quad_;
};

}  // namespace lumetra
