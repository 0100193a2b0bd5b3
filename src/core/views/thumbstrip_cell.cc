/*
 * Loads, sizes and draws one thumbnail. Draw starts the load, and the loader's finished signal
 * leads to thumbnailLoaded, which sets two animations going: drawnSize towards the fitted size and
 * fade towards 1. DrawnRect reads the animated size around the slot centre, so drawing and the
 * strip's hit test share one rectangle. The owner sets the centre and the slot size.
 */
#include "src/core/views/thumbstrip_cell.h"

#include <utility>
#include <vector>

#include "src/core/render/bitmap.h"
#include "src/core/render/window.h"
#include "src/core/views/feed_controller.h"
#include "src/core/views/ui_controller.h"

namespace lumetra {

namespace {

constexpr float kEpsilon = 1.1920929e-7f;
const Color kPlaceholderBottom{0.05f, 0.05f, 0.05f, 1};
const Color kPlaceholderTop{0.15f, 0.15f, 0.15f, 1};

}  // namespace

ThumbstripCell::ThumbstripCell(UIController* ui, ContentItemPtr shown)
    : controller(ui), item(std::move(shown)) {
  loader.finished.connect(this, &ThumbstripCell::thumbnailLoaded);
}

ThumbstripCell::~ThumbstripCell() = default;

// Without a bitmap this would fit a size of 0 by 0, so both callers first check that one is
// loaded.
void ThumbstripCell::FittedSize(float& width, float& height) const {
  const BitmapPtr& bitmap = loader.bitmap();
  const float bw = bitmap ? bitmap->width() : 0, bh = bitmap ? bitmap->height() : 0;
  const LmRect fitted = FitSizeInRect(bw, bh, LmRect{0, 0, slot_width, slot_height});
  width = fitted.width;
  height = fitted.height;
}

void ThumbstripCell::SetSize(float width, float height) {
  if (width == slot_width && height == slot_height)
    return;
  // Read before the slot is overwritten. A new cell has an empty slot and takes its first size at
  // once; later changes are animated.
  const bool was_empty = slot_width < kEpsilon || slot_height < kEpsilon;
  slot_width = width;
  slot_height = height;
  // A slot of 100 by 50 gets a placeholder of 80 by 40 until a bitmap is loaded.
  float w = kPlaceholderShare * width, h = kPlaceholderShare * height;
  if (loader.state() == ImageLoaderBase::kLoaded && loader.bitmap())
    FittedSize(w, h);
  if (was_empty)
    drawnSize.RestAt(PlanePoint{w, h});
  else
    drawnSize.AnimateTo(PlanePoint{w, h}, kSizeSeconds);
}

LmRect ThumbstripCell::DrawnRect() {
  const PlanePoint size = drawnSize.GetValue();
  return LmRect{centre_x - size.x / 2, centre_y - size.y / 2, size.x, size.y};
}

void ThumbstripCell::Draw(Window* window) {
  FeedController* feeds = controller ? controller->GetFeedController() : nullptr;
  const ContentFeedPtr feed = feeds ? feeds->GetCurrentFeed() : nullptr;
  // Covers a new cell and one whose loader the strip has reset: either loads when it is next drawn
  // with a current feed.
  if (loader.state() == ImageLoaderBase::kIdle && feed) {
    const BitmapSize limit = Bitmap::GetMaxThumbnailSize();
    loader.set_max_size(limit.width, limit.height);
    std::vector<std::u16string> candidates;
    for (const MediaContent& thumbnail : item->GetThumbnailsOrPicture())
      candidates.push_back(thumbnail.url);
    ContentFeedPtr source = item->GetFeed();
    loader.Load(candidates, feed->GetUrl(),
                source ? source->GetLocalReadScope() : LocalReadScope());
  }
  const LmRect r = DrawnRect();
  const float f = fade.Value();
  // Placeholder and picture cross-fade in the same rectangle: at a fade of 0.25 the gradient has
  // alpha 0.75 and the picture 0.25.
  if (f < 1) {
    Color bottom = kPlaceholderBottom, top = kPlaceholderTop;
    bottom.alpha = top.alpha = 1 - f;
    window->DrawVerticalGradient(r, bottom, top);
  }
  const BitmapPtr& bitmap = loader.bitmap();
  if (loader.state() == ImageLoaderBase::kLoaded && bitmap && f > 0) {
    window->SetAlpha(f);
    window->DrawImage(Quad::FromRect(r), bitmap.get());
    window->SetAlpha(1);
  }
}

void ThumbstripCell::thumbnailLoaded(ImageLoaderBase* /*loader*/) {
  // After a failed load the fade stays where it is, so the placeholder remains.
  if (loader.state() != ImageLoaderBase::kLoaded || !loader.bitmap())
    return;
  float w = 0, h = 0;
  FittedSize(w, h);
  drawnSize.AnimateTo(PlanePoint{w, h}, kSizeSeconds);
  fade.SetTarget(1, true, kFadeSeconds);
}

}  // namespace lumetra
