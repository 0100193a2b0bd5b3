// What the wall loads: the feed range and thumbnails around the view (the
// nearest cells first, at most a slot's worth at once), the bitmaps given
// back far outside it, the ad columns its request delivers, and the
// selected cell's layout state.

#include "src/core/views/wall_layer.h"

#include <algorithm>

#include "src/core/app/application_thread.h"
#include "src/core/app/thread_queue.h"
#include "src/core/render/frame_clock.h"
#include "src/core/service/pyrrax_feed_config.h"
#include "src/core/views/content_layer.h"
#include "src/core/views/feed_controller.h"
#include "src/core/views/ui_controller.h"

namespace lumetra {

// Null stands for "no ads" in each of its cases: no controller, no active config, ads switched
// off, or a spacing below 1. A caller with a non-null result can therefore multiply by the spacing
// without checking it.
const AdPlacement* WallLayer::Placement() const {
  PyrraxFeedConfig* config = controller ? controller->GetActiveFeedConfig() : nullptr;
  if (!config)
    return nullptr;
  const AdPlacement& placement = config->placement();
  if (placement.placement_mode() == AdPlacement::kNoAds || placement.column_spacing() < 1)
    return nullptr;
  return &placement;
}

int32_t WallLayer::ItemsPerAdPeriod() const {
  const AdPlacement* placement = Placement();
  if (!placement)
    return 0;
  // A period is the columns from one ad column to the next, counted in cells, less the cells the
  // ads take. With a spacing of 5 and 3 rows it is 15 cells: 12 feed items with ads in all rows,
  // 14 with one random row, 13 with two indexed rows.
  int32_t period = placement->column_spacing() * rows;
  switch (placement->placement_mode()) {
    case AdPlacement::kAllRows:
      return period - rows;
    case AdPlacement::kRandomRow:
      return period - 1;
    case AdPlacement::kIndexedRows:
      return period - placement->rows_size();
    default:
      return 0;
  }
}

void WallLayer::CountAdColumnsNeeded(int32_t& before, int32_t& after) const {
  before = after = 0;
  const int32_t period = ItemsPerAdPeriod();
  if (!feed || period < 1)
    return;
  // The division drops an incomplete period: with 12 items per period, 30 loaded and none shown,
  // two columns are needed and the last 6 items wait for more of the feed.
  before = std::max(shownFirst - feed->loadedRange.begin, 0) / period;
  after = std::max(feed->loadedRange.end - shownEnd, 0) / period;
}

void WallLayer::InsertAdColumns(int32_t before, int32_t after) {
  if (!adRequest)
    return;
  const int32_t period = ItemsPerAdPeriod();
  // Capping at the sum keeps both counts from going below zero, since each pass uses up one of
  // them.
  const int32_t n = std::min(adRequest->NumAvailableColumns(), before + after);
  for (int32_t k = 0; k < n; ++k) {
    std::vector<ContentItemPtr> column;
    if (!adRequest->TakeColumn(column))
      break;
    if (after > 0) {
      adQueue.insert(adQueue.end(), column.begin(), column.end());
      shownEnd += period;
      --after;
    } else {
      // A column goes in as a block, so its own items keep their order while a later column lands
      // in front of an earlier one. The queue thus stays in wall order as shownFirst moves back.
      adQueue.insert(adQueue.begin(), column.begin(), column.end());
      shownFirst -= period;
      --before;
    }
  }
}

void WallLayer::ReleaseAds() {
  adFeed.reset();
  if (adRequest) {
    adRequest->Release();
    // Let it go after this call stack, which may be its own notice.
    ApplicationQueue()->Post([held = std::move(adRequest)]() mutable { held.reset(); });
  }
  adRequest.reset();
  adQueue.clear();
  shownFirst = shownEnd = 0;
}

void WallLayer::adsAvailable(AdRequest* /*request*/) {
  // The copy holds the feed and keeps SetFeed's reference parameter from aliasing the member it
  // may change.
  ContentFeedPtr shown = feed;
  SetFeed(shown);
  FeedController* feeds = Feeds();
  ContentItemPtr selected = feeds ? feeds->GetSelectedItem() : ContentItemPtr();
  if (selected && (!selectedCell || selectedCell->item != selected))
    SelectItem(selected);
}

size_t WallLayer::busy_loaders() const {
  return static_cast<size_t>(std::count_if(thumbnailLoaders.begin(), thumbnailLoaders.end(),
                                           [](const ThumbnailLoaderSlot& s) { return s.cell; }));
}

void WallLayer::UpdateVisibleRange() {
  // The range follows the camera's targets, not its current place, so loading starts for where the
  // wall is heading. With a view width of 1000, a target distance of 2 and a target scroll of 500
  // it spans -500 to 1500.
  const float half = targetDistance * viewWidth * 0.5f;
  const float left = targetScrollX - half, right = targetScrollX + half;
  const int32_t count = static_cast<int32_t>(cells.size());
  const bool laidOut = thumbnailScale != 0;
  // First and last cell in view; these starting values mean none. Both searches stop early, which
  // relies on the cells being ordered by x.
  int32_t c = count, m = -1;
  if (laidOut) {
    for (int32_t i = 0; i < count; ++i) {
      const LmRect r = cells[static_cast<size_t>(i)]->GetRect();
      if (r.x + r.width > left) {
        c = i;
        break;
      }
    }
    for (int32_t i = c; i < count; ++i) {
      if (cells[static_cast<size_t>(i)]->GetRect().x > right)
        break;
      m = i;
    }
    if (c < count && m >= c) {
      visibleFirst = firstIndex + c;
      visibleEnd = firstIndex + m + 1;
    } else {
      visibleFirst = visibleEnd = 0;
    }
  }
  const int32_t prefetch = kPrefetchColumns * rows;
  if (feed) {
    const IndexRange wanted{visibleFirst - prefetch, visibleEnd + prefetch};
    // This runs every frame, so a range that is already pending is not requested again.
    if (!(feed->pendingRange == wanted))
      feed->RequestRange(wanted);
  }
  if (laidOut && count > 0) {
    int32_t lo = 0, hi = 0;
    if (c >= count || m < c) {
      // Nothing in view: no thumbnails to ask for.
      lo = 0;
      // An empty range, which leaves every cell open to the release check below.
      hi = -1;
    } else if (c == 0) {
      lo = 0;
      hi = std::min(m + prefetch, count - 1);
      for (int32_t i = lo; i <= hi; ++i) {
        if (!RequestThumbnail(cells[static_cast<size_t>(i)].get()))
          break;
      }
    } else {
      // Requests alternate outward from the centre, right before left, until a slot is refused.
      // With cells 30 to 41 in view, 60 cells and 3 rows, the centre is 35 and the range 3 to 59;
      // beyond 24 steps only the left side is left.
      const int32_t centre = (c + m) / 2;
      lo = std::max(c - prefetch, 0);
      hi = std::min(m + prefetch, count - 1);
      if (hi >= lo && RequestThumbnail(cells[static_cast<size_t>(centre)].get())) {
        const int32_t reach = std::max(centre - lo, hi - centre);
        for (int32_t j = 1; j <= reach; ++j) {
          if (centre + j <= hi && !RequestThumbnail(cells[static_cast<size_t>(centre + j)].get()))
            break;
          if (centre - j >= lo && !RequestThumbnail(cells[static_cast<size_t>(centre - j)].get()))
            break;
        }
      }
    }
    for (int32_t i = 0; i < count; ++i) {
      if (i >= lo && i <= hi)
        continue;
      WallCell* cell = cells[static_cast<size_t>(i)].get();
      if (!cell->thumbnail)
        continue;
      const LmRect r = cell->GetRect();
      // A cell must be outside the prefetch range and also beyond the margin, so small scrolls
      // back and forth don't drop and reload bitmaps.
      if (r.x - kReleaseMargin > right || r.x + r.width + kReleaseMargin < left) {
        cell->thumbnail = nullptr;
        cell->SetDisplayState(OvLayoutLayer::kDisplayNone);
      }
    }
  }
  // Zero means no timer is running. If the time is up but the layout shows neither thumbnail state
  // yet, the timer stays set and the next frame tries again.
  if (selectionTimer != 0 && GetFrameClock() >= selectionTimer && selectedCell &&
      selectedCell->layoutLayer) {
    const int32_t shown = selectedCell->layoutLayer->display_state;
    if (shown == OvLayoutLayer::kDisplayThumbnail || shown == OvLayoutLayer::kDisplayThumbnailHover) {
      selectedCell->SetDisplayState(OvLayoutLayer::kDisplaySelected);
      selectionTimer = 0;
    }
  }
}

bool WallLayer::RequestThumbnail(WallCell* cell) {
  // Done before looking for a slot, so a cell that is refused one still shows its placeholder.
  if (cell->displayState == OvLayoutLayer::kDisplayNone)
    cell->SetDisplayState(OvLayoutLayer::kDisplayPlaceholder);
  if (cell->thumbnail)
    return true;
  ThumbnailLoaderSlot* free = nullptr;
  for (ThumbnailLoaderSlot& slot : thumbnailLoaders) {
    // The search can't stop at the first free slot, because a later one may already be loading
    // this cell.
    if (slot.cell == cell)
      return true;
    if (!slot.cell && !free)
      free = &slot;
  }
  if (!free)
    return false;
  // The slot must be claimed before Load, which can fail at once: thumbnailLoaded skips slots
  // without a cell and would not free this one.
  free->cell = cell;
  const BitmapSize max = Bitmap::GetMaxThumbnailSize();
  free->loader->set_max_size(max.width, max.height);
  std::vector<std::u16string> candidates;
  for (const MediaContent& media : cell->item->GetThumbnailsOrPicture())
    candidates.push_back(media.url);
  // An empty list fails inside Load, which frees the slot again.
  if (feed)
    free->loader->Load(candidates, feed->GetUrl(), feed->GetLocalReadScope());
  else
    free->loader->Load(candidates, std::u16string());
  return true;
}

void WallLayer::thumbnailLoaded(ImageLoaderBase* base) {
  if (base->state() != ImageLoaderBase::kLoaded && base->state() != ImageLoaderBase::kFailed)
    return;
  for (ThumbnailLoaderSlot& slot : thumbnailLoaders) {
    if (slot.loader.get() != base || !slot.cell)
      continue;
    WallCell* cell = slot.cell;
    BitmapPtr bitmap = slot.loader->bitmap();
    if (!bitmap)
      bitmap = Bitmap::LoadUrl(std::u16string(), 0);
    cell->SetThumbnail(bitmap);
    // Only a placeholder moves on, so a cell already in another state, such as selected, keeps it.
    if (cell->displayState == OvLayoutLayer::kDisplayPlaceholder)
      cell->SetDisplayState(OvLayoutLayer::kDisplayThumbnail);
    FreeSlot(slot);
    return;
  }
}

void WallLayer::FreeSlot(ThumbnailLoaderSlot& slot) {
  // With the cell cleared first, a notice raised during Reset would find no cell to change.
  slot.cell = nullptr;
  if (slot.loader->state() != ImageLoaderBase::kIdle)
    slot.loader->Reset();
}

void WallLayer::selectedLayoutStateChanged(OvLayoutLayer* layout) {
  if (!layout)
    return;
  if (layout->layout_state == OvLayoutLayer::kLayoutLoadingMedia && owner) {
    owner->ItemLayoutLoaded(layout);
  } else if (layout->layout_state == OvLayoutLayer::kLayoutMeasured && transitionPending) {
    // A level wall lets the layout run at once; otherwise update() resumes it when the tilt has
    // nearly gone.
    if (tilt == 0)
      layout->SetPaused(false);
  } else if (layout->layout_state == OvLayoutLayer::kLayoutApplying) {
    if (!transitionPending) {
      ScrollToSelection();
    } else {
      // Cleared before the transition starts, so a later pass through this state only scrolls to
      // the selection.
      transitionPending = false;
      if (owner && owner->transition_from() == this)
        owner->StartTransition();
    }
  }
}

}  // namespace lumetra
