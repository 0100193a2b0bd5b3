// The media side of OvLayoutLayer: the media entries of the document in
// force, their loads through media cells (the node's sources tried in
// order), what the layout waits for before it is measured, and the media
// progress.

#include <algorithm>

#include "src/core/app/utf.h"
#include "src/core/feeds/content_feed.h"
#include "src/core/feeds/content_item.h"
#include "src/core/layout/layout_properties.h"
#include "src/core/layout/ov_layout_layer.h"
#include "src/core/layout/ov_layout_media_cell.h"
#include "src/core/layout/style_values.h"

namespace lumetra {

namespace {

// Widths and heights below this count as no size at all, in the loads as well as in the natural
// sizes.
constexpr float kEmptySize = 1.1920929e-7f;
constexpr char kSafeRectUrl[] = "urn:sys.safe-rect";
constexpr char kDefaultToken[] = "DEFAULT-VALUE-TOKEN";
// A source with this referer is requested with an empty one, where a source that names none falls
// back to the URL of the feed.
constexpr char kNoReferer[] = "-";

// Order counts as well as content, because a reused entry keeps its source_index, which points
// into this list.
bool SameSources(const orvella_layout::MediaSourceList& a, const orvella_layout::MediaSourceList& b) {
  if (a.size() != b.size())
    return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].kind != b[i].kind || a[i].url != b[i].url || a[i].width != b[i].width ||
        a[i].height != b[i].height)
      return false;
  }
  return true;
}

bool IsSafeRect(const orvella_layout::MediaSourceList& sources) {
  return !sources.empty() && sources.front().url == kSafeRectUrl;
}

// The "-ov-9-grid" insets (top, right, bottom, left); false unless the
// value splits at single blanks into exactly four pieces.
bool ParseNineGrid(const std::string& value, float insets[4]) {
  // Starting with one piece makes three blanks give four pieces. Each blank opens a new piece, so
  // "4 8  4 8" with its double blank splits into five, one of them empty, and is refused.
  std::vector<std::string> pieces(1);
  for (char c : value) {
    if (c == ' ')
      pieces.emplace_back();
    else
      pieces.back().push_back(c);
  }
  if (pieces.size() != 4)
    return false;
  for (int i = 0; i < 4; ++i)
    insets[i] = orvella_layout::ParseLength(pieces[i], 0);
  return true;
}

}  // namespace

// Takes the entry over and frees it on return; null is accepted, which RetainMedia relies on for a
// fresh slot. The listener is cleared first because an element may still hold the cell, which must
// not report to the layer about an entry that is gone. Only a cell still in media_by_cell has an
// unfinished load, so pending_media drops only for loads that were counted.
void OvLayoutLayer::DestroyMediaEntry(std::unique_ptr<MediaEntry> entry) {
  if (!entry || !entry->cell)
    return;
  entry->cell->listener = nullptr;
  if (media_by_cell.erase(entry->cell.get()) && entry->waits)
    --pending_media;
  entry->cell.reset();
}

// Moving out of the maps leaves null entries behind, so the maps are cleared only after both
// loops.
void OvLayoutLayer::DestroyAllMedia() {
  for (auto& [node, entry] : media_by_node)
    DestroyMediaEntry(std::move(entry));
  for (auto& [id, entry] : retained_media)
    DestroyMediaEntry(std::move(entry));
  media_by_node.clear();
  retained_media.clear();
  media_by_cell.clear();
  pending_media = 0;
}

