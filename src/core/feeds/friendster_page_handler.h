#pragma once

// The Friendster photo site's pages, which are launchable. A photo image
// opens the feed of the shown album page with its item selected; a profile
// picture opens the photos of the member it links to.
//
// Threading: the application thread only.

#include <string>

#include "src/core/feeds/site_page_handler.h"

namespace lumetra {

struct PageElementInfo;

// Values of the site (keys of kSiteHostsSettingsGroup): the profile host
// whose addresses end in a member number, and the address under which a
// member's photos are listed.
inline constexpr char16_t kFriendsterProfileHostKey[] = u"FriendsterProfileHost";
inline constexpr char16_t kDefaultFriendsterProfileHost[] = u"profiles.friendster.com";
inline constexpr char16_t kFriendsterPhotosAddressKey[] = u"FriendsterPhotosAddress";
inline constexpr char16_t kDefaultFriendsterPhotosAddress[] = u"http://www.friendster.com/photos/";

class FriendsterPageHandler : public SitePageHandler {
 public:
  FriendsterPageHandler();

  void pageLoaded(WebPage* page) override { KeywordPageLoaded(page); }
  bool CanHandle(WebPage* page, const PageElementInfo& element) override;
  bool CreateFeedForElement(WebPage* page,
                            const PageElementInfo& element,
                            ContentFeedPtr& feed,
                            ContentItemPtr& item) override;
};

// The member number at the end of a profile picture's link, or empty.
std::u16string GetFriendsterMemberNumber(const std::u16string& link);

}  // namespace lumetra
