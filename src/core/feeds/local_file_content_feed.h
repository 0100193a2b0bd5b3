#pragma once

// The image files of one local folder, named by a file URL. Made only by
// ContentFeed::Create for a caller whose scope allows the folder (the
// person's own choice); it then reads that folder only, and its items'
// pictures load with its scope. The folder is listed a few files at a time
// as the wall asks for more, in the order the file system gives; it has no
// pages, so the feed only grows at its end until the folder is exhausted.
// Folders, links to folders and other entries that are no files are passed
// over, never entered.
//
// Threading: made, asked and changed on the application thread. The listing
// and the items are made on the feed worker pool's one thread, which touches
// nothing of the feed but its reference; the files' descriptions (with the
// metadata read) are made there and on a few helper threads side by side;
// the application thread adds the items (ApplyEntries). The folder
// iterator is used by one read at a time: a read starts only after the last
// one was applied.

#include <cstdint>
#include <memory>
#include <string>

#include "src/core/app/dir_contents_iterator.h"
#include "src/core/feeds/content_feed.h"

namespace lumetra {

inline constexpr char16_t kLocalModeKey[] = u"com.orvella.local-mode";
inline constexpr char16_t kPhotographyStylesheetUrl[] = u"resource:/photography.xslt";
inline constexpr char16_t kLocalFeedIconUrl[] = u"resource:images/site.local.png";
// Space, a small right-pointing triangle, a no-break space.
inline constexpr char16_t kNavBarPathSeparator[] = u" \u25B8\u00A0";

class LocalFileContentFeed : public ContentFeed {
 public:
  explicit LocalFileContentFeed(const std::u16string& source_url);

  void RequestRange(IndexRange range) override;
  void Initialize() override;

  // The worker's step: up to |count| items of the next supported image
  // files of the listing, then ApplyEntries posted to the application
  // thread, which |feed| goes with.
  static void ReadEntries(std::shared_ptr<LocalFileContentFeed> feed,
                          const std::shared_ptr<DirContentsIterator>& iterator,
                          int32_t count);
  // Appends the item of the file at |path| to |items|, with |description|
  // (DescribeFile's) in its Media RSS text.
  static void MakeItem(const std::u16string& path,
                       const std::u16string& description,
                       ContentItemList& items,
                       const std::shared_ptr<ContentFeed>& feed);
  // The file's elements of its Media RSS text: "filename", "file-size" when
  // the size is known, then the image metadata, on one line. Any thread.
  static std::u16string DescribeFile(const std::u16string& path);
  // The "filename" element alone, for a file whose reading did not end.
  static std::u16string DescribeName(const std::u16string& path);
  // The application thread's step: the items are added, the loaded end
  // moves on, a short read ends the feed, and the change is announced.
  static void ApplyEntries(const std::shared_ptr<LocalFileContentFeed>& feed,
                           const ContentItemList& items);

  bool exhausted() const { return exhaustedFlag; }
  // The files asked of the read under way; 0 when none runs.
  int32_t requested_count() const { return requestedCount; }

 private:
  const std::shared_ptr<DirContentsIterator> folderIterator;
  int32_t requestedCount = 0;
  bool exhaustedFlag = false;
};

// The components of |path| from its root down, for the navigation bar; a
// path under "/Volumes/" loses its first one.
std::u16string LocalFolderNavBarText(const std::u16string& path);

}  // namespace lumetra
