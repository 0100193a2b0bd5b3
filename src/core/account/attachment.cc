#include "src/core/account/attachment.h"

#include "src/core/feeds/content_item.h"

namespace lumetra {

std::shared_ptr<ContentItem> Attachment::MakeContentItem(const std::shared_ptr<ContentFeed>& feed,
                                                         const Attachment& attachment) {
  if (!attachment.contentItem)
    return nullptr;
  std::shared_ptr<ContentItem> item = attachment.contentItem->Clone();
  item->feed = feed;
  return item;
}

}  // namespace lumetra
