#include "src/core/render/bitmap_loader.h"

#include <algorithm>
#include <thread>

#include "src/core/app/application_thread.h"
#include "src/core/app/file.h"
#include "src/core/app/file_utils.h"
#include "src/core/app/startup_trace.h"
#include "src/core/app/string_utils.h"
#include "src/core/app/thread_queue.h"
#include "src/core/app/url.h"
#include "src/core/render/bitmap_buffer_base.h"
#include "src/core/render/image_decoding.h"

namespace lumetra {

namespace {

constexpr size_t kThumbnailPrefixLength =
    std::char_traits<char16_t>::length(BitmapLoader::kThumbnailPrefix);
constexpr char16_t kStereoJps[] = u"image/x-jps";
constexpr char16_t kStereoPns[] = u"image/x-pns";

bool g_started = false;

bool IsThumbnailUrl(const std::u16string& url) {
  return StartsWith(url, BitmapLoader::kThumbnailPrefix);
}

bool IsFileUrl(const std::u16string& url) {
  return StartsWithNoCase(url, u"file:");
}

// The local path of a "thumbnail:" or "file:" URL; empty for any other.
std::u16string LocalPathOf(const std::u16string& url) {
  if (IsThumbnailUrl(url))
    return FileUrlToPath(url.substr(kThumbnailPrefixLength));
  return FileUrlToPath(url);
}

}  // namespace

// Creation.

BitmapLoader& BitmapLoader::Instance() {
  static BitmapLoader* loader = [] {
    auto* made = new BitmapLoader();
    // Lives as long as the process, as the loader does.
    std::thread([made] { made->DecodeThread(); }).detach();
    return made;
  }();
  return *loader;
}

BitmapLoader::BitmapLoader() = default;

void BitmapLoader::Start() {
  NoteStartupCall("BitmapLoader::Start");
  Instance();
  g_started = true;
}

bool BitmapLoader::IsStarted() {
  return g_started;
}

// Local files.

std::u16string BitmapLoader::AllowedLocalPath(const std::u16string& url,
                                              const LocalReadScope& local) {
  if (!IsThumbnailUrl(url) && !IsFileUrl(url))
    return {};
  const std::u16string file_url = IsThumbnailUrl(url) ? url.substr(kThumbnailPrefixLength) : url;
  std::u16string allowed = local.ResolveAllowedFile(file_url);
  if (allowed.empty())
    allowed = LocalReadScope::ForInstallation().ResolveAllowedFile(file_url);
  return allowed.empty() ? std::u16string() : FileUrlToPath(allowed);
}

// Size rules.

BitmapSize BitmapLoader::DecodeLimitFor(const std::u16string& url,
                                        float max_width,
                                        float max_height) {
  if (IsThumbnailUrl(url)) {
    const ScaledSize limit = LocalThumbnailLimit(LocalPathOf(url));
    return BitmapSize{static_cast<float>(limit.width), static_cast<float>(limit.height)};
  }
  const BitmapSize screen = Bitmap::GetScreenSizeLimit();
  if (!(screen.width > 0) || !(screen.height > 0))
    return BitmapSize{max_width, max_height};
  const float s = std::min({max_width / screen.width, max_height / screen.height, 1.0f});
  return BitmapSize{screen.width * s, screen.height * s};
}

// Requests.

BitmapPtr BitmapLoader::Load(const std::u16string& url,
                             float max_width,
                             float max_height,
                             const std::u16string& referer,
                             int32_t flags,
                             const LocalReadScope& local) {
  DCHECK_ON_APPLICATION_THREAD();
  std::lock_guard<std::recursive_mutex> lock(loader_lock_);
  std::u16string path;
  if (IsThumbnailUrl(url) || IsFileUrl(url)) {
    path = AllowedLocalPath(url, local);
    if (path.empty()) {
      // Refused: kept out of the URL cache, so that it neither finds the
      // picture an allowed requester loaded nor stands for it as failed.
      auto* refused = new Bitmap(url, referer, max_width, max_height, flags);
      BitmapPtr result(refused);
      Enqueue(refused);
      return result;
    }
  }
  if (url.empty()) {
    // Failed at once and kept out of the URL cache: its release deletes it
    // straight away, which would leave the cache pointing at nothing.
    auto* failed = new Bitmap(url, referer, max_width, max_height, flags);
    failed->state_ = Bitmap::kFailed;
    return BitmapPtr(failed);
  }
  if (Bitmap* cached = FindCached(url, max_width, max_height))
    return BitmapPtr(cached);
  auto* bitmap = new Bitmap(url, referer, max_width, max_height, flags);
  bitmap->local_path_ = std::move(path);
  url_cache_.emplace(url, bitmap);
  BitmapPtr result(bitmap);
  Enqueue(bitmap);
  return result;
}

Bitmap* BitmapLoader::FindCached(const std::u16string& url, float max_width, float max_height) {
  auto [begin, end] = url_cache_.equal_range(url);
  for (auto it = begin; it != end; ++it) {
    Bitmap* bitmap = it->second;
    // Pending and failed bitmaps stand for any size. The decode thread may
    // be writing a pending one's sizes, so they are not read.
    bool match = bitmap->state() != Bitmap::kLoaded;
    if (!match) {
      const BitmapSize limit = DecodeLimitFor(url, max_width, max_height);
      const ScaledSize expected =
          FitSizeWithin(bitmap->native_width(), bitmap->native_height(), limit.width, limit.height);
      match = static_cast<float>(expected.width) == bitmap->width() &&
              static_cast<float>(expected.height) == bitmap->height();
    }
    if (!match)
      continue;
    if (bitmap->parked_)
      Unpark(bitmap);
    return bitmap;
  }
  return nullptr;
}

void BitmapLoader::Enqueue(Bitmap* bitmap) {
  // One dispatch after the pass that made a burst of requests.
  if (pending_.empty())
    ApplicationQueue()->Post([this] { Dispatch(); });
  pending_.push_front(bitmap);
}

void BitmapLoader::Dispatch() {
  DCHECK_ON_APPLICATION_THREAD();
  std::lock_guard<std::recursive_mutex> lock(loader_lock_);
  while (!pending_.empty() && active_.size() < kMaxActiveLoads) {
    Bitmap* bitmap = pending_.back();
    pending_.pop_back();
    Start(bitmap);
  }
}

void BitmapLoader::Start(Bitmap* bitmap) {
  // Held while it starts: a failure signals, and a slot may drop it.
  BitmapPtr hold(bitmap);
  const std::u16string& url = bitmap->url();
  if (IsThumbnailUrl(url) || IsFileUrl(url)) {
    DecodeJob job;
    job.path = bitmap->local_path_;
    if (job.path.empty()) {
      Fail(bitmap);
      return;
    }
    job.bitmap = hold;
    job.stereo = IsStereoImageFileName(job.path);
    if (IsThumbnailUrl(url)) {
      job.source = DecodeJob::kLocalThumbnail;
    } else {
      job.source = DecodeJob::kLocalFile;
      job.limit = DecodeLimitFor(url, bitmap->max_width(), bitmap->max_height());
      if (!IsImageFileName(job.path))
        job.hint = kRawImageHint;  // not a common image type
    }
    active_.insert(bitmap);
    QueueDecode(std::move(job));
    return;
  }
  HttpRequest* request = HttpRequest::Create(url, u"GET");
  if (!request) {
    Fail(bitmap);
    return;
  }
  if (!bitmap->referer().empty())
    request->SetRequestHeader(u"Referer", bitmap->referer());
  request->SetListener(bitmap);
  bitmap->request_ = request;
  // In the active set before sending, so that an answer, however soon it
  // comes, finds it there.
  active_.insert(bitmap);
  if (!request->Send() && bitmap->request_ == request) {
    active_.erase(bitmap);
    Fail(bitmap);
  }
}

void BitmapLoader::Fail(Bitmap* bitmap) {
  if (HttpRequest* request = bitmap->request_) {
    bitmap->request_ = nullptr;
    request->Release();
  }
  bitmap->SetLoadResult(Bitmap::kFailed);
}

// HTTP.

void BitmapLoader::DataAvailable(Bitmap* bitmap, HttpRequest* request) {
  if (bitmap->request_ == request && bitmap->progress_reporting())
    bitmap->progressed.emit(bitmap);
}

void BitmapLoader::ReadyStateChanged(Bitmap* bitmap, HttpRequest* request) {
  DCHECK_ON_APPLICATION_THREAD();
  std::lock_guard<std::recursive_mutex> lock(loader_lock_);
  if (bitmap->request_ != request)
    return;
  BitmapPtr hold(bitmap);
  const int state = request->GetReadyState();
  if (state == HttpRequest::kReadyStateResponse) {
    bitmap->content_length_ = request->GetContentLength();
    if (bitmap->progress_reporting())
      bitmap->progressed.emit(bitmap);
    return;
  }
  if (state != HttpRequest::kReadyStateDone)
    return;
  int32_t status = 0;
  if (request->GetStatus(&status) && status < 400) {
    DecodeJob job;
    job.bitmap = hold;
    job.source = DecodeJob::kData;
    // The body moves to the decode thread; the request stays for its
    // progress figures until the result is delivered.
    job.data = std::move(request->GetResponseData());
    job.limit = DecodeLimitFor(bitmap->url(), bitmap->max_width(), bitmap->max_height());
    std::u16string type;
    job.stereo = request->GetResponseHeader(u"Content-Type", &type) &&
                 (type == kStereoJps || type == kStereoPns);
    QueueDecode(std::move(job));
    return;
  }
  active_.erase(bitmap);
  if (!pending_.empty())
    Dispatch();
  Fail(bitmap);
}

// Decoding.

void BitmapLoader::QueueDecode(DecodeJob job) {
  {
    std::lock_guard<std::mutex> lock(decode_lock_);
    decode_queue_.push_back(std::move(job));
  }
  condition_.notify_one();
}

void BitmapLoader::DecodeThread() {
  std::unique_lock<std::mutex> lock(decode_lock_);
  for (;;) {
    while (!decode_queue_.empty()) {
      DecodeJob job = std::move(decode_queue_.front());
      decode_queue_.pop_front();
      lock.unlock();
      const Bitmap::State result = Decode(job);
      BitmapPtr bitmap = std::move(job.bitmap);
      job = DecodeJob();
      lock.lock();
      if (results_.empty())
        ApplicationQueue()->Post([this] { DeliverResults(); });
      results_.emplace_back(std::move(bitmap), result);
    }
    condition_.wait(lock);
  }
}

Bitmap::State BitmapLoader::Decode(DecodeJob& job) {
  Bitmap& bitmap = *job.bitmap;
  try {
    DecodedImage image;
    switch (job.source) {
      case DecodeJob::kLocalThumbnail:
        image = DecodeLocalThumbnail(job.path);
        break;
      case DecodeJob::kLocalFile:
        if (GetFileSizeAt(job.path) > kMaxImageFileBytes || !ReadWholeFile(job.data, job.path))
          return Bitmap::kFailed;
        [[fallthrough]];
      case DecodeJob::kData:
        if (job.data.empty())
          return Bitmap::kFailed;
        image = DecodeImageData(job.limit.width, job.limit.height, job.data.data(), job.data.size(),
                                job.hint);
        break;
    }
    if (!image)
      return Bitmap::kFailed;
    // Level 0 and the mip levels are made here, off the application thread.
    bitmap.SetBuffer(std::move(image.buffer), true);
    if (job.source != DecodeJob::kLocalThumbnail)
      bitmap.set_native_size(image.native_width, image.native_height);
    bitmap.set_stereo(job.stereo);
    return Bitmap::kLoaded;
  } catch (const std::exception&) {
    // Memory ran out making the levels: the bitmap fails, the thread lives.
    return Bitmap::kFailed;
  }
}

void BitmapLoader::DeliverResults() {
  DCHECK_ON_APPLICATION_THREAD();
  std::deque<std::pair<BitmapPtr, Bitmap::State>> results;
  {
    std::lock_guard<std::mutex> lock(decode_lock_);
    results.swap(results_);
  }
  {
    std::lock_guard<std::recursive_mutex> lock(loader_lock_);
    for (auto& [bitmap, result] : results) {
      if (HttpRequest* request = bitmap->request_) {
        bitmap->request_ = nullptr;
        request->Release();
      }
      active_.erase(bitmap.get());
      bitmap->SetLoadResult(result);
    }
    if (!pending_.empty())
      Dispatch();
  }
  // Bitmaps whose requesters went meanwhile are parked now.
  results.clear();
}

// Releasing and parking.

void BitmapLoader::ReleaseBitmap(Bitmap* bitmap) {
  Instance().Release(bitmap);
}

void BitmapLoader::Release(Bitmap* bitmap) {
  std::lock_guard<std::recursive_mutex> lock(loader_lock_);
  if (bitmap->url().empty()) {
    // Made from pixels: nothing can find it again, so parking would only
    // hold its memory and push useful bitmaps out.
    PostDeletion(bitmap);
    return;
  }
  switch (bitmap->state()) {
    case Bitmap::kPending: {
      auto queued = std::find(pending_.begin(), pending_.end(), bitmap);
      if (queued != pending_.end()) {
        pending_.erase(queued);
      } else if (active_.count(bitmap) && bitmap->request_) {
        HttpRequest* request = bitmap->request_;
        bitmap->request_ = nullptr;
        // Aborts the transfer; no listener call follows.
        request->Release();
        active_.erase(bitmap);
        ApplicationQueue()->Post([this] { Dispatch(); });
      }
      ForgetUrl(bitmap);
      PostDeletion(bitmap);
      return;
    }
    case Bitmap::kLoaded:
    case Bitmap::kFailed:
      // A refused local bitmap was never findable, so it is not kept.
      if (!IsCached(bitmap)) {
        PostDeletion(bitmap);
        return;
      }
      // A failed one stays in the URL cache, standing for its URL.
      if (bitmap->state() == Bitmap::kLoaded)
        Park(bitmap);
      return;
  }
}

BitmapLoader::ParkingCache BitmapLoader::CacheFor(const Bitmap& bitmap) {
  const float side = std::max(bitmap.width(), bitmap.height());
  if (side <= kSmallSide)
    return kSmallCache;
  return side <= kMediumSide ? kMediumCache : kLargeCache;
}

void BitmapLoader::Park(Bitmap* bitmap) {
  std::deque<Bitmap*>& cache = parked_[CacheFor(*bitmap)];
  if (cache.size() >= kCapacity[CacheFor(*bitmap)]) {
    Bitmap* oldest = cache.back();
    cache.pop_back();
    oldest->parked_ = false;
    ForgetUrl(oldest);
    PostDeletion(oldest);
  }
  cache.push_front(bitmap);
  bitmap->parked_ = true;
}

void BitmapLoader::Unpark(Bitmap* bitmap) {
  std::deque<Bitmap*>& cache = parked_[CacheFor(*bitmap)];
  auto it = std::find(cache.begin(), cache.end(), bitmap);
  if (it != cache.end())
    cache.erase(it);
  bitmap->parked_ = false;
}

bool BitmapLoader::IsCached(Bitmap* bitmap) {
  auto [begin, end] = url_cache_.equal_range(bitmap->url());
  return std::any_of(begin, end, [&](const auto& entry) { return entry.second == bitmap; });
}

void BitmapLoader::ForgetUrl(Bitmap* bitmap) {
  auto [begin, end] = url_cache_.equal_range(bitmap->url());
  for (auto it = begin; it != end; ++it) {
    if (it->second == bitmap) {
      url_cache_.erase(it);
      return;
    }
  }
}

void BitmapLoader::PostDeletion(Bitmap* bitmap) {
  ApplicationQueue()->Post([bitmap] { delete bitmap; });
}

// Resources.

BitmapPtr BitmapLoader::GetResourceBitmap(const std::u16string& name) {
  std::lock_guard<std::recursive_mutex> lock(loader_lock_);
  auto found = resource_cache_.find(name);
  if (found != resource_cache_.end())
    return found->second;
  BitmapPtr bitmap;
  std::vector<std::u16string> components;
  SplitPath(name, components);
  const std::u16string folder = GetResourceFolder();
  // Before the host has said where the installation is, nothing was looked
  // for: a later request looks again instead of finding a cached miss.
  if (folder.empty())
    return bitmap;
  const bool inside = !folder.empty() && !components.empty() &&
                      std::none_of(components.begin(), components.end(),
                                   [](const std::u16string& c) { return c == u".."; });
  if (inside) {
    DecodedImage image = DecodeImageFileFull(JoinPath(folder, name));
    if (image)
      bitmap = BitmapPtr(new Bitmap(std::move(image.buffer), 0));
  }
  resource_cache_.emplace(name, bitmap);
  return bitmap;
}

BitmapLoader::Counts BitmapLoader::GetCounts() {
  std::lock_guard<std::recursive_mutex> lock(loader_lock_);
  Counts counts;
  counts.pending = pending_.size();
  counts.active = active_.size();
  counts.urls = url_cache_.size();
  for (int i = 0; i < kCacheCount; ++i)
    counts.parked[i] = parked_[i].size();
  return counts;
}

}  // namespace lumetra
