#pragma once

// The base of feeds whose items come from a chain of pages that link to each
// other (result pages, album pages, feed pages). It turns the wall's range
// requests into a walk over the pages: the first page from the feed URL, then
// the next page while the wall wants items after the loaded ones and the
// previous page while it wants items before them, one page at a time with a
// short pause between pages. A subclass only reads one loaded page.
//
// Threading: everything runs on the application thread except ParsePage and
// the parse step, which run on the document loader's parse thread. The two
// share only the parsed page, which the parse thread hands over under a lock
// and the application thread takes, and the feed data (locked by the base).

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "src/core/app/async_timer.h"
#include "src/core/app/dom_loader.h"
#include "src/core/feeds/content_feed.h"

namespace lumetra {

// What ParsePage read from one page. parseResult is false when the page is
// not one the feed can read; then nothing else is set.
struct PageResult {
  bool parseResult = false;
  ContentItemList items;
  std::u16string previousPageUrl;
  std::u16string nextPageUrl;
  std::u16string iconUrl;
  std::u16string title;
  // The stylesheet the page names for the feed item, when the reader has
  // one; stored on the feed item before the page's items are added.
  std::optional<std::u16string> feedStylesheetUrl;
};

class RelativePagingContentFeed : public ContentFeed {
 public:
  static constexpr float kDefaultPageDelay = 0.5f;
  enum Direction : int32_t { kFirstPage = 0, kForward = 1, kBackward = 2 };

  RelativePagingContentFeed(const std::u16string& feed_url, uint32_t type);
  ~RelativePagingContentFeed() override;

  void RequestRange(IndexRange range) override;
  void LoadFromDocument(const DomDocumentPtr& document, const std::u16string& url) override;

  // Stops the pause and the running load; what was pending is forgotten.
  virtual void CancelLoading();
  // True: pages are HTML. XML readers answer false.
  virtual bool IsHtml();
  // Reads one page; runs on the parse thread (and on the application thread
  // from LoadFromDocument). It must not touch the item list, the ranges, the
  // signal or the UI; it may make items owned by this feed and store the
  // feed data. Relative URLs it returns are resolved against |page_url|; an
  // empty page URL means there is no such page.
  virtual PageResult ParsePage(const DomDocumentPtr& document, const std::u16string& page_url) = 0;
  // The page the walk needs next, or empty; sets the direction.
  virtual std::u16string NextPageUrl();
  virtual void PageApplied();
  virtual void ApplyPageIcon(const std::u16string& page_url, const std::u16string& icon_url);

  void LoadNextPage();
  void ScheduleNextPage();
  void OnLoaderResult(DomLoaderResults& result);
  void AddPageItems(const std::u16string& page_url,
                    const ContentItemList& page_items,
                    const std::u16string& previous_page_url,
                    const std::u16string& next_page_url,
                    bool parse_result,
                    const std::u16string& page_title);

  LoadFailure GetLoadFailure() const override;

  bool IsLoading() const { return runningLoad != nullptr; }
  bool IsPausing() const { return delayTimer != nullptr; }

  // How the last page ended; tells a feed that could not be loaded from one
  // that loaded but was not a page this feed reads.
  enum class PageOutcome { kNone, kRead, kUnreadable, kFailed };
  PageOutcome lastPageOutcome = PageOutcome::kNone;

  float pageDelay = kDefaultPageDelay;
  int32_t direction = kFirstPage;
  bool firstLoad = true;
  std::u16string nextPageUrl;
  std::u16string previousPageUrl;

 private:
  // What the page result holds for the feed item; on the application thread.
  void ApplyFeedItemState(const PageResult& page);
  void ParseLoadedPage(DomLoaderResults& result);
  void ApplyLoadedPage(DomLoaderResults& result);
  void OnPageFailed(DomLoaderResults& result);
  void FailPage(const std::u16string& page_url);
  void DropRunningLoad();
  // The release of load number |load|: only the running load's release
  // clears it, as a dropped load may be released after the next one began.
  void LoadReleased(uint64_t load);

  DomLoader* runningLoad = nullptr;
  uint64_t runningLoadNumber = 0;
  std::unique_ptr<AsyncTimer> delayTimer;
  // Parsed pages waiting for the application thread, by load. A load that
  // is cancelled after its parse leaves its page here until the next page
  // or the feed's end frees it.
  std::mutex parsedPagesLock;
  std::map<DomLoader*, std::unique_ptr<PageResult>> parsedPages;
};

}  // namespace lumetra
