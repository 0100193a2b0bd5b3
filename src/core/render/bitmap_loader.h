#pragma once

// The process-wide image loader behind Bitmap::urlWithRefererAndSize. It
// shares bitmaps between requesters of the same URL and size, runs at most
// kMaxActiveLoads loads at a time in the order they were asked for, fetches
// over HTTP (HttpRequest, with the referer), decodes on one thread of its
// own, delivers results on the application thread, parks recently released
// bitmaps for quick reuse in caches by size, remembers every failed URL
// (never fetching it again), and defers every deletion to the application
// thread.
//
// Local files are read only where the product itself sent the wall: a
// "thumbnail:" or "file:" URL loads when the requester's LocalReadScope (the
// scope of the feed its item belongs to: the local folder feed's folder, the
// person's own file) allows its file, or the file lies inside the
// installation's resource folder; otherwise it fails, so a page or feed
// cannot make the wall read the disk. A refused request shares no bitmap
// with an allowed one of the same URL, either way. Such URLs never become an
// HttpRequest.
//
// Threading: every entry point is for the application thread, which also
// gets every signal. The decode thread touches only the decode and result
// queues (under the decode lock) and the bitmaps it holds references to.
// Lock order: the loader lock, then the decode lock; delivery drops the
// decode lock before it takes the loader lock.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "src/core/render/bitmap.h"

namespace lumetra {

class HttpRequest;

class BitmapLoader {
 public:
  // Loads started at once, the rest wait.
  static constexpr size_t kMaxActiveLoads = 6;
  // Parking caches: released loaded bitmaps by their larger side. A full
  // cache drops its longest-parked bitmap. Failed bitmaps are not parked:
  // they stay for the life of the process, so a failed URL is never
  // fetched again.
  enum ParkingCache { kSmallCache, kMediumCache, kLargeCache, kCacheCount };
  static constexpr float kSmallSide = 32;
  static constexpr float kMediumSide = 512;
  static constexpr size_t kCapacity[kCacheCount] = {96, 32, 8};
  // The prefix of local thumbnails: "thumbnail:" + a file URL.
  static constexpr char16_t kThumbnailPrefix[] = u"thumbnail:";

  // The one loader, made (with its decode thread) on first use.
  static BitmapLoader& Instance();
  // Start-up's step: makes the loader.
  static void Start();
  static bool IsStarted();

  // The last release of |bitmap|'s references: a pending one is cancelled
  // (its transfer aborted) and deleted, a loaded URL bitmap parked, a failed
  // one kept for its URL for good, a bitmap made from pixels deleted. Deletion is
  // posted, never immediate: the last release may happen inside the
  // bitmap's own signal emission.
  static void ReleaseBitmap(Bitmap* bitmap);

  // The path to read for a "thumbnail:" or "file:" URL: its file after
  // resolving ".." and links, when |local| or the installation's resource
  // folder allows it; empty otherwise and for any other URL.
  static std::u16string AllowedLocalPath(const std::u16string& url, const LocalReadScope& local);

  // Bitmap::urlWithRefererAndSize and Bitmap::GetResourceBitmap.
  BitmapPtr Load(const std::u16string& url,
                 float max_width,
                 float max_height,
                 const std::u16string& referer,
                 int32_t flags,
                 const LocalReadScope& local);
  BitmapPtr GetResourceBitmap(const std::u16string& name);

  // What the loader holds now, for tests and diagnostics.
  struct Counts {
    size_t pending = 0;
    size_t active = 0;
    size_t urls = 0;
    size_t parked[kCacheCount] = {};
  };
  Counts GetCounts();

  // The box of the screen's proportions within the maximum size that
  // downloaded images are decoded within, or the fixed box of a local
  // thumbnail. A cached bitmap is shared with a request exactly when this
  // box gives the same picture, so what was decoded is found again.
  static BitmapSize DecodeLimitFor(const std::u16string& url, float max_width, float max_height);

 private:
  friend class Bitmap;

  // What the decode thread needs of one bitmap; the body of a download is
  // moved here on the application thread, so the decode thread never
  // touches the request.
  struct DecodeJob {
    enum Source { kData, kLocalThumbnail, kLocalFile };
    BitmapPtr bitmap;
    Source source = kData;
    std::vector<uint8_t> data;
    std::u16string path;
    BitmapSize limit;
    bool stereo = false;
    std::string hint;
  };

  BitmapLoader();
  ~BitmapLoader() = delete;

  Bitmap* FindCached(const std::u16string& url, float max_width, float max_height);
  void Enqueue(Bitmap* bitmap);
  void Dispatch();
  void Start(Bitmap* bitmap);
  void Fail(Bitmap* bitmap);
  void QueueDecode(DecodeJob job);
  void DecodeThread();
  static Bitmap::State Decode(DecodeJob& job);
  void DeliverResults();
  void Release(Bitmap* bitmap);
  void Park(Bitmap* bitmap);
  void Unpark(Bitmap* bitmap);
  bool IsCached(Bitmap* bitmap);
  void ForgetUrl(Bitmap* bitmap);
  void PostDeletion(Bitmap* bitmap);
  static ParkingCache CacheFor(const Bitmap& bitmap);

  // Bitmap's HTTP events.
  void DataAvailable(Bitmap* bitmap, HttpRequest* request);
  void ReadyStateChanged(Bitmap* bitmap, HttpRequest* request);

  std::recursive_mutex loader_lock_;
  std::mutex decode_lock_;
  // Every bitmap made from a URL until it is deleted (uncounted).
  std::multimap<std::u16string, Bitmap*> url_cache_;
  std::map<std::u16string, BitmapPtr> resource_cache_;
  // New requests in at the front, started from the back.
  std::deque<Bitmap*> pending_;
  std::set<Bitmap*> active_;
  std::deque<Bitmap*> parked_[kCacheCount];
  // Under the decode lock.
  std::deque<DecodeJob> decode_queue_;
  std::deque<std::pair<BitmapPtr, Bitmap::State>> results_;
  std::condition_variable condition_;
};

}  // namespace lumetra
