/*
 * Converts an attachment between its tagged archive fields and the content item it wraps, and
 * makes detached copies of that item for display. Serialize runs both ways: storing reads the held
 * item, while loading builds a fresh one and swaps it in at the end. The two MakeContentItem
 * overloads clone before they change anything, because copies of an attachment share one item and
 * a direct edit would show in all of them. Match identifies an item by guid and link.
 */
#include "src/core/account/attachment.h"

#include "src/core/account/attachment_manager.h"
#include "src/core/app/string_utils.h"
#include "src/core/feeds/content_item.h"

namespace lumetra {

namespace {
constexpr char16_t kTitleTag[] = u"Title";
constexpr char16_t kDescriptionTag[] = u"Description";
constexpr char16_t kContentIdTag[] = u"ContentId";
constexpr char16_t kWeblinkTag[] = u"Weblink";
constexpr char16_t kStyleSheetTag[] = u"StyleSheet";
constexpr char16_t kXmlTag[] = u"Xml";
constexpr char16_t kEmbedFragmentTag[] = u"EmbedFragment";
constexpr char16_t kMimeTypeTag[] = u"MimeType";
constexpr char16_t kWidthTag[] = u"Width";
constexpr char16_t kHeightTag[] = u"Height";
constexpr char16_t kThumbnailUrlsTag[] = u"ThumbnailUrls";
constexpr char16_t kHiResContentUrlsTag[] = u"HiResContentUrls";
}  // namespace

Attachment::Attachment() : contentItem(std::make_shared<ContentItem>()) {}

Attachment::Attachment(std::shared_ptr<ContentItem> item) : contentItem(std::move(item)) {}

Attachment::~Attachment() = default;

DsObjectManager* Attachment::Manager() const {
  return &AttachmentManager::Instance();
}

bool Attachment::IsValid() const {
  return id() != 0 && local_id() != 0 && revision() != 0;
}

void Attachment::Serialize(Archive& archive) {
  archive.set_type_name(kAttachmentType);
  DsObject::Serialize(archive);
  if (archive.IsStoring()) {
    if (!contentItem)
      return;
    const ContentItem& item = *contentItem;
    archive.WriteText(kTitleTag, item.title);
    archive.WriteText(kDescriptionTag, item.description);
    archive.WriteText(kContentIdTag, item.guid);
    archive.WriteText(kWeblinkTag, item.link);
    archive.WriteText(kStyleSheetTag, item.stylesheetUrl);
    archive.WriteText(kXmlTag, item.mediaRss);
    // Loading does not read this tag back, so the fragment is not part of a round trip.
    archive.WriteText(kEmbedFragmentTag, item.GetLaunchParameters(true));
    // Type and size are taken from the first content alone, and loading gives them to every
    // content URL. Contents of 640x480 and 320x240 therefore come back as two entries of 640x480.
    // With no contents the three tags are left out.
    if (!item.contents.empty()) {
      const MediaContent& first = item.contents.front();
      archive.WriteText(kMimeTypeTag, first.type);
      archive.AddText(kWidthTag, IntToWString(first.width));
      archive.AddText(kHeightTag, IntToWString(first.height));
    }
    std::vector<std::u16string> urls;
    CollectMediaUrls(item.thumbnails, urls);
    archive.WriteTextList(kThumbnailUrlsTag, urls);
    // The list can be reused because CollectMediaUrls empties it first; otherwise the thumbnails
    // would be stored as contents too.
    CollectMediaUrls(item.contents, urls);
    archive.WriteTextList(kHiResContentUrlsTag, urls);
    return;
  }
  // A new item is filled rather than the held one, so attachments that share the old item keep it
  // unchanged.
  auto item = std::make_shared<ContentItem>();
  item->title = archive.ReadText(kTitleTag);
  item->description = archive.ReadText(kDescriptionTag);
  item->guid = archive.ReadText(kContentIdTag);
  item->link = archive.ReadText(kWeblinkTag);
  item->stylesheetUrl = archive.ReadText(kStyleSheetTag);
  item->mediaRss = archive.ReadText(kXmlTag);
  std::vector<std::u16string> urls;
  archive.ReadTextList(kThumbnailUrlsTag, urls);
  for (std::u16string& url : urls)
    item->thumbnails.push_back(MediaContent{std::move(url), u"", u"", -1, -1});
  const std::u16string type = archive.ReadText(kMimeTypeTag);
  const int32_t width = ParseIntValue(archive.ReadText(kWidthTag));
  const int32_t height = ParseIntValue(archive.ReadText(kHeightTag));
  // The strings were moved out above but their slots remain, so the list is emptied before the
  // second read.
  urls.clear();
  archive.ReadTextList(kHiResContentUrlsTag, urls);
  for (std::u16string& url : urls)
    item->contents.push_back(MediaContent{std::move(url), u"", type, width, height});
  contentItem = std::move(item);
}

std::shared_ptr<ContentItem> Attachment::MakeContentItem(
    const std::shared_ptr<Attachment>& attachment) {
  if (!attachment || !attachment->contentItem)
    return nullptr;
  std::shared_ptr<ContentItem> item = attachment->contentItem->Clone();
  item->objectId = attachment->local_id();
  return item;
}

std::shared_ptr<ContentItem> Attachment::MakeContentItem(const std::shared_ptr<ContentFeed>& feed,
                                                         const Attachment& attachment) {
  if (!attachment.contentItem)
    return nullptr;
  std::shared_ptr<ContentItem> item = attachment.contentItem->Clone();
  item->feed = feed;
  return item;
}

// False without an item. An empty guid and link match another item whose guid and link are empty
// as well.
bool Attachment::Match(const ContentItem& item) const {
  return contentItem && contentItem->guid == item.guid && contentItem->link == item.link;
}

void CollectMediaUrls(const std::vector<MediaContent>& media, std::vector<std::u16string>& urls) {
  urls.clear();
  for (const MediaContent& entry : media)
    urls.push_back(entry.url);
}

}  // namespace lumetra