// Carries the media over to the next document. Entries move from node keys to id keys, since the
// next document has other nodes; CollectMedia then picks them up by id. An entry without an id
// can't be found again and is destroyed, leaving only its natural size under the URL of its first
// source.
void OvLayoutLayer::RetainMedia() {
  for (auto& [node, entry] : media_by_node) {
    const std::string& id = node->id();
    if (id.empty()) {
      if (entry->loaded && entry->cell) {
        float w = 0, h = 0;
        entry->cell->GetNativeSize(&w, &h);
        anonymous_natural_sizes[entry->sources.empty() ? std::string() : entry->sources[0].url] = {
            static_cast<int32_t>(w), static_cast<int32_t>(h)};
      }
      DestroyMediaEntry(std::move(entry));
      continue;
    }
    // The element's target size is kept for StartMediaLoad, which uses it when a source states
    // none. Zero counts as empty there and becomes -1.
    if (entry->element) {
      const LmRect target = entry->element->TargetRect();
      entry->width = target.width;
      entry->height = target.height;
    } else {
      entry->width = entry->height = 0;
    }
    entry->element = nullptr;
    auto& slot = retained_media[id];
    // When two nodes share an id, the one visited later wins and the earlier entry is destroyed
    // here with its load.
    DestroyMediaEntry(std::move(slot));
    slot = std::move(entry);
  }
  media_by_node.clear();
}

// Walks the tree children first and gives each node with sources an entry in media_by_node, either
// the one retained under its id or a new one. Nothing is loaded here: a new entry keeps a negative
// source_index until PrepareMedia or DrawContent starts it.
void OvLayoutLayer::CollectMedia(const orvella_layout::Node& node) {
  for (const auto& child : node.children())
    CollectMedia(*child);
  auto entry = std::make_unique<MediaEntry>();
  entry->node = &node;
  if (!node.CollectMedia(entry->sources) || entry->sources.empty() || IsSafeRect(entry->sources))
    return;
  const float maxW = orvella_layout::ParseLength(
      node.GetProperty(orvella_layout::kPropMaxPixelWidth, false, kDefaultToken), -1);
  const float maxH = orvella_layout::ParseLength(
      node.GetProperty(orvella_layout::kPropMaxPixelHeight, false, kDefaultToken), -1);
  // The limit counts only as a pair: 800 by -1 leaves both fields as they were.
  if (maxW > 0 && maxH > 0) {
    entry->max_pixel_width = maxW;
    entry->max_pixel_height = maxH;
  }
  if (!node.id().empty()) {
    auto retained = retained_media.find(node.id());
    if (retained != retained_media.end()) {
      MediaEntry& old = *retained->second;
      if (SameSources(old.sources, entry->sources) &&
          old.max_pixel_width == entry->max_pixel_width &&
          old.max_pixel_height == entry->max_pixel_height) {
        // The cell, its load state and source_index come along, so nothing is loaded twice. Only
        // the pointer moves, not the entry, so a media_by_cell reference to it stays good while
        // the load is running.
        old.node = &node;
        media_by_node[&node] = std::move(retained->second);
        retained_media.erase(retained);
        return;
      }
      // Same id but other sources or limits: the old picture's size stands in until the new one is
      // loaded. The old entry stays in retained_media, where PrepareMedia destroys it.
      if (old.loaded && old.cell) {
        float w = 0, h = 0;
        old.cell->GetNativeSize(&w, &h);
        entry->natural_width = static_cast<int32_t>(w);
        entry->natural_height = static_cast<int32_t>(h);
      }
    }
  } else if (auto known = anonymous_natural_sizes.find(entry->sources[0].url);
             known != anonymous_natural_sizes.end()) {
    entry->natural_width = known->second.first;
    entry->natural_height = known->second.second;
  }
  bool waits = node.GetProperty(orvella_layout::kPropLoadMode, false, "") != "async";
  // A Flash source without a full size gets it from the rectangle passed to DrawContent, which
  // comes after measuring. Waiting for it before measuring would be circular, so one such source
  // stops the whole entry from waiting.
  for (const orvella_layout::MediaSource& source : entry->sources) {
    if (source.kind == orvella_layout::kMediaFlash && (source.width < 0 || source.height < 0))
      waits = false;
  }
  entry->waits = waits;
  media_by_node[&node] = std::move(entry);
}

// The order matters: entries are collected first, so that what is left in retained_media is known
// to be unwanted and can go. Then pending_media is counted afresh from the loads that were carried
// over, and only after that do new loads add to it.
void OvLayoutLayer::PrepareMedia(const orvella_layout::OvLayout& layout) {
  if (layout.root)
    CollectMedia(*layout.root);
  for (const auto& flow : layout.text_flows)
    CollectMedia(*flow);
  for (auto& [id, entry] : retained_media)
    DestroyMediaEntry(std::move(entry));
  retained_media.clear();
  pending_media = 0;
  for (auto& [cell, entry] : media_by_cell) {
    if (entry->waits)
      ++pending_media;
  }
  // Entries that don't wait are left alone here; DrawContent starts them once their rectangle is
  // known.
  for (auto& [node, entry] : media_by_node) {
    if (entry->waits && entry->source_index < 0)
      StartMediaLoad(*entry);
  }
}

