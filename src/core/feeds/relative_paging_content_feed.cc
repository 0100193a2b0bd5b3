#include "src/core/feeds/relative_paging_content_feed.h"

#include <algorithm>
#include <utility>

#include "src/core/app/string_utils.h"
#include "src/core/app/url.h"

namespace lumetra {

namespace {

IndexRange IntersectRange(IndexRange a, IndexRange b) {
  IndexRange r{std::max(a.begin, b.begin), std::min(a.end, b.end)};
  if (r.end < r.begin)
    return IndexRange{};
  return r;
}

bool Contains(IndexRange outer, IndexRange inner) {
  return outer.begin <= inner.begin && inner.end <= outer.end;
}

// A link back to the page itself (fragment aside, any letter case) would walk
// in a circle.
bool IsSamePage(const std::u16string& a, const std::u16string& b) {
  std::u16string x = Url(a).GetWithoutFragment();
  std::u16string y = Url(b).GetWithoutFragment();
  return CompareNoCase(x.c_str(), y.c_str()) == 0;
}

// A link the walk may follow: another page, and one the feed may fetch (a
// web feed never reaches a local file, whatever its pages link to).
bool IsFollowableLink(const std::u16string& link,
                      const std::u16string& page_url,
                      const LocalReadScope& scope) {
  return !link.empty() && !IsSamePage(link, page_url) && scope.MayFetch(link);
}

}  // namespace

RelativePagingContentFeed::RelativePagingContentFeed(const std::u16string& feed_url,
                                                     uint32_t type)
    : ContentFeed(type, feed_url) {}

RelativePagingContentFeed::~RelativePagingContentFeed() {
  CancelLoading();
}

void RelativePagingContentFeed::RequestRange(IndexRange range) {
  range = IntersectRange(range, bounds);
  if (Contains(loadedRange, range) || Contains(pendingRange, range))
    return;
  pendingRange = range;
  if (firstLoad)
    LoadNextPage();
  else if (!delayTimer && !runningLoad)
    ScheduleNextPage();
}

void RelativePagingContentFeed::LoadReleased(uint64_t load) {
  if (load == runningLoadNumber)
    runningLoad = nullptr;
}

void RelativePagingContentFeed::CancelLoading() {
  delayTimer.reset();
  DropRunningLoad();
  pendingRange = loadedRange;
}

bool RelativePagingContentFeed::IsHtml() {
  return true;
}

std::u16string RelativePagingContentFeed::NextPageUrl() {
  if (loadedRange.begin >= loadedRange.end && direction == kFirstPage)
    return GetUrl();
  // 64-bit: a bound of INT32_MIN or INT32_MAX must not overflow the counts.
  int64_t after = int64_t{std::min(pendingRange.end, bounds.end)} - loadedRange.end;
  int64_t before = int64_t{loadedRange.begin} - std::max(pendingRange.begin, bounds.begin);
  if (after >= before) {
    if (after < 1)
      return {};
    direction = kForward;
    return nextPageUrl;
  }
  if (before < 1)
    return {};
  direction = kBackward;
  return previousPageUrl;
}

void RelativePagingContentFeed::PageApplied() {}

void RelativePagingContentFeed::ApplyPageIcon(const std::u16string&, const std::u16string&) {}

void RelativePagingContentFeed::ApplyFeedItemState(const PageResult& page) {
  // Each page brings its own: a page read for a load that was cancelled is
  // never applied, so its stylesheet cannot land on a later page.
  if (page.feedStylesheetUrl && feedItem)
    feedItem->stylesheetUrl = *page.feedStylesheetUrl;
}

void RelativePagingContentFeed::LoadNextPage() {
  // The timer's task may be what runs this; it is a copy, so the timer can go.
  delayTimer.reset();
  std::u16string url = NextPageUrl();
  if (!runningLoad && !url.empty()) {
    // The release function holds the feed until the load's last report.
    const uint64_t load = ++runningLoadNumber;
    runningLoad = DomLoader::Create(
        url, IsHtml(), [this](DomLoaderResults& result) { OnLoaderResult(result); }, 0,
        [self = shared_from_this(), feed = this, load] { feed->LoadReleased(load); });
    // Only a feed the factory made for a local file has a scope to give.
    runningLoad->AllowLocalRead(GetLocalReadScope());
    // A load that cannot start never reports; end the walk as a failed
    // page would, or the feed would wait for it forever.
    if (!runningLoad->Start())
      FailPage(url);
  }
  firstLoad = false;
}

void RelativePagingContentFeed::ScheduleNextPage() {
  DropRunningLoad();
  std::shared_ptr<ContentFeed> self = shared_from_this();
  auto* feed = this;
  delayTimer.reset(AsyncTimer::Create([self, feed] { feed->LoadNextPage(); }, pageDelay, false));
  delayTimer->Start();
}

void RelativePagingContentFeed::DropRunningLoad() {
  if (DomLoader* load = std::exchange(runningLoad, nullptr))
    load->Cancel();
}

void RelativePagingContentFeed::OnLoaderResult(DomLoaderResults& result) {
  switch (result.status) {
    case DomLoaderResults::kFailed:
      OnPageFailed(result);
      break;
    case DomLoaderResults::kParsed:
      ParseLoadedPage(result);
      break;
    case DomLoaderResults::kCompleted:
      ApplyLoadedPage(result);
      break;
    default:
      break;
  }
}

void RelativePagingContentFeed::ParseLoadedPage(DomLoaderResults& result) {
  auto page = std::make_unique<PageResult>();
  if (result.document)
    *page = ParsePage(result.document, result.url);
  std::lock_guard<std::mutex> lock(parsedPagesLock);
  parsedPages[result.loader] = std::move(page);
}

void RelativePagingContentFeed::ApplyLoadedPage(DomLoaderResults& result) {
  std::unique_ptr<PageResult> page;
  {
    std::lock_guard<std::mutex> lock(parsedPagesLock);
    auto it = parsedPages.find(result.loader);
    if (it != parsedPages.end())
      page = std::move(it->second);
    // Anything else here came from a load that was cancelled after its parse.
    parsedPages.clear();
  }
  if (!page)
    page = std::make_unique<PageResult>();
  // A signal slot below may drop the last outside reference to this feed.
  std::shared_ptr<ContentFeed> keep = shared_from_this();
  ApplyFeedItemState(*page);
  lastPageOutcome = page->parseResult ? PageOutcome::kRead : PageOutcome::kUnreadable;
  ApplyPageIcon(result.url, page->iconUrl);
  AddPageItems(result.url, page->items, page->previousPageUrl, page->nextPageUrl,
               page->parseResult, page->title);
  feedChanged(keep);
  PageApplied();
  if (!page->items.empty())
    ScheduleNextPage();
}

ContentFeed::LoadFailure RelativePagingContentFeed::GetLoadFailure() const {
  switch (lastPageOutcome) {
    case PageOutcome::kFailed:
      return LoadFailure::kNotLoaded;
    case PageOutcome::kUnreadable:
      return LoadFailure::kUnreadable;
    default:
      return LoadFailure::kNone;
  }
}

void RelativePagingContentFeed::OnPageFailed(DomLoaderResults& result) {
  FailPage(result.url);
}

void RelativePagingContentFeed::FailPage(const std::u16string& page_url) {
  std::shared_ptr<ContentFeed> keep = shared_from_this();
  DropRunningLoad();
  lastPageOutcome = PageOutcome::kFailed;
  AddPageItems(page_url, {}, {}, {}, false, {});
  bounds = loadedRange;
  feedChanged(keep);
  PageApplied();
}

void RelativePagingContentFeed::AddPageItems(const std::u16string& page_url,
                                             const ContentItemList& page_items,
                                             const std::u16string& previous_page_url,
                                             const std::u16string& next_page_url,
                                             bool parse_result,
                                             const std::u16string& page_title) {
  title = page_title;
  bool usable = parse_result && !page_items.empty();
  std::u16string previous =
      usable && IsFollowableLink(previous_page_url, page_url, GetLocalReadScope())
          ? previous_page_url
          : std::u16string();
  std::u16string next = usable && IsFollowableLink(next_page_url, page_url, GetLocalReadScope())
                            ? next_page_url
                            : std::u16string();
  int32_t n = static_cast<int32_t>(page_items.size());
  switch (direction) {
    case kFirstPage:
      nextPageUrl = next;
      previousPageUrl = previous;
      loadedRange = IndexRange{0, n};
      for (const ContentItemPtr& item : page_items)
        AddItem(page_url, item, true);
      break;
    case kForward:
      nextPageUrl = next;
      loadedRange.end += n;
      for (const ContentItemPtr& item : page_items)
        AddItem(page_url, item, true);
      break;
    case kBackward:
      previousPageUrl = previous;
      loadedRange.begin -= n;
      for (auto it = page_items.rbegin(); it != page_items.rend(); ++it)
        AddItem(page_url, *it, false);
      break;
    default:
      break;
  }
  if (nextPageUrl.empty())
    bounds.end = loadedRange.end;
  if (previousPageUrl.empty())
    bounds.begin = loadedRange.begin;
}

void RelativePagingContentFeed::LoadFromDocument(const DomDocumentPtr& document,
                                                 const std::u16string& url) {
  if (!document)
    return;
  direction = kFirstPage;
  PageResult page = ParsePage(document, url);
  ApplyFeedItemState(page);
  lastPageOutcome = page.parseResult ? PageOutcome::kRead : PageOutcome::kUnreadable;
  AddPageItems(url, page.items, page.previousPageUrl, page.nextPageUrl, page.parseResult,
               page.title);
}

}  // namespace lumetra
