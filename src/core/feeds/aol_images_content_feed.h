#pragma once

// The result pages of the AOL image search as a feed. Every result is an
// anchor around an image whose link carries the full image, the site's
// thumbnail and the page that holds the image; spans marked "prevRes" and
// "nextRes" inside the paging anchors lead to the neighbouring pages.
//
// Threading: as RelativePagingContentFeed; ParsePage reads only its
// arguments.

#include <optional>
#include <string>

#include "src/core/feeds/site_content_feed.h"

namespace lumetra {

class AolImagesContentFeed : public SiteContentFeed {
 public:
  explicit AolImagesContentFeed(const std::u16string& feed_url);

  // Always a readable page; a page without results gives no items.
  PageResult ParsePage(const DomDocumentPtr& document, const std::u16string& page_url) override;
};

// The three parameters of a result link, percent-decoded.
struct AolResultLink {
  std::u16string img;       // the full image
  std::u16string thumburl;  // the site's thumbnail
  std::u16string host;      // the page that holds the image
};

// Empty unless the link's query holds all three (keys in any case).
std::optional<AolResultLink> ParseAolResultLink(const std::u16string& link);

}  // namespace lumetra