// Moves on to the next source that yields a cell and returns true with its load registered. With
// three sources and the first one failed, source_index goes from 0 to 1. False means the list is
// used up: source_index then equals its size and the last cell tried, if there was one, stays in
// the entry.
bool OvLayoutLayer::StartMediaLoad(MediaEntry& entry) {
  while (++entry.source_index < static_cast<int32_t>(entry.sources.size())) {
    const orvella_layout::MediaSource& source = entry.sources[entry.source_index];
    int32_t width = -1, height = -1;
    if (source.width >= 0 && source.height >= 0) {
      width = source.width;
      height = source.height;
    } else if (entry.width >= kEmptySize && entry.height >= kEmptySize) {
      width = static_cast<int32_t>(entry.width);
      height = static_cast<int32_t>(entry.height);
    }
    // Coming from mediaCellLoaded the old cell is already out of media_by_cell, so the erase finds
    // nothing and the count is not lowered twice.
    if (entry.cell) {
      entry.cell->listener = nullptr;
      if (media_by_cell.erase(entry.cell.get()) && entry.waits)
        --pending_media;
    }
    const std::u16string url = Utf8ToWideString(source.url);
    MediaCellPtr cell;
    if (source.kind == orvella_layout::kMediaImage) {
      auto* item = dynamic_cast<ContentItem*>(item_group.get());
      std::shared_ptr<ContentFeed> feed = item ? item->GetFeed() : nullptr;
      std::u16string referer = Utf8ToWideString(source.referer);
      if (source.referer == kNoReferer)
        referer.clear();
      else if (referer.empty() && feed)
        referer = feed->GetUrl();
      // A local picture shows only in a feed that may read it.
      const LocalReadScope local = feed ? feed->GetLocalReadScope() : LocalReadScope();
      // The screen limit applies unless the entry has a limit of its own in both directions.
      BitmapSize limit = Bitmap::GetScreenSizeLimit();
      if (entry.max_pixel_width >= kEmptySize && entry.max_pixel_height >= kEmptySize)
        limit = BitmapSize{entry.max_pixel_width, entry.max_pixel_height};
      const auto& own = entry.node->properties();
      if (auto grid = own.find(std::string(orvella_layout::kPropNineGrid)); grid != own.end()) {
        float insets[4];
        // A value that is not four lengths gives no cell: the next source.
        if (ParseNineGrid(grid->second, insets)) {
          auto nine =
              std::make_shared<NinePartImageUrlMediaCell>(url, referer, limit.width,
                                                                  limit.height, local);
          nine->SetGridInsets(insets[0], insets[1], insets[2], insets[3]);
          cell = nine;
        }
      } else {
        cell = std::make_shared<ImageUrlMediaCell>(url, referer, limit.width, limit.height, local);
      }
    } else if (source.kind == orvella_layout::kMediaFlash) {
      if (width > 0 && height > 0)
        cell = FlashMediaCell::Create(url, controller, width, height,
                                      entry.element && entry.element->transparent,
                                      document ? document->open_flash_links_in_new_tab : true);
    } else if (source.kind == orvella_layout::kMediaHtml) {
      cell = HTMLMediaCell::Create(url);
    }
    if (!cell)
      continue;
    entry.cell = cell;
    // Being in this map means the load has not been reported yet. The key and the entry are bare
    // pointers, so whoever drops the cell or the entry must erase the pair first.
    media_by_cell[cell.get()] = &entry;
    if (entry.waits)
      ++pending_media;
    cell->listener = this;
    if (cell->GetLoadState() != MediaCell::kLoading) {
      // Told later, never from inside the call that made the cell.
      MediaCell* raw = cell.get();
      // The map is asked before the pointer is followed, so a cell dropped in the meantime is not
      // touched.
      PostGuarded([raw](OvLayoutLayer* layer) {
        if (layer->media_by_cell.count(raw) && raw->listener == layer)
          layer->mediaCellLoaded(raw);
      });
    }
    return true;
  }
  return false;
}

