#pragma once

// The album and slideshow pages of the Kodak Gallery as a feed of one page.
// A photo is an album thumbnail on the site's image host (or, on a
// slideshow page, an image whose id starts with "well_img_"); the site
// serves every photo under one stem with a suffix per size.
//
// Threading: as RelativePagingContentFeed. The key pattern and the list of
// excluded pages are made once and only read.

#include <optional>
#include <string>

#include "src/core/feeds/site_content_feed.h"

namespace lumetra {

struct PageElementInfo;

// The site's image host name up to and including the dot after the site's
// label (a key of kSiteHostsSettingsGroup).
inline constexpr char16_t kKodakImageHostPrefixKey[] = u"KodakImageHostPrefix";
inline constexpr char16_t kDefaultKodakImageHostPrefix[] = u"images.kodakgallery.";

class KodakContentFeed : public SiteContentFeed {
 public:
  explicit KodakContentFeed(const std::u16string& feed_url);

  // Always a readable page; never a previous or next page.
  PageResult ParsePage(const DomDocumentPtr& document, const std::u16string& page_url) override;
};

// An image of the image host under "/photos".
bool IsKodakAlbumThumbnail(const PageElementInfo& element);
// An image of the image host that links to an album ("/BrowsePhotos.jsp?").
bool IsKodakAlbumLink(const PageElementInfo& element);
// A photo of a slideshow page.
bool IsKodakSlideshowPhoto(const PageElementInfo& element);
bool IsKodakPhotoViewPage(const PageElementInfo& element);
// The store, ordering and slideshow pages, which offer no element.
bool IsKodakExcludedPage(const PageElementInfo& element);
// The address up to the size suffix and ".jpg"; empty without ".jpg".
std::optional<std::u16string> GetKodakImageKey(const std::u16string& source);

}  // namespace lumetra
