/*
 * Answers a query by building the service's first request URL and handing it to the feed factory.
 * The query text travels inside that URL, and the feed reads it back from there when it is
 * constructed.
 */
#include "src/core/feeds/live_images_search_provider.h"

#include "src/core/feeds/live_search_images_content_feed.h"

namespace lumetra {

LiveImagesSearchProvider::LiveImagesSearchProvider()
    : LegacySearchProvider(kName, kTypeLiveSearch, SearchProviderIcon::UiPart(u"un.search.live"),
                           std::u16string()) {}

LiveImagesSearchProvider::~LiveImagesSearchProvider() = default;

ContentFeedPtr LiveImagesSearchProvider::CreateFeed(const std::u16string& query,
                                                    std::string* error) {
  return ContentFeed::Create(LiveSearchImagesContentFeed::MakeRequestUrl(query, 0),
                             ContentSources::kLiveSearchImages, LocalReadScope(), error);
}

}  // namespace lumetra
