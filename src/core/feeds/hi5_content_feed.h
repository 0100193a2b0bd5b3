#pragma once

// The pages of the Hi5 social network as a feed of one page. A photo is an
// image linked to a photo page ("displayPhotoUser"); the digits that start
// its file name are its key, and its four sizes differ only in the word
// before the final "jpg".
//
// Threading: as RelativePagingContentFeed. The patterns are compiled once
// and only read.

#include <optional>
#include <string>

#include "src/core/feeds/site_content_feed.h"

namespace lumetra {

struct PageElementInfo;

class Hi5ContentFeed : public SiteContentFeed {
 public:
  explicit Hi5ContentFeed(const std::u16string& feed_url);

  // Always a readable page; never a previous or next page.
  PageResult ParsePage(const DomDocumentPtr& document, const std::u16string& page_url) override;
};

// An image linked to a photo page, to an album, or a profile picture (a
// link to "/friend/<number>-...--Profile-html").
bool IsHi5PhotoLink(const PageElementInfo& element);
bool IsHi5AlbumLink(const PageElementInfo& element);
bool IsHi5ProfileImage(const PageElementInfo& element);
// The digits that start the photo's file name; empty when it has none.
std::optional<std::u16string> GetHi5PhotoKey(const std::u16string& source);
// |source| with its size word replaced: |format| is "$1.thumb.jpg",
// "$1.small.jpg", "$1.medium.jpg" or "$1.jpg".
std::u16string GetHi5PhotoVariant(const std::u16string& source, const std::u16string& format);
// The member number of a profile picture's link, or empty.
std::u16string GetHi5MemberNumber(const std::u16string& link);

}  // namespace lumetra
