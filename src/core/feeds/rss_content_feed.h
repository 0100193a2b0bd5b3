#pragma once

// The paged web feed whose pages are syndication documents: RSS 2.0 with a
// "channel", Atom 1.0 and 0.3 feeds, either of them with Media RSS elements
// and elements of the layout namespace. Reading is split so that ad answers
// (ParseDocument, AdoptItems) and script feeds (ParseItem) reuse it.
//
// Threading: ParsePage and the static readers run on whatever thread calls
// them (the loader's parse thread for pages) and touch only the document,
// the new items and the RssDocument. The page's feed-level stylesheet goes
// back in the page result and is stored on the feed item on the application
// thread before the page's items are added. Media URLs outside the web are
// dropped unless they are files the feed's scope allows (ParsePage); the
// static readers keep web media only.

#include <map>
#include <string>

#include "src/core/app/dom_document.h"
#include "src/core/feeds/relative_paging_content_feed.h"

namespace lumetra {

// Items whose media:category carries this scheme and the text "ad" are
// advertisements.
inline constexpr char16_t kAdCategoryScheme[] = u"http://www.orvella.com/schema";

// One syndication document as read.
struct RssDocument {
  ContentItemList items;  // document order
  std::u16string previousUrl;
  std::u16string nextUrl;
  std::u16string iconUrl;
  std::u16string title;
  std::u16string stylesheetUrl;
  DomNodePtr stylesheetLink;
  DomNodePtr feedData;  // a deep copy of the layout namespace's feedData
  DomDocumentPtr document;
  // The element each item was read from.
  std::map<const ContentItem*, DomNodePtr> itemElements;
};

class RssContentFeed : public RelativePagingContentFeed, public has_slots {
 public:
  enum MediaKind { kThumbnail, kContent };

  explicit RssContentFeed(const std::u16string& feed_url);
  ~RssContentFeed() override;

  bool IsHtml() override;
  PageResult ParsePage(const DomDocumentPtr& document, const std::u16string& page_url) override;
  void ApplyPageIcon(const std::u16string& page_url, const std::u16string& icon_url) override;

  // True when |document| is an RSS or Atom document. Each item's Media RSS
  // text is written as the item is read, except where AdoptItems changes
  // the element first.
  static bool ParseDocument(const std::u16string& base_url,
                            const DomDocumentPtr& document,
                            RssDocument& out);
  // Gives each item its feed and stylesheet, and its Media RSS text where
  // ParseDocument left none; every item must have been read into |rss|.
  static void AdoptItems(const std::shared_ptr<ContentFeed>& feed,
                         const ContentItemList& items,
                         RssDocument& rss);
  // A new item without feed from an "item" or "entry" element. The element
  // may be changed (contents regrouped by rank, blog sizes added).
  static ContentItemPtr ParseItem(const DomNodePtr& item_element,
                                  const DomDocumentPtr& document,
                                  const std::u16string& base_url);
  // Blog-hosted feeds name only a small cropped thumbnail; this adds the
  // larger sizes the host serves under the same name.
  static void AddBlogImageSizes(const std::u16string& base_url,
                                const DomNodePtr& item_element,
                                const DomDocumentPtr& document);

};

}  // namespace lumetra
