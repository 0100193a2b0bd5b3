#pragma once

// The album pages of the Friendster photo site as a feed. A photo is an
// image under "/photos/" that links under "/photos/"; its sizes differ only
// in the letter before ".jpg". The anchors "next >" and "< prev" lead to the
// album's neighbouring pages, and are followed only when their page number
// leads that way, so a site that links back never makes the walk circle.
//
// Threading: as RelativePagingContentFeed. The patterns are compiled once
// and only read.

#include <optional>
#include <string>

#include "src/core/feeds/site_content_feed.h"

namespace lumetra {

struct PageElementInfo;

class FriendsterContentFeed : public SiteContentFeed {
 public:
  explicit FriendsterContentFeed(const std::u16string& feed_url);

  // Always a readable page; a page without photos gives no items.
  PageResult ParsePage(const DomDocumentPtr& document, const std::u16string& page_url) override;
};

// The start of the profile host's address, which profile pictures link to
// (a key of kSiteHostsSettingsGroup).
inline constexpr char16_t kFriendsterProfilePrefixKey[] = u"FriendsterProfilePrefix";
inline constexpr char16_t kDefaultFriendsterProfilePrefix[] = u"http://profiles.";

// A photo image (source and link under "/photos/") or a profile picture (a
// photo source that links to the profile host).
bool IsFriendsterPhotoImage(const PageElementInfo& element);
bool IsFriendsterProfileImage(const PageElementInfo& element);
// The element's source without its size letter and extension; empty when
// it does not end in ".jpg".
std::optional<std::u16string> GetFriendsterPhotoKey(const PageElementInfo& element);

enum class PagingDirection { kNext, kPrevious };
// |link| when its page number is beyond (next) or before (previous) the
// page's, or when either address has no page number; else empty.
std::u16string CheckFriendsterPagingLink(const std::u16string& link,
                                         const std::u16string& page_url,
                                         PagingDirection direction);

}  // namespace lumetra
