#include "src/core/feeds/local_file_content_feed.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "src/core/app/application_thread.h"
#include "src/core/app/file.h"
#include "src/core/app/file_utils.h"
#include "src/core/app/string_utils.h"
#include "src/core/app/thread_queue.h"
#include "src/core/app/worker_pool.h"
#include "src/core/app/xml_namespaces.h"
#include "src/core/app/xml_writer.h"
#include "src/core/feeds/image_metadata.h"

namespace lumetra {

namespace {

constexpr char16_t kThumbnailPrefix[] = u"thumbnail:";
constexpr char16_t kVolumesPrefix[] = u"/Volumes/";

// Declarations of the prefixes the description's metadata elements use.
std::u16string PhotoNamespaces() {
  return std::u16string(u"xmlns:exif=\"") + kPicasaExifNamespaceUri + u"\" xmlns:gphoto=\"" +
         kPicasaPhotoNamespaceUri + u"\"";
}

// An entry of unknown type and size, without referer.
MediaContent MediaAt(std::u16string url) {
  MediaContent media;
  media.url = std::move(url);
  return media;
}

void WriteName(const std::u16string& path, XmlWriter& writer) {
  // Lossless and well-formed: bytes that are not UTF-8 are written as "%XX".
  writer.WriteElement("filename", Utf8ToWideString(WideToUtf8EscapingBytes(path)));
}

// Describing a file means opening and reading it, so the files of one step
// are described by the feed worker and these helpers side by side.
constexpr int kDescribeHelpers = 3;
// A helper stuck on one file (a stalled mount) holds the step up this long
// at most; that file is then listed by its name alone.
constexpr auto kDescribeWait = std::chrono::seconds(30);

WorkerPool* GetDescribePool() {
  static auto* pool = new WorkerPool(kDescribeHelpers);
  return pool;
}

// The descriptions of one step's files; each file is taken by one thread,
// the next not yet taken, so the files get done in about their order.
struct DescribeJob {
  explicit DescribeJob(std::vector<std::u16string> files)
      : paths(std::move(files)), texts(paths.size()), described(paths.size()) {}

  void Work() {
    for (;;) {
      const size_t i = next.fetch_add(1);
      if (i >= paths.size())
        return;
      std::u16string text = LocalFileContentFeed::DescribeFile(paths[i]);
      std::lock_guard<std::mutex> lock(mutex);
      texts[i] = std::move(text);
      described[i] = true;
      if (++completed == paths.size())
        finished.notify_all();
    }
  }

