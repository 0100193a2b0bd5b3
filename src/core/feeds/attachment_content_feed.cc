/*
 * Mirrors the attachments of a message thread as feed items. GetAttachmentFeed finds or makes the
 * feed, Initialize fills it and connects the signals, and from then on each manager notification
 * runs Refresh, which rebuilds the list from the stored messages. The registry, the list and the
 * ranges have no lock, since all use is on the application thread.
 */
#include "src/core/feeds/attachment_content_feed.h"

#include <map>

#include "src/core/account/attachment_manager.h"
#include "src/core/account/login_manager.h"
#include "src/core/account/message_manager.h"
#include "src/core/app/application_thread.h"
#include "src/core/app/string_utils.h"

namespace lumetra {

namespace {

// Weak references let a feed die with its last user. The map itself is never freed, so a feed
// destroyed late in shutdown can still reach it.
std::map<int64_t, std::weak_ptr<AttachmentContentFeed>>& GetAttachmentFeedRegistry() {
  static auto* registry = new std::map<int64_t, std::weak_ptr<AttachmentContentFeed>>;
  return *registry;
}

}  // namespace

AttachmentContentFeed::AttachmentContentFeed(const std::u16string& thread_id_text)
    : RelativePagingContentFeed(thread_id_text, ContentSources::kAttachment),
      threadId(ParseInt64Id(thread_id_text)) {}

// When this runs the last owner is gone and the feed's own entry has expired, so a live entry must
// belong to another feed.
AttachmentContentFeed::~AttachmentContentFeed() {
  auto& registry = GetAttachmentFeedRegistry();
  auto it = registry.find(threadId);
  // A newer feed of the same thread may already stand there.
  if (it != registry.end() && it->second.expired())
    registry.erase(it);
}

// Needs a shared_ptr to own the feed already, because Refresh calls shared_from_this; the
// constructor could not do this work.
void AttachmentContentFeed::Initialize() {
  RelativePagingContentFeed::Initialize();
  Refresh({});
  MessageManager::Instance().ChangedSignal.connect(this, &AttachmentContentFeed::Refresh);
  AttachmentManager::Instance().ChangedSignal.connect(this, &AttachmentContentFeed::Refresh);
  LoginStateChanged().connect(this, &AttachmentContentFeed::OnLoginStateChanged);
}

PageResult AttachmentContentFeed::ParsePage(const DomDocumentPtr&, const std::u16string&) {
  PageResult page;
  page.parseResult = true;
  return page;
}

void AttachmentContentFeed::Refresh(const DsObjectManager::NotificationList&) {
  DCHECK_ON_APPLICATION_THREAD();
  // The items shown so far by the attachment they show; of two with one id
  // the first stands.
  std::map<int64_t, ContentItemPtr> shown;
  for (const ContentItemPtr& item : items)
    shown.emplace(item->objectId, item);
  // The map above holds its own references, so the items survive the clearing.
  ClearItems();
  const std::shared_ptr<ContentFeed> self = shared_from_this();
  for (const MessagePtr& message : MessageManager::Instance().ThreadMessages(threadId)) {
    for (const AttachmentPtr& attachment : message->Attachments()) {
      ContentItemPtr item;
      auto kept = shown.find(attachment->local_id());
      if (kept != shown.end()) {
        // Taken out of the map once used, so one item is never added twice; a second attachment
        // with the same id gets a new item.
        item = std::move(kept->second);
        shown.erase(kept);
      } else {
        item = Attachment::MakeContentItem(self, *attachment);
        if (item)
          item->objectId = attachment->local_id();
      }
      // With maxItems at 2 and three attachments, the first two in message order stay and the
      // third is passed over. An attachment that yields no item takes up no place.
      if (!item || static_cast<int32_t>(items.size()) >= maxItems)
        continue;
      AddItem(GetUrl(), item, true);
      item->CacheMediaRss();
    }
  }
  // Counted from the list, not from the attachments seen: three items give 0 to 3 for both ranges.
  const int32_t count = static_cast<int32_t>(items.size());
  loadedRange = IndexRange{0, count};
  bounds = IndexRange{0, count};
  // Emitted last, so listeners find list and ranges in agreement; the local reference keeps the
  // feed alive meanwhile.
  feedChanged.emit(self);
}

// Other login states leave the list as it is. The ranges are reset with the items so that they
// never describe an emptied list.
void AttachmentContentFeed::OnLoginStateChanged(const std::u16string& state) {
  DCHECK_ON_APPLICATION_THREAD();
  if (state != kLoginStateNotLoggedIn)
    return;
  ClearItems();
  loadedRange = IndexRange{0, 0};
  bounds = IndexRange{0, 0};
  feedChanged.emit(shared_from_this());
}

// Locking the entry takes ownership before the feed is returned. An expired entry counts as none
// and is overwritten below.
std::shared_ptr<ContentFeed> GetAttachmentFeed(int64_t thread_id) {
  DCHECK_ON_APPLICATION_THREAD();
  auto& registry = GetAttachmentFeedRegistry();
  auto it = registry.find(thread_id);
  if (it != registry.end()) {
    if (std::shared_ptr<AttachmentContentFeed> live = it->second.lock())
      return live;
  }
  auto feed = std::make_shared<AttachmentContentFeed>(Utf8ToWideString(std::to_string(thread_id)));
  feed->Initialize();
  registry[thread_id] = feed;
  return feed;
}

}  // namespace lumetra
