#include "src/core/feeds/content_feed.h"

namespace lumetra {

ContentFeed::~ContentFeed() = default;

void ContentFeed::LoaderReleased() {}

}  // namespace lumetra
