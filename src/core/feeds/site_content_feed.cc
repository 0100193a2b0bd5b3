/*
 * Gives site feeds their shared pieces: settings look-up, a cached pattern, and item building that
 * ends with a check of the item's media addresses.
 */
#include "src/core/feeds/site_content_feed.h"

#include "src/core/app/settings_override.h"
#include "src/core/app/trust.h"

namespace lumetra {

std::u16string GetSiteSetting(const char16_t* key, const char16_t* fallback) {
  return GetSettingValue(kSiteHostsSettingsGroup, key, fallback);
}

RegexPtr SitePattern::Get(const std::u16string& pattern) {
  std::lock_guard<std::mutex> hold(lock);
  // The flag makes even an empty first pattern compile; a pattern that failed is remembered and
  // not tried again.
  if (!compiled || pattern != text) {
    text = pattern;
    regex = TryCompileRegex(pattern);
    compiled = true;
  }
  return regex;
}

SiteContentFeed::SiteContentFeed(const std::u16string& feed_url,
                                 uint32_t type,
                                 const char* icon_name)
    : RelativePagingContentFeed(feed_url, type) {
  SetNavBarIcon(MakeFeedIconUrl(icon_name));
}

// Not for constructors: weak_from_this is empty until a shared pointer owns the feed.
ContentItemPtr SiteContentFeed::NewItem() {
  return std::make_shared<ContentItem>(weak_from_this());
}

MediaContent SiteContentFeed::Media(const std::u16string& url) {
  MediaContent media;
  media.url = url;
  return media;
}

void SiteContentFeed::KeepItem(PageResult& page, const ContentItemPtr& item) const {
  const LocalReadScope& scope = GetLocalReadScope();
  // One refused URL drops the whole item; an item with no media passes.
  for (const auto* list : {&item->thumbnails, &item->contents}) {
    for (const MediaContent& media : *list) {
      if (!scope.MayFetch(media.url))
        return;
    }
  }
  page.items.push_back(item);
}

}  // namespace lumetra
