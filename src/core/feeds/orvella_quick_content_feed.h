#pragma once

// A quick feed: the images of a page, turned into items by a small XML
// document of the program's own format that the page links to (type
// "application/x-orvella-quick"):
//
//   <orvella-quick version="1.0">
//     <src>(.*)/thumbs/(.*)</src>   a pattern an image source must match whole
//     <dst>{1}/full/{2}</dst>       the media URL, "{k}" being group k
//   </orvella-quick>
//
// Each matching image becomes an item: the image is its thumbnail, the
// filled template its content, the image's enclosing link its link and
// guid. The document is the feed's only page. The page's images are taken
// when the feed is made; the pattern runs on the bounded regex engine.
//
// Threading: made on the application thread; ParsePage runs on the loader's
// parse thread and reads only the document and the two lists, which do not
// change after construction.

#include <string>
#include <vector>

#include "src/core/app/dom_node.h"
#include "src/core/app/regex.h"
#include "src/core/feeds/relative_paging_content_feed.h"

namespace lumetra {

inline constexpr char16_t kOrvellaQuickType[] = u"application/x-orvella-quick";

class OrvellaQuickContentFeed : public RelativePagingContentFeed {
 public:
  // A filled template longer than this is no URL; its image gives no item.
  static constexpr size_t kMaxContentUrlLength = 64 * 1024;

  // The page handler's feed: the quick document at |feed_url| over the
  // |images| of the page at |page_url|.
  OrvellaQuickContentFeed(const std::u16string& feed_url,
                          const DomNodeList& images,
                          const std::u16string& page_url);
  // The factory's feed for content source 32: |source_url| names an open
  // page, whose images and first quick link the feed takes. Without such a
  // page it ends with no items.
  explicit OrvellaQuickContentFeed(const std::u16string& source_url);
  ~OrvellaQuickContentFeed() override;

  bool IsHtml() override;
  PageResult ParsePage(const DomDocumentPtr& document, const std::u16string& page_url) override;

  // Appends each image's decoded, resolved source and the link of its
  // nearest enclosing "a" (empty when there is none).
  void CollectImages(const DomNodeList& images, const std::u16string& base_url);
  // One item for one image, when the source matches the pattern whole.
  void MakeItem(const std::u16string& url_template,
                const std::u16string& image_source,
                const RegexPtr& pattern,
                const std::u16string& image_link,
                ContentItemList& items);

  // "{1}", "{2}" ... of |url_template| replaced by the groups of |match|;
  // empty when the result would pass kMaxContentUrlLength.
  static std::u16string FillTemplate(const std::u16string& url_template,
                                     const RegexMatchResult& match);

  const std::vector<std::u16string>& image_sources() const { return imageSources; }
  const std::vector<std::u16string>& image_links() const { return imageLinks; }

 private:
  std::vector<std::u16string> imageSources;
  std::vector<std::u16string> imageLinks;
};

}  // namespace lumetra
