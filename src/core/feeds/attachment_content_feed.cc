#include "src/core/feeds/attachment_content_feed.h"

#include <map>

#include "src/core/app/application_thread.h"
#include "src/core/app/string_utils.h"

namespace lumetra {

namespace {

std::map<int64_t, std::weak_ptr<AttachmentContentFeed>>& GetAttachmentFeedRegistry() {
  static auto* registry = new std::map<int64_t, std::weak_ptr<AttachmentContentFeed>>;
  return *registry;
}

}  // namespace

AttachmentContentFeed::AttachmentContentFeed(const std::u16string& thread_id_text)
    : ContentFeed(ContentSources::kAttachment, thread_id_text),
      threadId(ParseInt64Id(thread_id_text)) {}

AttachmentContentFeed::~AttachmentContentFeed() {
  auto& registry = GetAttachmentFeedRegistry();
  auto it = registry.find(threadId);
  // A newer feed of the same thread may already stand there.
  if (it != registry.end() && it->second.expired())
    registry.erase(it);
}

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
