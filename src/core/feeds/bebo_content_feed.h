#pragma once

// The album pages of the Bebo photo site as a feed of one page. A photo on
// a page is a thumbnail image on the site's image hosts ("i" and a number,
// then the image-host label) that links to its single-photo page; every
// size of the photo is made from the thumbnail's address by swapping its
// size folder and size letters.
//
// Threading: as RelativePagingContentFeed. The image pattern is compiled
// from the image-host label when first used (and again only when the label
// changes).

#include <optional>
#include <string>

#include "src/core/feeds/site_content_feed.h"

namespace lumetra {

struct PageElementInfo;

// The label of the site's image hosts, between "i<number>." and the domain
// ending (a key of kSiteHostsSettingsGroup).
inline constexpr char16_t kBeboImageHostLabelKey[] = u"BeboImageHostLabel";
inline constexpr char16_t kDefaultBeboImageHostLabel[] = u"bebo";

class BeboContentFeed : public SiteContentFeed {
 public:
  explicit BeboContentFeed(const std::u16string& feed_url);

  // Always a readable page; never a previous or next page.
  PageResult ParsePage(const DomDocumentPtr& document, const std::u16string& page_url) override;
};

// The parts of a photo thumbnail's address.
struct BeboImageUrl {
  std::u16string base;     // up to the size folder
  std::u16string size;     // "small", "medium", "mediuml" or "large"
  std::u16string photoId;  // between the size folder and the size letters
};

std::optional<BeboImageUrl> MatchBeboImageUrl(const std::u16string& url);
// A photo thumbnail that links to its photo page ("PhotoAlbumID" and
// "PhotoID"), to an album ("PhotoAlbumID" only) or to a profile
// ("Profile.jsp").
bool IsBeboPhotoLink(const PageElementInfo& element);
bool IsBeboAlbumLink(const PageElementInfo& element);
bool IsBeboProfileLink(const PageElementInfo& element);
// The photo id of the element's thumbnail; empty when it is not one.
std::optional<std::u16string> GetBeboPhotoId(const PageElementInfo& element);

}  // namespace lumetra
