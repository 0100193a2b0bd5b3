#pragma once

// An attachment of the data service: one media item kept in a collection or
// sent with a message. It wraps a content item, so that an attachment shows
// on the wall like any feed item and a wall item can become an attachment.
// Copies share the content item.
//
// Threading: made on the application thread or the store worker; the store
// worker only reads a copy's shared content item.

#include <memory>
#include <string>
#include <vector>

#include "src/core/account/ds_object.h"

namespace lumetra {

class AttachmentManager;
class ContentFeed;
class ContentItem;
struct MediaContent;

class Attachment : public DsObjectT<Attachment, AttachmentManager> {
 public:
  // An empty content item that belongs to no feed.
  Attachment();
  // A record that refers to |item|, as the favourites edit sends it.
  explicit Attachment(std::shared_ptr<ContentItem> item);
  Attachment(const Attachment&) = default;
  Attachment& operator=(const Attachment&) = default;
  ~Attachment() override;

  void Serialize(Archive& archive) override;
  // Id, LocalId and Revision all non-zero.
  bool IsValid() const override;
  std::u16string TypeName() const override { return kAttachmentType; }
  DsObjectManager* Manager() const override;

  // A clone of the attachment's item that knows the attachment it shows
  // (its object id is the attachment's LocalId); empty without an item.
  static std::shared_ptr<ContentItem> MakeContentItem(const std::shared_ptr<Attachment>& attachment);
  // The same clone, belonging to |feed|.
  static std::shared_ptr<ContentItem> MakeContentItem(const std::shared_ptr<ContentFeed>& feed,
                                                      const Attachment& attachment);
  // Equal guids and equal links, compared exactly.
  bool Match(const ContentItem& item) const;

  std::shared_ptr<ContentItem> contentItem;
};

using AttachmentPtr = std::shared_ptr<Attachment>;

// Clears |urls|, then appends the URL of each entry in order.
void CollectMediaUrls(const std::vector<MediaContent>& media, std::vector<std::u16string>& urls);

}  // namespace lumetra
