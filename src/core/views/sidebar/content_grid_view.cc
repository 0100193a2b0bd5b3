/*
 * Shows content items as thumbnail cells in rows, and carries out their removal and dragging. The
 * grid owns the cells: AddItem builds one, layout gives it a frame, and the cell's loader reports
 * to imageLoaderChanged, which fades the picture in or, after a failure, has the grid drop the
 * cell. Presses, drags and remove clicks go from the cell to the grid, which tells its listener,
 * starts a drag or removes the cell. RemoveCell without defer destroys the cell, so a cell method
 * that leads there must do nothing afterwards.
 */
#include "src/core/views/sidebar/content_grid_view.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "src/core/app/application_thread.h"
#include "src/core/app/thread_queue.h"
#include "src/core/render/bitmap.h"
#include "src/core/render/window.h"
#include "src/core/service/stats_log.h"
#include "src/core/toolkit/cell_frames.h"
#include "src/core/toolkit/drag_pane.h"
#include "src/core/toolkit/uiparts/ui_parts.h"
#include "src/core/views/feed_controller.h"
#include "src/core/views/sidebar/panel_controller.h"

namespace lumetra {

namespace {

constexpr float kRemoveButtonWidth = 27;
constexpr float kRemoveButtonHeight = 25;
constexpr float kPlaceholderGrey = 0.5f;
constexpr float kPlaceholderShare = 0.1f;

// |width| x |height| scaled to fit |rect| keeping its shape, centred.
LmRect FitInRect(float width, float height, const LmRect& rect) {
  // An empty picture would divide by zero below, so it gets the whole rect.
  if (width <= 0 || height <= 0)
    return rect;
  // The smaller ratio lets both sides fit: 200 x 100 in an 80 x 60 rect gives min(0.4, 0.6) = 0.4,
  // so 80 x 40 with 10 left free above and below. The ratio may exceed 1, so small pictures are
  // enlarged.
  const float k = std::min(rect.width / width, rect.height / height);
  const float w = width * k, h = height * k;
  return LmRect{rect.x + (rect.width - w) / 2, rect.y + (rect.height - h) / 2, w, h};
}

}  // namespace

// Thumbnail cell.

MiniImageCell::MiniImageCell() {
  // The pointer names a virtual method, so in a ContentGridCell the signal reaches the override.
  loader.finished.connect(this, &MiniImageCell::imageLoaderChanged);
}

MiniImageCell::~MiniImageCell() = default;

void MiniImageCell::LoadImage(const std::vector<std::u16string>& candidates) {
  const BitmapSize most = Bitmap::GetMaxThumbnailSize();
  loader.set_max_size(most.width, most.height);
  loader.Load(candidates, std::u16string());
  // A picture that is ready as soon as Load returns is shown without a fade.
  if (loader.state() == ImageLoaderBase::kLoaded)
    fade.SetTarget(1, false, 0);
}

void MiniImageCell::imageLoaderChanged(ImageLoaderBase* finished_loader) {
  if (window)
    window->redraw_needed = true;
  if (!finished_loader || finished_loader->state() != ImageLoaderBase::kLoaded)
    return;
  // The new picture may have another shape, so the fit kept for the old one no longer counts.
  image_rect_known_ = false;
  if (!drawn_once)
    fade.SetTarget(1, false, 0);
  else if (!(fade.IsRunning() && fade.to == 1))
    fade.SetTarget(1, true, kFadeSeconds);
}

// Asks for another frame as long as the fade runs; draw reads the fade's value anew each time.
void MiniImageCell::update(Window* target) {
  if (fade.IsRunning() && target)
    target->redraw_needed = true;
}

LmRect MiniImageCell::GetImageRect() {
  // A picture that arrives before the grid has placed the cell (one the
  // wall already loaded) must not keep the fit of the empty bounds.
  if (image_rect_known_ && image_rect_bounds_ == bounds)
    return image_rect_;
  const BitmapPtr& bitmap = loader.bitmap();
  // The bounds stand in until there is a picture. They are not kept as the fit, so the first call
  // after loading computes the real one.
  if (!bitmap || bitmap->state() != Bitmap::kLoaded)
    return bounds;
  image_rect_ = FitInRect(bitmap->width(), bitmap->height(), bounds);
  image_rect_bounds_ = bounds;
  image_rect_known_ = true;
  return image_rect_;
}

void MiniImageCell::drawFrame(Window* target, float x, float y, float width, float height) {
  const NinePartImage& border = GetPreviewBorderImage();
  // The border reaches 5 beyond the left and right edges, 3 above and 7 below.
  if (border.bitmap)
    target->DrawNinePartImage(border, x - 5, y - 3, width + 10, height + 10);
}

void MiniImageCell::draw(Window* target) {
  // Placeholder and picture cross-fade with opposite shares. At a = 0.25 the placeholder's frame
  // is drawn at 0.75, its grey gets 0.75 * 0.1 = 0.075 as colour alpha, and the picture is drawn
  // at 0.25. Each branch puts the alpha back to 1 so that later drawing is not dimmed.
  const float a = fade.Value();
  if (draw_placeholder && 1 - a > kFaintest) {
    target->SetAlpha(1 - a);
    drawFrame(target, bounds.x, bounds.y, bounds.width, bounds.height);
    target->SetColor(kPlaceholderGrey, kPlaceholderGrey, kPlaceholderGrey,
                     (1 - a) * kPlaceholderShare);
    target->DrawSolidQuad(Quad::FromRect(bounds));
    target->SetAlpha(1);
  }
  const BitmapPtr& bitmap = loader.bitmap();
  if (a > kFaintest && bitmap && bitmap->state() == Bitmap::kLoaded) {
    target->SetAlpha(a);
    const LmRect r = GetImageRect();
    drawFrame(target, r.x, r.y, r.width, r.height);
    target->DrawImage(Quad::FromRect(r), bitmap.get());
    target->SetAlpha(1);
  }
  // From here on imageLoaderChanged fades a picture in instead of showing it at once.
  drawn_once = true;
}

// Grid cell.

ContentGridCell::ContentGridCell(ContentGridView* owner, ContentItemPtr shown)
    : grid(owner), item(std::move(shown)) {
  // Read only here: changing cells_removable later neither adds nor removes the buttons of
  // existing cells.
  if (grid && grid->cells_removable) {
    const BitmapImage x = UIParts::Instance().GetPart("media.remove.x");
    remove_button = std::make_unique<Button>();
    remove_button->SetImages(x, x);
    remove_button->click_action = [this] { RemoveClicked(); };
    remove_button->SetBounds(LmRect{0, 0, kRemoveButtonWidth, kRemoveButtonHeight});
    remove_button->hidden = true;
    AddChild(remove_button.get());
  }
  std::vector<std::u16string> candidates;
  if (item) {
    for (const MediaContent& thumbnail : item->GetThumbnailsOrPicture())
      candidates.push_back(thumbnail.url);
  }
  LoadImage(candidates);
}

ContentGridCell::~ContentGridCell() {
  remove_button.reset();
}

void ContentGridCell::imageLoaderChanged(ImageLoaderBase* finished_loader) {
  // The base class goes first because it drops the old fit, and PlaceRemoveButton needs that of
  // the new picture.
  MiniImageCell::imageLoaderChanged(finished_loader);
  if (finished_loader && finished_loader->state() == ImageLoaderBase::kLoaded)
    PlaceRemoveButton();
  // loadingEnded can delete this cell, so it has to stay the last step.
  if (finished_loader && finished_loader->state() == ImageLoaderBase::kFailed)
    loadingEnded();
}

void ContentGridCell::loadingEnded() {
  // Before the grid holds the cell, AddItem sees the failure itself.
  if (grid && loader.state() == ImageLoaderBase::kFailed)
    grid->RemoveCell(this, false);
}

void ContentGridCell::SetTargetFrame(float x, float y, float width, float height) {
  const float frame[4] = {x, y, width, height};
  // The frame is also stored as the animation's target because the grid's getSize reads the last
  // cell's target_frame.to.
  target_frame.AnimateTo(frame, 0);
  SetFrame(x, y, width, height);
  PlaceRemoveButton();
}

void ContentGridCell::PlaceRemoveButton() {
  if (!remove_button)
    return;
  // At the top right corner of the fitted picture.
  const LmRect image = GetImageRect();
  // The picture is centred, so the two sizes alone give its corner. For an 80 x 40 picture in an
  // 80 x 60 cell the button starts at (80 - 15, 10 - 13) = (65, -3), overlapping the corner and
  // sticking out beyond it.
  remove_button->SetFrame((bounds.width + image.width) / 2 - 15,
                          (bounds.height - image.height) / 2 - 13, kRemoveButtonWidth,
                          kRemoveButtonHeight);
}

void ContentGridCell::update(Window* target) {
  MiniImageCell::update(target);
  if (target_frame.IsRunning()) {
    float frame[4];
    target_frame.GetValue(frame);
    SetFrame(frame[0], frame[1], frame[2], frame[3]);
    if (target)
      target->redraw_needed = true;
  }
  if (remove_button) {
    const bool hide = !IsHoverWithin();
    // Only a change of visibility needs a new frame, not every update.
    if (remove_button->hidden != hide && target)
      target->redraw_needed = true;
    remove_button->hidden = hide;
  }
}

bool ContentGridCell::mouseDown(const InputEvent& /*event*/) {
  // The listener hears of the item at the press itself, before it is known whether a drag follows.
  if (grid)
    grid->CellPressed(this);
  return true;
}

void ContentGridCell::mouseDragged(const InputEvent& event) {
  const float s = window ? window->pixels_per_unit : 1;
  // The threshold counts in pixels, not units: a move of (3, 4) is 5 units, which starts a drag at
  // 2 pixels per unit (10 > 9) but not at 1.
  const float distance = std::hypot(event.drag_dx, event.drag_dy) * s;
  if (distance > kDragStartPixels && grid) {
    // The grid may delete this cell: nothing may follow.
    grid->StartDrag(this);
    return;
  }
}

void ContentGridCell::drawFrame(Window* target, float x, float y, float width, float height) {
  UIController* controller = ControllerOf(this);
  FeedController* feeds = controller ? controller->GetFeedController() : nullptr;
  // The glow of the selected item replaces the shadow. draw calls this for the placeholder too, so
  // the selection shows before the picture has arrived.
  if (feeds && item && feeds->GetSelectedItem() == item) {
    const NinePartImage& glow = GetCellGlowImage();
    if (glow.bitmap)
      target->DrawNinePartImage(glow, x - 5, y - 5, width + 10, height + 10);
    return;
  }
  DrawCellFrame(GetCellShadowImage(), target, x, y, width, height);
}

void ContentGridCell::RemoveClicked() {
  LogPanelClick(ControllerOf(this), kButtonMessagePopupRemoveMedia);
  if (grid)
    grid->RemoveCell(this, true);
}

// Grid.

ContentGridView::ContentGridView() = default;

ContentGridView::~ContentGridView() {
  *alive_ = false;
  // The cells hold a plain pointer to the grid, so they are destroyed while it still exists.
  cells.clear();
}

void ContentGridView::RequestRedraw() {
  if (window)
    window->redraw_needed = true;
}

void ContentGridView::AddItem(const ContentItemPtr& item) {
  DCHECK_ON_APPLICATION_THREAD();
  auto cell = std::make_unique<ContentGridCell>(this, item);
  // The cell's constructor already starts the load. A failure known by now drops the cell before
  // it joins the grid; a later one comes through loadingEnded.
  if (cell->loader.state() == ImageLoaderBase::kFailed)
    return;
  AddChild(cell.get());
  cells.push_back(std::move(cell));
  SetNeedsLayout();
  RequestRedraw();
}

ContentItemList ContentGridView::GetItems() const {
  ContentItemList items;
  for (const auto& cell : cells)
    items.push_back(cell->item);
  return items;
}

void ContentGridView::RemoveCell(ContentGridCell* cell, bool defer) {
  DCHECK_ON_APPLICATION_THREAD();
  if (defer) {
    // The task holds only a weak reference to alive_. Once the grid is destroyed lock() fails and
    // the task does nothing.
    ApplicationQueue()->Post([this, cell, alive = std::weak_ptr<bool>(alive_)] {
      if (alive.lock())
        RemoveCell(cell, false);
    });
    return;
  }
  auto it = std::find_if(cells.begin(), cells.end(),
                         [cell](const auto& held) { return held.get() == cell; });
  // A cell that the grid does not hold yet, or no longer holds, is ignored.
  if (it == cells.end())
    return;
  // The cell leaves the list before it is destroyed, so its destructor never runs while the list
  // still contains it.
  std::unique_ptr<ContentGridCell> gone = std::move(*it);
  cells.erase(it);
  gone.reset();
  SetNeedsLayout();
  RequestRedraw();
}

void ContentGridView::CellPressed(ContentGridCell* cell) {
  if (listener && cell)
    listener->itemClicked(this, cell->item);
}

void ContentGridView::StartDrag(ContentGridCell* cell) {
  UIController* controller = ControllerOf(this);
  DragPane* pane = controller ? controller->GetDragPane() : nullptr;
  if (!cell || !pane || !window)
    return;
  // The drag gets its own references to the picture and the item, as the cell may be gone when
  // this method ends.
  const BitmapPtr bitmap = cell->loader.bitmap();
  auto image = std::make_unique<DragImageLayer>(bitmap);
  image->anchor_x = image->anchor_y = 0.5f;
  image->SetBounds(LmRect{0, 0, kDragImageSize, kDragImageSize});
  auto info = std::make_unique<DragInfo>();
  info->attachments[kDragTypeContentItem] =
      std::make_shared<DragAttachmentT<ContentItemPtr>>(cell->item);
  info->attachments[kDragTypeImage] = std::make_shared<DragAttachmentT<BitmapPtr>>(bitmap);
  // The capture moves to the pane before the cell can be destroyed below.
  window->captured_layer = pane;
  pane->BeginDrag(std::move(image), std::move(info));
  // Dragging an attachment out of a message takes it out of the message.
  if (cells_removable)
    RemoveCell(cell, false);
}

// The height is the bottom edge of the last cell as the latest layout placed it, with no gap added
// below.
void ContentGridView::getSize(float* width, float* height) {
  *width = 0;
  *height = cells.empty() ? 0 : cells.back()->target_frame.to[1] + cells.back()->target_frame.to[3];
}

void ContentGridView::layout() {
  const float w = bounds.width;
  // Columns are counted with kGap per cell, then a full row spreads the spare width evenly. With
  // 80 wide cells in 300, floor(300 / 90) = 3 columns and gaps of (300 - 240) / 4 = 15 put cells
  // at 15, 110 and 205. Fewer cells than columns keep kGap and stay at the left.
  const float columns = std::floor(w / (cell_width + kGap));
  // When not even one column fits, the cells keep their former frames.
  if (columns >= 1) {
    const float gap = static_cast<float>(cells.size()) < columns
                          ? kGap
                          : (w - cell_width * columns) / (columns + 1);
    float x = gap, y = kGap;
    int in_row = 0;
    for (const auto& cell : cells) {
      if (in_row == static_cast<int>(columns)) {
        x = gap;
        y += cell_height + kGap;
        in_row = 0;
      }
      cell->SetTargetFrame(x, y, cell_width, cell_height);
      x += cell_width + gap;
      ++in_row;
    }
  }
  // Told last, when the new frames are set, so a listener that asks getSize gets the new height.
  if (listener)
    listener->contentChanged(this);
}

}  // namespace lumetra
