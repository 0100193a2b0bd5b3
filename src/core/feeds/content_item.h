#pragma once

// One tile of the wall: a picture or video with its thumbnails, link, title
// and description, as a feed delivers it. An item is also a property group
// that script, layouts and the UI read and write; its guid, its Media RSS
// text and its favourite mark are fed by the item itself.
//
// Threading: an item may be made and filled on any thread and is handed to
// its feed on the application thread; every property operation, the change
// slot and the favourite flows run on the application thread. The
// process-wide index of live items is the only shared state: it is guarded
// by one mutex (not re-entrant), and no change notice is ever emitted while
// that mutex is held, so a watcher may look items up from its slot. Items
// are destroyed on whatever thread drops the last reference.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "src/core/app/property_group.h"
#include "src/core/app/signals.h"

namespace lumetra {

class ContentFeed;
class ContentItem;

using ContentItemPtr = std::shared_ptr<ContentItem>;
using ContentItemList = std::vector<ContentItemPtr>;

// One media:content or media:thumbnail entry of an item.
struct MediaContent {
  std::u16string url;
  // Sent as HTTP referer when the media is fetched; not part of the Media
  // RSS text.
  std::u16string referer;
  std::u16string type;  // MIME type; empty when unknown
  int32_t width = -1;   // -1 when unknown
  int32_t height = -1;

  bool operator==(const MediaContent&) const = default;
};

// Keys that an item fills itself.
inline constexpr char16_t kItemIdKey[] = u"com.orvella.id";
inline constexpr char16_t kItemXmlKey[] = u"com.orvella.xml";
inline constexpr char16_t kItemFavoriteKey[] = u"com.orvella.favorite";
inline constexpr char16_t kShareItemMethod[] = u"share-item";

class ContentItem : public PropertyGroup,
                    public has_slots,
                    public std::enable_shared_from_this<ContentItem> {
 public:
  explicit ContentItem(std::weak_ptr<ContentFeed> owning_feed = {});
  ~ContentItem() override;
  ContentItem(const ContentItem&) = delete;
  ContentItem& operator=(const ContentItem&) = delete;

  // Empty when the feed is gone.
  std::shared_ptr<ContentFeed> GetFeed() const;
  void SetDescription(std::u16string text) { description = std::move(text); }
  void SetLink(std::u16string text) { link = std::move(text); }
  // The first content entry, or an unknown one when there is none.
  MediaContent GetPrimaryContent() const;
  std::vector<MediaContent> GetThumbnails() const { return thumbnails; }
  // What a cell shows at the thumbnail size: the thumbnails, or for an item
  // that has none its first picture content (many feeds give only that).
  std::vector<MediaContent> GetThumbnailsOrPicture() const;

  // A free-standing copy of the record: no feed, no properties, not indexed.
  ContentItemPtr Clone() const;

  // The item as one Media RSS "item" element. The extras are written as
  // given, unescaped.
  std::u16string WriteMediaRss(const std::u16string& extra_namespaces,
                               const std::u16string& extra_content) const;
  // Makes the Media RSS text once; a text already there is kept.
  void CacheMediaRss();
  // The feed's launch parameters for this item's source, optionally with
  // "&guid=" and the encoded guid; empty when the feed is gone.
  std::u16string GetLaunchParameters(bool with_guid) const;

  // Live items registered under exactly (guid, link). An item is registered
  // on its first property access only.
  static ContentItemList FindMatchingItems(const std::u16string& guid, const std::u16string& link);
  static void SetPropertyOnMatchingItems(const std::u16string& link, const std::u16string& guid,
                                         const std::u16string& key, const std::u16string& value);
  static void RemovePropertyOnMatchingItems(const std::u16string& link, const std::u16string& guid,
                                            const std::u16string& key);
  static void RemovePropertyOnAllItems(const std::u16string& key);

  // PropertyGroup. The properties cannot be listed; "com.orvella.xml" cannot
  // be set or removed through the item.
  bool GetProperties(PropertyList& out) override;
  bool Get(const std::u16string& key, std::u16string& value) override;
  void Set(const std::u16string& key, const std::u16string& value, ChangeMode mode) override;
  void Remove(const std::u16string& key, ChangeMode mode) override;
  void InvokeMethod(MethodInvocation* invocation) override;

  std::weak_ptr<ContentFeed> feed;
  std::u16string title;
  std::u16string description;  // plain or HTML text as the source gave it
  std::u16string link;
  std::vector<MediaContent> thumbnails;  // best first
  std::vector<MediaContent> contents;    // best first; the first is the primary media
  std::u16string guid;                   // identity within the feed; may be empty
  std::u16string stylesheetUrl;          // layout style sheet of the detail page
  std::u16string mediaRss;               // cache of WriteMediaRss; empty until made
  std::u16string sourceUrl;              // feed or page the item came from
  std::u16string propertyGroupUrl;       // script property group address; usually empty
  int64_t objectId = 0;                  // the attachment the item shows; 0 otherwise
  bool sendable = true;
  bool collectable = true;
  int32_t advertisement = 0;  // 1 marks an advertisement

 private:
  using IndexKey = std::pair<std::u16string, std::u16string>;
  using Index = std::multimap<IndexKey, std::weak_ptr<ContentItem>>;

  void EnsurePropertyGroup();
  void OnPropertyChanged(PropertyGroup* group, const std::u16string& key,
                         const std::u16string* value, ChangeMode mode);
  static ContentItemList CollectAllItems();
  // Enters the item in the live index once.
  void Register();
  // True (and the item registered, as any access does) when no group is
  // made yet and the one to be made, in memory, would not hold |key|: it
  // starts with the item's own keys only. The wall reads an override and
  // removes a state on every cell it lays out, and making the group for
  // that kept one alive for every item ever shown.
  bool HasNoGroupFor(const std::u16string& key);

  std::unique_ptr<PropertyGroup> propertyGroup;
  // The group is a script's, which holds the item's XML itself.
  bool scriptedGroup = false;
  bool registered = false;
  Index::iterator indexEntry;
};

}  // namespace lumetra
