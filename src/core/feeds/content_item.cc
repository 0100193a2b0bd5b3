/*
 * Holds one picture or clip of a feed, writes it as Media RSS, and answers property requests from
 * layouts and script. The property group is made on first need, and an item enters a process-wide
 * index of live items at that point or at its first property request. The index holds weak
 * references keyed by guid and link, which lets one change reach every registered copy of an item.
 * Its lock is held just for index work, never while change notices are sent.
 */
#include "src/core/feeds/content_item.h"

#include <mutex>

#include "src/core/account/collection_manager.h"
#include "src/core/app/in_memory_property_group.h"
#include "src/core/app/method_invocation.h"
#include "src/core/app/string_utils.h"
#include "src/core/app/xml_namespaces.h"
#include "src/core/feeds/content_feed.h"
#include "src/core/feeds/content_item_actions.h"
#include "src/core/feeds/java_script_property_group.h"

namespace lumetra {

namespace {

// Items die on parse threads and worker pools as well, so the index and its
// lock are never destroyed.
std::mutex& IndexLock() {
  static std::mutex* lock = new std::mutex;
  return *lock;
}

// One container exists per Index type, so all callers must name the same type and hold IndexLock
// while they use it.
template <typename Index>
Index& LiveItems() {
  static Index* index = new Index;
  return *index;
}

void WriteMediaEntry(std::string& out, const char* name, const MediaContent& media) {
  out += "<";
  out += name;
  out += " url=\"" + HtmlEscape(media.url) + "\"";
  // The size is written as a pair or not at all: 640 by 0 writes neither attribute.
  if (media.width != 0 && media.height != 0) {
    out += " width=\"" + std::to_string(media.width) + "\"";
    out += " height=\"" + std::to_string(media.height) + "\"";
  }
  if (!media.type.empty())
    out += " type=\"" + HtmlEscape(media.type) + "\"";
  out += "/>\n";
}

void WriteTextElement(std::string& out, const char* name, const std::u16string& value) {
  out += std::string("<") + name + ">" + HtmlEscape(value) + "</" + name + ">\n";
}

}  // namespace

ContentItem::ContentItem(std::weak_ptr<ContentFeed> owning_feed) : feed(std::move(owning_feed)) {}

ContentItem::~ContentItem() {
  // indexEntry has meaning only once the item is registered. By now the weak reference in the
  // entry has expired, so a lookup that runs before the erase just skips it.
  if (registered) {
    std::lock_guard<std::mutex> hold(IndexLock());
    LiveItems<Index>().erase(indexEntry);
  }
}

std::shared_ptr<ContentFeed> ContentItem::GetFeed() const {
  return feed.lock();
}

MediaContent ContentItem::GetPrimaryContent() const {
  return contents.empty() ? MediaContent() : contents.front();
}

// Thumbnails are returned as a whole list, but the fallback is a single picture: with contents of
// "video/mp4" and then "image/png", only the second comes back.
std::vector<MediaContent> ContentItem::GetThumbnailsOrPicture() const {
  if (!thumbnails.empty())
    return thumbnails;
  // A content of no type is taken for a picture, as the feed reader does.
  for (const MediaContent& content : contents) {
    if (!content.url.empty() && (content.type.empty() || StartsWithNoCase(content.type, u"image")))
      return {content};
  }
  return {};
}

// Copies the text, media and flags, but not the feed, property group, group address or
// registration. The copy has no feed until it is given one, so its launch parameters are empty and
// its properties start fresh.
ContentItemPtr ContentItem::Clone() const {
  auto copy = std::make_shared<ContentItem>();
  copy->title = title;
  copy->description = description;
  copy->link = link;
  copy->thumbnails = thumbnails;
  copy->contents = contents;
  copy->guid = guid;
  copy->stylesheetUrl = stylesheetUrl;
  copy->mediaRss = mediaRss;
  copy->sourceUrl = sourceUrl;
  copy->objectId = objectId;
  copy->sendable = sendable;
  copy->collectable = collectable;
  copy->advertisement = advertisement;
  return copy;
}

// The item's own fields are escaped, while the two extra texts go in as they are because they are
// markup. The caller must pass well-formed attributes and elements, with any prefix used in the
// content declared in the namespaces.
std::u16string ContentItem::WriteMediaRss(const std::u16string& extra_namespaces,
                                          const std::u16string& extra_content) const {
  std::string out = "<item xmlns:media=\"" + WideToUtf8String(kMediaRssNamespaceUri) +
                    "\" xmlns:atom=\"" + WideToUtf8String(kAtomNamespaceUri) + "\"";
  if (!extra_namespaces.empty())
    out += " " + WideToUtf8String(extra_namespaces);
  out += ">\n";
  WriteTextElement(out, "title", title);
  WriteTextElement(out, "description", description);
  WriteTextElement(out, "link", link);
  WriteTextElement(out, "guid", guid);
  out += "<atom:link rel=\"stylesheet\" href=\"" + HtmlEscape(stylesheetUrl) + "\"/>\n";
  for (const MediaContent& thumbnail : thumbnails)
    WriteMediaEntry(out, "media:thumbnail", thumbnail);
  if (!contents.empty()) {
    out += "<media:group>\n";
    for (const MediaContent& content : contents)
      WriteMediaEntry(out, "media:content", content);
    out += "</media:group>\n";
  }
  out += WideToUtf8String(extra_content) + "\n";
  out += "</item>\n";
  return Utf8ToWideString(out);
}

void ContentItem::CacheMediaRss() {
  // The first text wins: XML that is already there is kept, and later changes to the fields don't
  // show in it.
  if (mediaRss.empty())
    mediaRss = WriteMediaRss(std::u16string(), std::u16string());
}

std::u16string ContentItem::GetLaunchParameters(bool with_guid) const {
  std::shared_ptr<ContentFeed> owner = GetFeed();
  if (!owner)
    return std::u16string();
  // The item's source address stands in for the feed's, so an item of a feed made of several pages
  // leads back to the page it came from.
  std::u16string parameters = owner->GetLaunchParameters(sourceUrl);
  if (with_guid)
    parameters += u"&guid=" + UrlEncode(guid);
  return parameters;
}

ContentItemList ContentItem::FindMatchingItems(const std::u16string& guid,
                                               const std::u16string& link) {
  ContentItemList found;
  std::lock_guard<std::mutex> hold(IndexLock());
  auto [first, last] = LiveItems<Index>().equal_range(IndexKey(guid, link));
  for (auto it = first; it != last; ++it) {
    // Each reference gained is moved into the list, so none is dropped inside the loop. Releasing
    // the last one here would run the destructor, which takes this same non-recursive mutex and
    // would hang.
    if (ContentItemPtr item = it->second.lock())
      found.push_back(std::move(item));
  }
  return found;
}

ContentItemList ContentItem::CollectAllItems() {
  ContentItemList found;
  std::lock_guard<std::mutex> hold(IndexLock());
  for (const auto& entry : LiveItems<Index>()) {
    if (ContentItemPtr item = entry.second.lock())
      found.push_back(std::move(item));
  }
  return found;
}

// The changes below run on the collected list, after the index lock is let
// go: they emit change notices, and a watcher may look items up again.
void ContentItem::SetPropertyOnMatchingItems(const std::u16string& link, const std::u16string& guid,
                                             const std::u16string& key,
                                             const std::u16string& value) {
  // FindMatchingItems takes the guid first while this method takes the link first. Both are plain
  // strings, so the compiler won't notice a swap.
  for (const ContentItemPtr& item : FindMatchingItems(guid, link)) {
    // Writes straight to the group and so passes by the login check in Set. The copied mode also
    // keeps OnPropertyChanged from calling the delegate again for each copy. Items that have no
    // group yet are passed over.
    if (item->propertyGroup)
      item->propertyGroup->Set(key, value, kChangeCopied);
  }
}

void ContentItem::RemovePropertyOnMatchingItems(const std::u16string& link,
                                                const std::u16string& guid,
                                                const std::u16string& key) {
  for (const ContentItemPtr& item : FindMatchingItems(guid, link)) {
    if (item->propertyGroup)
      item->propertyGroup->Remove(key, kChangeCopied);
  }
}

void ContentItem::RemovePropertyOnAllItems(const std::u16string& key) {
  // Goes through the item's own Remove, which leaves items without a group as they are for
  // ordinary keys.
  for (const ContentItemPtr& item : CollectAllItems())
    item->Remove(key, kChangeProgram);
}

void ContentItem::Register() {
  if (registered)
    return;
  // Only the index itself is guarded: setting the first values of a group
  // emits change notices, whose watchers may take the lock themselves.
  std::lock_guard<std::mutex> hold(IndexLock());
  // The key is taken from the guid and link at this moment, so both must be final before the first
  // property request. The item must also be owned by a shared_ptr, or the stored reference would
  // be empty.
  indexEntry = LiveItems<Index>().emplace(IndexKey(guid, link), weak_from_this());
  registered = true;
}

void ContentItem::EnsurePropertyGroup() {
  if (propertyGroup)
    return;
  // Register lets go of the index lock on return, before the values below are set and their
  // watchers run.
  Register();
  std::shared_ptr<ContentFeed> owner = GetFeed();
  if (!propertyGroupUrl.empty() && owner) {
    // The script's group is built with the feed's group, so it needs a living feed. Without one
    // the item falls back to plain storage, even when it has a group address.
    propertyGroup = std::make_unique<JavaScriptPropertyGroup>(
        propertyGroupUrl, owner->GetPropertyGroup());
    scriptedGroup = true;
  }
  if (!propertyGroup)
    propertyGroup = std::make_unique<InMemoryPropertyGroup>();
  // Connected before the first values are set, so watchers of the item hear of those too.
  propertyGroup->propertyChanged.connect(this, &ContentItem::OnPropertyChanged);
  if (CollectionManager::Instance().FindFavoriteAttachment(*this))
    propertyGroup->Set(kItemFavoriteKey, u"true", kChangeCopied);
  propertyGroup->Set(kItemIdKey, guid, kChangeCopied);
  // A script's group is handed the XML; otherwise the item answers it from
  // its own text, so no item shown holds that text twice.
  if (scriptedGroup)
    propertyGroup->Set(kItemXmlKey, mediaRss, kChangeCopied);
}

// Passes every change of the group on to the item's own watchers. A favorite changed by the user
// goes to the delegate first, where "true" adds it and any other value, or null, removes it;
// copied and program changes skip the delegate.
void ContentItem::OnPropertyChanged(PropertyGroup* group, const std::u16string& key,
                                    const std::u16string* value, ChangeMode mode) {
  if (mode == kChangeUser && key == kItemFavoriteKey) {
    std::shared_ptr<ContentFeed> owner = GetFeed();
    if (owner && owner->itemDelegate) {
      if (value && *value == u"true")
        owner->itemDelegate->AddFavorite(shared_from_this());
      else
        owner->itemDelegate->RemoveFavorite(shared_from_this());
    }
  }
  propertyChanged(group, key, value, mode);
}

bool ContentItem::GetProperties(PropertyList&) {
  return false;
}

// Lets an item answer simple requests without building a group. The id and favorite keys are
// excluded because EnsurePropertyGroup fills them in. A true result also registers the item, so
// this isn't a pure test.
bool ContentItem::HasNoGroupFor(const std::u16string& key) {
  if (propertyGroup || !propertyGroupUrl.empty() || key == kItemIdKey || key == kItemFavoriteKey)
    return false;
  Register();
  return true;
}

// The XML key is answered from mediaRss unless a script's group is in charge, which may give its
// own text. Other keys fail while there is no group and none is called for.
bool ContentItem::Get(const std::u16string& key, std::u16string& value) {
  if (HasNoGroupFor(key)) {
    if (key != kItemXmlKey)
      return false;
    value = mediaRss;
    return true;
  }
  EnsurePropertyGroup();
  if (!scriptedGroup && key == kItemXmlKey) {
    value = mediaRss;
    return true;
  }
  return propertyGroup->Get(key, value);
}

void ContentItem::Set(const std::u16string& key, const std::u16string& value, ChangeMode mode) {
  EnsurePropertyGroup();
  if (mode == kChangeUser && key == kItemFavoriteKey && value == u"true") {
    std::shared_ptr<ContentFeed> owner = GetFeed();
    if (owner && owner->itemDelegate && !owner->itemDelegate->EnsureLoggedIn()) {
      // Without a login the favorite is only remembered with the delegate: the property isn't set
      // and no notice goes out.
      owner->itemDelegate->SetPendingFavorite(shared_from_this());
      return;
    }
  }
  // The XML is derived from the item, so outside writes to that key are ignored here, and removals
  // likewise in Remove.
  if (key != kItemXmlKey)
    propertyGroup->Set(key, value, mode);
}

void ContentItem::Remove(const std::u16string& key, ChangeMode mode) {
  if (HasNoGroupFor(key))
    return;
  EnsurePropertyGroup();
  if (key != kItemXmlKey)
    propertyGroup->Remove(key, mode);
}

void ContentItem::InvokeMethod(MethodInvocation* invocation) {
  EnsurePropertyGroup();
  if (invocation && invocation->method == kShareItemMethod) {
    std::shared_ptr<ContentFeed> owner = GetFeed();
    if (owner && owner->itemDelegate) {
      // Sharing is done by the delegate, and the invocation is finished here with no result. When
      // no delegate is attached, the call goes on to the property group like any other method.
      owner->itemDelegate->ShareItem(shared_from_this());
      invocation->Finish(nullptr);
      return;
    }
  }
  propertyGroup->InvokeMethod(invocation);
}

}  // namespace lumetra
