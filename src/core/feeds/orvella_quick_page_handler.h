#pragma once

// Finds the quick-feed links ("link" elements of type
// "application/x-orvella-quick") of a visited page, makes one quick feed per
// distinct link over the page's images, and once a feed delivers makes the
// page launchable and records its items' links, media URLs and guids, so
// that a picture on the page can be mapped to the feed and item that show
// it. URL values are recorded and looked up percent-decoded, once.
//
// Every feed it makes passes the feed factory's gate with the page's
// local-read scope, so a page from the web never opens a local quick
// document. Pending feeds know their page by number only.
//
// Threading: the application thread only.

#include <map>
#include <memory>
#include <string>

#include "src/core/app/signals.h"
#include "src/core/feeds/rss_page_handler.h"
#include "src/core/feeds/web_page_handler.h"

namespace lumetra {

class OrvellaQuickPageHandler : public WebPageHandler, public has_slots {
 public:
  // One page's records.
  class OrvellaQuickContext : public WebPageHandler::Context {
   public:
    // As feed discovery's, keyed by the link element's id and "*".
    FeedItemRecords itemRecords;
  };

  OrvellaQuickPageHandler();
  ~OrvellaQuickPageHandler() override;

  void pageLoaded(WebPage* page) override;
  void pageUnloaded(WebPage* page) override;
  bool CanHandle(WebPage* page, const PageElementInfo& element) override;
  bool CreateFeedForElement(WebPage* page,
                            const PageElementInfo& element,
                            ContentFeedPtr& feed,
                            ContentItemPtr& item) override;
  bool GetFeedForPage(WebPage* page, ContentFeedPtr& feed) override;

  // A feed made by pageLoaded reported its page (or its failure).
  void OnFeedChanged(std::shared_ptr<ContentFeed> feed);
  bool MatchElement(const std::u16string& page_url,
                    const PageElementInfo& element,
                    OrvellaQuickContext& context,
                    ContentFeedPtr& feed,
                    ContentItemPtr& item);
  static bool FindRecord(const OrvellaQuickContext& context,
                         const std::u16string& key,
                         const std::u16string& attribute,
                         const std::u16string& value,
                         ContentFeedPtr& feed,
                         ContentItemPtr& item);

 private:
  struct Pending {
    std::u16string elementId;
    int32_t pageId = 0;
  };
  OrvellaQuickContext* ContextOf(WebPage* page) const;

  std::map<ContentFeedPtr, Pending> pendingFeeds;
};

}  // namespace lumetra