// Gives the size of each node's media as far as known: the cell's own once loaded, before that the
// remembered one. Nodes with neither are left out of the map.
std::map<const orvella_layout::Node*, orvella_layout::LayoutSize> OvLayoutLayer::MediaNaturalSizes()
    const {
  std::map<const orvella_layout::Node*, orvella_layout::LayoutSize> sizes;
  for (const auto& [node, entry] : media_by_node) {
    float w = static_cast<float>(entry->natural_width), h = static_cast<float>(entry->natural_height);
    if (entry->loaded && entry->cell)
      entry->cell->GetNativeSize(&w, &h);
    if (w >= kEmptySize && h >= kEmptySize)
      sizes[node] = orvella_layout::LayoutSize{w, h};
  }
  return sizes;
}

void OvLayoutLayer::DrawContent(const std::string& name, const LmRect& rect, float opacity,
                                bool /*repeat*/, const orvella_layout::Content& node,
                                const orvella_layout::LayoutSize& max_pixel_size) {
  // The safe rectangle is no picture: its place is recorded and no element is made.
  if (IsSafeRect(node.media_sources())) {
    safe_rect = rect;
    return;
  }
  OvLayoutMediaCell* element = GetMediaElement(name, rect);
  element->SetOpacityTarget(opacity);
  element->set_tooltip(Utf8ToWideString(node.GetProperty(orvella_layout::kPropAltText, false, "")));
  element->cross_fade =
      node.GetProperty(orvella_layout::kPropContentTransition, false, "") == "crossfade";
  element->transparent =
      node.GetProperty(orvella_layout::kPropTransparentFlash, false, "") == "true";
  auto found = media_by_node.find(&node);
  if (found == media_by_node.end())
    return;
  MediaEntry& entry = *found->second;
  entry.width = rect.width;
  entry.height = rect.height;
  // A limit is handed to a cell when it is made, so a change here does not reach one that already
  // exists.
  if (max_pixel_size.width > 0 && max_pixel_size.height > 0) {
    entry.max_pixel_width = max_pixel_size.width;
    entry.max_pixel_height = max_pixel_size.height;
  }
  // Set before the load starts, because StartMediaLoad reads the element's transparent flag for
  // Flash, just as it needs the width and height stored above.
  entry.element = element;
  if (entry.source_index < 0) {
    StartMediaLoad(entry);
    mediaCellProgress(nullptr);
  }
  // A load still under way matches none of these cases and leaves the element as it is until
  // mediaCellLoaded.
  if (entry.loaded) {
    element->SetCell(entry.cell);
  } else if (entry.cell && entry.cell->GetLoadState() == MediaCell::kFailed) {
    element->ShowFailure();
  } else if (!entry.cell && entry.source_index >= static_cast<int32_t>(entry.sources.size())) {
    element->ShowFailure();
  }
}

