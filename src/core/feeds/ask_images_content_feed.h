#pragma once

// The result pages of the Ask image search as a feed. A result is an image
// with an anchor beside or around it whose link, once decoded, names the
// full image ("imagesrc") and the result's page ("desturi"); anchors of the
// class "L7" labelled "Prev" and "Next" lead to the neighbouring pages.
//
// Threading: as RelativePagingContentFeed; ParsePage reads only its
// arguments. SetAskJssZero's pattern is compiled once and only read.

#include <optional>
#include <string>

#include "src/core/feeds/site_content_feed.h"

namespace lumetra {

// Images whose address holds this host are the site's own, not results (a
// key of kSiteHostsSettingsGroup; empty turns the test off).
inline constexpr char16_t kAskExcludedImageHostKey[] = u"AskExcludedImageHost";
inline constexpr char16_t kDefaultAskExcludedImageHost[] = u"sponsored.ask.com";

class AskImagesContentFeed : public SiteContentFeed {
 public:
  explicit AskImagesContentFeed(const std::u16string& feed_url);

  // Always a readable page; a page without results gives no items.
  PageResult ParsePage(const DomDocumentPtr& document, const std::u16string& page_url) override;
};

// The two parameters of a result link, percent-decoded.
struct AskResultLink {
  std::u16string imagesrc;  // the full image
  std::u16string desturi;   // the result's page
};

// The site serves the plain result pages only with "jss=0": the last
// "jss=" digit becomes 0, or "&jss=0" is appended; empty stays empty.
void SetAskJssZero(std::u16string& url);
// The anchor among the children of the image's parent, else of the nearest
// ancestor that has one among its children; empty when none has.
DomNodePtr FindAnchorNearImage(const DomNodePtr& image);
// Empty unless the decoded link's query holds both (keys in any case).
std::optional<AskResultLink> ParseAskResultLink(const std::u16string& link);
// The first "L7" anchor whose text holds |label|, resolved and with "jss=0";
// empty when there is none.
std::u16string FindAskPagingLink(const std::u16string& label,
                                 const DomDocumentPtr& document,
                                 const std::u16string& page_url);

}  // namespace lumetra
