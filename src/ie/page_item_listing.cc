#include "src/ie/page_item_listing.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "src/core/app/shared_service_mgr.h"
#include "src/core/app/signals.h"
#include "src/core/app/string_utils.h"
#include "src/core/feeds/content_feed.h"
#include "src/core/feeds/content_item.h"
#include "src/core/feeds/java_script_content_feed.h"
#include "src/core/feeds/java_script_page_handler.h"
#include "src/core/feeds/local_file_content_feed.h"
#include "src/core/feeds/open_search_provider.h"
#include "src/core/feeds/relative_paging_content_feed.h"
#include "src/core/feeds/search_providers.h"
#include "src/core/feeds/web_page.h"
#include "src/ie/plugin_ie.h"
#include "src/ie/thread_queue_ie.h"

namespace lumetra {
namespace {

// A feed that has not answered by then is reported as such; nothing else
// waits on time.
constexpr auto kFeedWaitLimit = std::chrono::seconds(60);
// Room made for a line at once; longer lines grow.
constexpr size_t kLineRoom = 160;

// Appends |text| as one field: tabs and line breaks would split the line.
// A listing is mostly ASCII, which goes over unit by unit.
void AppendField(std::string& line, const std::u16string& text) {
  const auto blank = [](char c) { return c == '\t' || c == '\n' || c == '\r' ? ' ' : c; };
  const size_t start = line.size();
  const size_t size = text.size();
  line.resize(start + size);
  // Through plain pointers: a store into the line could otherwise be the
  // text's own size or buffer, read again at every unit.
  const char16_t* from = text.data();
  char* to = line.data() + start;
  size_t i = 0;
  for (; i < size && from[i] < 0x80; ++i)
    to[i] = blank(static_cast<char>(from[i]));
  if (i == size)
    return;
  line.resize(start);
  line += WideToUtf8String(text);
  for (size_t k = start; k < line.size(); ++k)
    line[k] = blank(line[k]);
}

std::string Field(const std::u16string& text) {
  std::string out;
  AppendField(out, text);
  return out;
}

// Lives on the application thread while it listens to the feed; the waiting
// caller reads the outcome under the mutex.
class Listing : public has_slots {
 public:
  void Watch(const ContentFeedPtr& feed) {
    // A folder is listed whole: it is read until it ends.
    if (auto* folder = dynamic_cast<LocalFileContentFeed*>(feed.get())) {
      if (folder->exhausted()) {
        Finish(feed);
        return;
      }
      watched = feed;
      feed->feedChanged.connect(this, &Listing::OnChanged);
      feed->RequestRange({0, feed->maxItems});
      return;
    }
    // A feed that already answered has items or known bounds.
    if (!feed->GetItems().empty() || feed->bounds != IndexRange{INT32_MIN, INT32_MAX}) {
      Finish(feed);
      return;
    }
    watched = feed;
    held = feed;
    feed->feedChanged.connect(this, &Listing::OnChanged);
  }
  void OnChanged(std::shared_ptr<ContentFeed> feed) {
    auto* folder = dynamic_cast<LocalFileContentFeed*>(feed.get());
    if (folder && !folder->exhausted()) {
      // Someone else's shorter read came first.
      feed->RequestRange({0, feed->maxItems});
      return;
    }
    Finish(feed);
  }