// Handles the end of a load, good or bad. The cell leaves media_by_cell at once, so a second
// report about it is ignored; the entry itself lives on in media_by_node.
void OvLayoutLayer::mediaCellLoaded(MediaCell* cell) {
  auto found = media_by_cell.find(cell);
  if (found == media_by_cell.end())
    return;
  MediaEntry& entry = *found->second;
  media_by_cell.erase(found);
  if (entry.waits)
    --pending_media;
  bool relayout = false;
  if (cell->GetLoadState() == MediaCell::kLoaded) {
    entry.loaded = true;
    if (entry.element)
      entry.element->SetCell(entry.cell);
    const orvella_layout::MediaSource& source = entry.sources[entry.source_index];
    // Media that was waited for is measured after it has loaded. Only an entry that didn't wait,
    // with a source of unknown size, can upset a finished layout: remembered as 300 by 200 and
    // loaded as 300 by 200, it changes nothing.
    if (!entry.waits && (source.width < 0 || source.height < 0)) {
      float w = 0, h = 0;
      cell->GetNativeSize(&w, &h);
      // Measured again only when the real size is news.
      relayout = static_cast<int32_t>(w) != entry.natural_width ||
                 static_cast<int32_t>(h) != entry.natural_height;
      entry.natural_width = static_cast<int32_t>(w);
      entry.natural_height = static_cast<int32_t>(h);
      // Stored under the first source even if a later one was loaded, because CollectMedia looks
      // it up that way.
      if (entry.node->id().empty() && !source.url.empty())
        anonymous_natural_sizes[entry.sources[0].url] = {entry.natural_width, entry.natural_height};
    }
  } else if (StartMediaLoad(entry)) {
    // The next source has taken the failed one's place and raised pending_media again if the entry
    // waits, so measuring must not start yet.
    mediaCellProgress(nullptr);
    return;
  } else if (entry.element) {
    entry.element->ShowFailure();
  }
  // While media is loading, a new size needs no request of its own, as the measuring still to come
  // will use it.
  if (layout_state == kLayoutLoadingMedia) {
    if (pending_media == 0)
      StartMeasure();
  } else if (relayout) {
    RequestLayout(false);
  }
  mediaCellProgress(nullptr);
  if (media_by_cell.empty() && listener)
    listener->mediaSettled(this);
}

// Works the value out over all entries, whichever cell reported: -1 for unknown, otherwise 0 to 1.
// Two loads at 300 of 1000 and 200 of 1000 bytes give 0.25.
void OvLayoutLayer::mediaCellProgress(MediaCell* /*cell*/) {
  float value = 1;
  if (layout_state == kLayoutStale || layout_state == kLayoutRequesting) {
    value = -1;
  } else if (!media_by_node.empty()) {
    int64_t loaded = 0, total = 0;
    bool all_finished = true;
    bool unknown = false;
    for (const auto& [node, entry] : media_by_node) {
      // Without a cell, a negative source_index means not started, so the total can't be known;
      // otherwise the sources are used up and the entry no longer counts.
      if (!entry->cell) {
        if (entry->source_index < 0) {
          unknown = true;
          all_finished = false;
          break;
        }
        continue;
      }
      if (entry->cell->GetLoadState() == MediaCell::kLoading) {
        if (!entry->cell->TracksLoadProgress()) {
          unknown = true;
          all_finished = false;
          break;
        }
        all_finished = false;
      }
      const int32_t cell_total = entry->cell->GetBytesTotal();
      if (cell_total == -1) {
        unknown = true;
        break;
      }
      loaded += entry->cell->GetBytesLoaded();
      total += cell_total;
    }
    if (all_finished)
      value = 1;
    else if (unknown)
      value = -1;
    else
      value = total > 0 ? std::min(1.0f, static_cast<float>(loaded) / static_cast<float>(total)) : 0;
  }
  if (value != media_progress) {
    media_progress = value;
    if (listener)
      listener->mediaProgressChanged(this);
  }
}

void OvLayoutLayer::mediaCellActivity(MediaCell* /*cell*/) {
  if (listener)
    listener->mediaActivityChanged(this);
}

// Works once. Cells shown later are activated by OvLayoutMediaCell::SetCell, which reads
// media_activated.
void OvLayoutLayer::ActivateMedia() {
  if (media_activated)
    return;
  media_activated = true;
  for (auto& [node, entry] : media_by_node) {
    if (entry->cell)
      entry->cell->Activate();
  }
}

bool OvLayoutLayer::HasInteractiveMedia() const {
  return std::any_of(media_by_node.begin(), media_by_node.end(), [](const auto& pair) {
    return pair.second->cell && pair.second->cell->IsInteractive();
  });
}

// A failed cell counts only while its entry holds it; the cell of the next source replaces it and
// the failure is forgotten.
bool OvLayoutLayer::HasFailedMedia() const {
  return std::any_of(media_by_node.begin(), media_by_node.end(), [](const auto& pair) {
    return pair.second->cell && pair.second->cell->GetLoadState() == MediaCell::kFailed;
  });
}

}  // namespace lumetra
