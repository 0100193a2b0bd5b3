/*
 * Remembers the shown feed and resets its placement, so no earlier feed's choice carries over.
 */
#include "src/core/service/active_feed_config.h"

#include "src/core/app/application_thread.h"

namespace lumetra {

void ActiveFeedConfig::SelectForFeed(const std::shared_ptr<ContentFeed>& feed) {
  DCHECK_ON_APPLICATION_THREAD();
  feed_ = feed;
  placement_.Clear();
}

}  // namespace lumetra