  void Finish(const ContentFeedPtr& feed) {
    std::vector<std::string> made;
    made.reserve(feed->GetItems().size());
    int index = 0;
    std::string line;
    for (const ContentItemPtr& item : feed->GetItems()) {
      const std::vector<MediaContent> thumbnails = item->GetThumbnailsOrPicture();
      line.clear();
      line.reserve(kLineRoom);
      line += std::to_string(index++);
      line += '\t';
      AppendField(line, item->title);
      line += '\t';
      AppendField(line, item->contents.empty() ? std::u16string() : item->contents[0].url);
      line += '\t';
      AppendField(line, thumbnails.empty() ? std::u16string() : thumbnails[0].url);
      line += '\t';
      AppendField(line, item->link);
      made.push_back(std::move(line));
    }
    const bool own_address = feed == own;
    Stop();
    if (!made.empty()) {
      if (found)
        found(feed);
      Answer(kOrvellaListOk, std::move(made));
      return;
    }
    // A script feed that gave up says why.
    if (auto* script = dynamic_cast<JavaScriptContentFeed*>(feed.get());
        script && !script->failure.empty()) {
      Answer(kOrvellaListRefused, {"the script feed " + WideToUtf8String(feed->GetUrl()) +
                                   " stopped: " + script->failure});
      return;
    }
    auto* paged = dynamic_cast<RelativePagingContentFeed*>(feed.get());
    using Outcome = RelativePagingContentFeed::PageOutcome;
    const Outcome outcome = paged ? paged->lastPageOutcome : Outcome::kRead;
    int answer = kOrvellaListNoItems;
    if (own_address && outcome != Outcome::kRead)
      // The page loaded, but its own address gives no feed: the page simply
      // has none (a page too large to read as a feed fails here too).
      answer = kOrvellaListNoFeed;
    else if (outcome == Outcome::kFailed)
      answer = kOrvellaListFeedFailed;
    else if (outcome == Outcome::kUnreadable)
      answer = kOrvellaListNotAFeed;
    Answer(answer, {WideToUtf8String(feed->GetUrl())});
  }
  void Answer(int answer, std::vector<std::string> made = {}) {
    std::lock_guard<std::mutex> lock(mutex);
    if (done)
      return;
    result = answer;
    lines = std::move(made);
    done = true;
    changed.notify_all();
  }
  void Stop() {
    if (ContentFeedPtr feed = watched.lock())
      feed->feedChanged.disconnect(this);
    watched.reset();
    own.reset();
    held.reset();
  }

  std::mutex mutex;
  std::condition_variable changed;
  bool done = false;
  int result = kOrvellaListTimedOut;
  std::vector<std::string> lines;
  ContentFeedPtr own;  // a feed made for the page's own address
  // Told of the feed when it has answered with items, before the answer.
  std::function<void(const ContentFeedPtr&)> found;

 private:
  ContentFeedPtr held;  // kept while it is watched: nobody else may hold it
  std::weak_ptr<ContentFeed> watched;
};

}  // namespace
}  // namespace lumetra

namespace lumetra {
namespace {

// Posts |start| to the application thread with a new listing, waits for its
// answer and hands the lines to |emit|.
int RunListing(const std::function<void(const std::shared_ptr<Listing>&)>& start,
               void (*emit)(const char* line, void* context),
               void* context,
               std::function<void(const ContentFeedPtr&)> found = nullptr) {
  ThreadQueueIE* queue = ThreadQueueIE::Instance();
  if (queue->IsOwningThread())
    return kOrvellaListTimedOut;  // it would wait for itself
  auto listing = std::make_shared<Listing>();
  listing->found = std::move(found);
  queue->Post([listing, start] { start(listing); });
  int result;
  std::vector<std::string> lines;
  {
    std::unique_lock<std::mutex> lock(listing->mutex);
    listing->changed.wait_for(lock, kFeedWaitLimit, [&] { return listing->done; });
    result = listing->result;
    // Answered once: nothing reads the lines after this.
    lines = std::move(listing->lines);
  }
  // The feed's signal may still name the listing: it lets go on its own
  // thread.
  queue->Post([listing] { listing->Stop(); });
  if (result != kOrvellaListTimedOut && emit) {
    for (const std::string& line : lines)
      emit(line.c_str(), context);
  }
  return result;
}

void StartSearch(const std::shared_ptr<Listing>& listing,
                 const std::u16string& name,
                 const std::u16string& query) {
  SearchProviders& registry = SearchProviders::Instance();
  SearchProvider* provider = registry.defaultProvider;
  if (!name.empty()) {
    provider = SearchProviders::FindProvider(registry.activeProviders, name);
    if (!provider)
      provider = SearchProviders::FindProvider(registry.allProviders, name);
  }
  if (!provider) {
    std::vector<std::string> offered;
    for (SearchProvider* active : registry.activeProviders)
      offered.push_back(Field(active->GetName()));
    listing->Answer(kOrvellaListNoProvider, std::move(offered));
    return;
  }
  if (!provider->GetLayoutUrl().empty()) {
    listing->Answer(kOrvellaListLayoutSearch,
                    {Field(provider->GetLayoutUrl()) + "\t" +
                     Field(OpenSearchProvider::ExpandUrlTemplate(*provider, query))});
    return;
  }
  std::string why;
  ContentFeedPtr feed = provider->CreateFeed(query, &why);
  if (!feed) {
    listing->Answer(kOrvellaListRefused, {why});
    return;
  }
  // As the feed controller marks a search's feed. A script feed answers
  // once its page's script does, or gives up (the reason is logged), within
  // the listing's limit.
  feed->siteName = provider->GetName();
  feed->searchQuery = query;
  listing->Watch(feed);
  feed->RequestRange({0, 1});
}

}  // namespace
}  // namespace lumetra

