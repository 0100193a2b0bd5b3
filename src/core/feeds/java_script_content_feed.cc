#include "src/core/feeds/java_script_content_feed.h"

namespace lumetra {

std::shared_ptr<ContentFeed> JavaScriptContentFeed::Create(const std::u16string& url) {
  auto feed = std::make_shared<JavaScriptContentFeed>();
  feed->Initialize();
  feed->SetUrl(url);
  return feed;
}

}  // namespace lumetra