  const std::vector<std::u16string> paths;
  std::atomic<size_t> next{0};
  std::mutex mutex;
  std::condition_variable finished;
  // Guarded by |mutex|.
  std::vector<std::u16string> texts;
  std::vector<bool> described;
  size_t completed = 0;
};

bool IsListedImage(const DirContentsIterator::Entry& entry) {
  using Entry = DirContentsIterator::Entry;
  return (entry.kind & Entry::kFile) && !(entry.kind & Entry::kSystem) &&
         IsSupportedImageFileName(entry.path);
}

}  // namespace

std::u16string LocalFolderNavBarText(const std::u16string& path) {
  std::vector<std::u16string> components;
  std::u16string rest = path;
  if (!rest.empty()) {
    do {
      components.insert(components.begin(), PathForDisplay(GetFileNameOf(rest)));
    } while (GetParentFolder(rest, rest));
  }
  if (StartsWith(path, kVolumesPrefix) && !components.empty())
    components.erase(components.begin());
  std::u16string text;
  for (const std::u16string& component : components) {
    if (!text.empty())
      text += kNavBarPathSeparator;
    text += component;
  }
  return text;
}

LocalFileContentFeed::LocalFileContentFeed(const std::u16string& source_url)
    : ContentFeed(ContentSources::kLocalFile, source_url),
      folderIterator(DirContentsIterator::Create(FileUrlToPath(source_url))) {
  SetNavBarIcon(kLocalFeedIconUrl);
  SetNavBarText(LocalFolderNavBarText(FileUrlToPath(source_url)));
  bounds.begin = 0;
}

void LocalFileContentFeed::Initialize() {
  ContentFeed::Initialize();
  feedItem->stylesheetUrl = kPhotographyStylesheetUrl;
  GetPropertyGroup()->Set(kLocalModeKey, u"true", PropertyGroup::kChangeCopied);
}

void LocalFileContentFeed::RequestRange(IndexRange range) {
  DCHECK_ON_APPLICATION_THREAD();
  // Asked again after the change signal; the begin does not matter, the
  // feed only grows at its end.
  if (exhaustedFlag || requestedCount >= 1)
    return;
  const int32_t n = std::max(range.end - loadedRange.end, 0);
  requestedCount = n;
  if (n == 0)
    return;
  auto self = std::static_pointer_cast<LocalFileContentFeed>(shared_from_this());
  GetFeedWorkerPool()->Post([self, iterator = folderIterator, n]() mutable {
    ReadEntries(std::move(self), iterator, n);
  });
}

void LocalFileContentFeed::ReadEntries(std::shared_ptr<LocalFileContentFeed> feed,
                                       const std::shared_ptr<DirContentsIterator>& iterator,
                                       int32_t count) {
  std::vector<std::u16string> paths;
  DirContentsIterator::Entry entry;
  while (static_cast<int32_t>(paths.size()) < count && iterator->Next(&entry)) {
    if (IsListedImage(entry))
      paths.push_back(entry.path);
  }
  // The job outlives a helper that is late, so it never writes into freed
  // memory.
  auto job = std::make_shared<DescribeJob>(std::move(paths));
  const size_t helpers = std::min<size_t>(kDescribeHelpers, job->paths.size() / 2);
  for (size_t i = 0; i < helpers; ++i)
    GetDescribePool()->Post([job] { job->Work(); });
  job->Work();
  ContentItemList items;
  {
    std::unique_lock<std::mutex> lock(job->mutex);
    job->finished.wait_for(lock, kDescribeWait, [&] { return job->completed == job->paths.size(); });
    for (size_t i = 0; i < job->paths.size(); ++i) {
      MakeItem(job->paths[i], job->described[i] ? job->texts[i] : DescribeName(job->paths[i]), items,
               feed);
    }
  }
  // The worker's reference goes with the task, so that the feed is never
  // let go, and destroyed, on this thread.
  ApplicationQueue()->Post(
      [feed = std::move(feed), made = std::move(items)] { ApplyEntries(feed, made); });
}

void LocalFileContentFeed::MakeItem(const std::u16string& path,
                                    const std::u16string& description,
                                    ContentItemList& items,
                                    const std::shared_ptr<ContentFeed>& feed) {
  const std::u16string file_url = PathToFileUrl(path);
  if (file_url.empty())
    return;
  auto item = std::make_shared<ContentItem>(feed);
  item->guid = file_url;
  item->link = file_url;
  // A name that is not UTF-8 is shown with replacement characters; the URLs
  // keep its bytes.
  item->title = PathForDisplay(GetFileNameOf(path));
  item->sendable = false;
  item->collectable = false;
  item->thumbnails.push_back(MediaAt(kThumbnailPrefix + file_url));
  item->contents.push_back(MediaAt(file_url));
  item->mediaRss = item->WriteMediaRss(PhotoNamespaces(), description);
  items.push_back(std::move(item));
}

std::u16string LocalFileContentFeed::DescribeName(const std::u16string& path) {
  XmlWriter writer(0, false);
  WriteName(path, writer);
  return writer.GetText();
}

std::u16string LocalFileContentFeed::DescribeFile(const std::u16string& path) {
  XmlWriter writer(0, false);
  WriteName(path, writer);
  const std::u16string size = FormatFileSize(path);
  if (!size.empty())
    writer.WriteElement("file-size", size);
  ReadImageMetadata(path, writer);
  return writer.GetText();
}

void LocalFileContentFeed::ApplyEntries(const std::shared_ptr<LocalFileContentFeed>& feed,
                                        const ContentItemList& items) {
  DCHECK_ON_APPLICATION_THREAD();
  for (const ContentItemPtr& item : items)
    feed->AddItem(feed->GetUrl(), item, true);
  // The loaded range counts the items the list really holds: a full list
  // drops what comes after, and ends the feed like an exhausted folder.
  const int32_t held = static_cast<int32_t>(feed->GetItems().size());
  feed->loadedRange.end = held;
  if (static_cast<int32_t>(items.size()) < feed->requestedCount || held >= feed->maxItems) {
    feed->exhaustedFlag = true;
    feed->loadedRange = IndexRange{0, held};
    feed->bounds = IndexRange{0, held};
  }
  feed->requestedCount = 0;
  feed->feedChanged.emit(feed);
}

}  // namespace lumetra