int OrvellaListSearchItems(const char* provider,
                           const char* query,
                           void (*emit)(const char* line, void* context),
                           void* context) {
  using namespace lumetra;
  // A search needs the registry and the configuration, which start-up makes.
  SharedServiceMgr::Instance().EnsureInitialized();
  const std::u16string name = provider ? Utf8ToWideString(provider) : std::u16string();
  const std::u16string text = query ? Utf8ToWideString(query) : std::u16string();
  return RunListing(
      [name, text](const std::shared_ptr<Listing>& listing) { StartSearch(listing, name, text); },
      emit, context);
}

namespace lumetra {
namespace {

void StartActivePage(const std::shared_ptr<Listing>& listing) {
  WebPage* page = PluginIE::Instance()->GetActivePage();
  if (!page) {
    listing->Answer(kOrvellaListNoPage);
    return;
  }
  if (!page->feeds.empty()) {
    listing->Watch(page->feeds[0]);
    return;
  }
  std::shared_ptr<JavaScriptPageHandler> handler = page->pageHandlerRef.lock();
  // Until the page has loaded it is not known whether a site script serves
  // it; a listing asked for early must not wait for a script that never
  // comes.
  if (handler && !handler->HandlingKnown()) {
    handler->loadWaiters.push_back([listing] {
      bool answered;
      {
        std::lock_guard<std::mutex> lock(listing->mutex);
        answered = listing->done;
      }
      if (!answered)
        StartActivePage(listing);
    });
    return;
  }
  // A page its site script serves: the feed of its script object, once
  // the script has registered it.
  if (handler && !handler->builtInHandlersEnabled) {
    std::weak_ptr<JavaScriptPageHandler> weak = handler;
    auto from_script = [listing, weak] {
      auto ready = weak.lock();
      WebPage* served = ready ? ready->GetWebPage() : nullptr;
      ContentFeedPtr feed = served ? ready->GetFeedForPage(served) : nullptr;
      if (!feed) {
        listing->Answer(kOrvellaListNoFeed);
        return;
      }
      listing->Watch(feed);
      feed->RequestRange({0, 1});
    };
    if (handler->scriptObject)
      from_script();
    else
      handler->waiters.push_back(from_script);
    return;
  }
  // A page without feeds may be a feed itself: read its address as one.
  // Read as the page may read: a local feed only when it is the person's own.
  ContentFeedPtr feed = ContentFeed::CreateForUrl(page->url, page->localScope);
  if (!feed) {
    listing->Answer(kOrvellaListNoFeed);
    return;
  }
  listing->own = feed;
  listing->Watch(feed);
  feed->RequestRange({0, 1});
}

}  // namespace

int FindActivePageFeed(std::function<void(const ContentFeedPtr&)> found,
                       void (*emit)(const char* line, void* context), void* context) {
  return RunListing(&StartActivePage, emit, context, std::move(found));
}

}  // namespace lumetra

int OrvellaListActivePageItems(void (*emit)(const char* line, void* context), void* context) {
  return lumetra::FindActivePageFeed(nullptr, emit, context);
}
