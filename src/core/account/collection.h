#pragma once

// A list of attachments that the data service keeps for the user. The first
// collection whose access is "Private" is the favourites. Held by the
// collection manager, its attachment ids are LocalIds; as read from the
// service or the database they are service Ids.
//
// Threading: made on the application thread or the store worker; merged
// and marked on the application thread.

#include <cstdint>
#include <string>
#include <vector>

#include "src/core/account/attachment.h"
#include "src/core/account/ds_object.h"

namespace lumetra {

class CollectionManager;

inline constexpr char16_t kPrivateAccess[] = u"Private";
inline constexpr char16_t kPublicAccess[] = u"Public";

class Collection : public DsObjectT<Collection, CollectionManager> {
 public:
  Collection() = default;
  Collection(const Collection&) = default;
  Collection& operator=(const Collection&) = default;

  void Serialize(Archive& archive) override;
  // Turns the id lists into LocalIds of held attachments.
  void ResolveReferences() override;
  // Takes the previous instance's LocalId and merges its attachment ids
  // with the arriving ones, leaving out the deleted ids.
  void AdoptLocalState(const DsObject& previous) override;
  // Always true; first posts the tasks that mark and unmark the live items
  // of the listed attachments as favourites.
  bool IsValid() const override;
  std::u16string TypeName() const override { return kCollectionType; }
  DsObjectManager* Manager() const override;

  // Sets (or, with |set| false, removes) "com.orvella.favorite" on the live
  // items that show each held attachment of |local_ids|.
  static void UpdateContentItemPropertyMap(const std::vector<int64_t>& local_ids, bool set);

  std::u16string access;
  std::vector<Attachment> attachments;
  std::vector<int64_t> attachmentIds;
  std::vector<int64_t> deletedAttachmentIds;

 private:
  void UpdateFavoriteMarks() const;
};

using CollectionPtr = std::shared_ptr<Collection>;

// Appends |previous| to |ids|, sorts ascending and drops every id that is
// among |deleted|, which is emptied. An id in both lists stays twice.
void MergeAttachmentIds(std::vector<int64_t>& ids, const std::vector<int64_t>& previous,
                        std::vector<int64_t>& deleted);

}  // namespace lumetra
