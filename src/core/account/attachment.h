#pragma once

// An attachment of the data service: one content item kept in a collection
// or sent with a message.

#include <memory>

#include "src/core/account/ds_object.h"

namespace lumetra {

class ContentFeed;
class ContentItem;

class Attachment : public DsObject {
 public:
  // A record that refers to |item|, as the favourites edit sends it.
  explicit Attachment(std::shared_ptr<ContentItem> item) : contentItem(std::move(item)) {}

  std::u16string GetTypeName() const override { return u"Attachment"; }

  // A copy of the attachment's item that belongs to |feed|; empty when the
  // attachment has no item.
  static std::shared_ptr<ContentItem> MakeContentItem(const std::shared_ptr<ContentFeed>& feed,
                                                      const Attachment& attachment);

  std::shared_ptr<ContentItem> contentItem;
};

using AttachmentPtr = std::shared_ptr<Attachment>;

}  // namespace lumetra
