/*
 * Keeps a row of cells in step with the feed, the selection and the scroll position. Cells lie on
 * one long axis, where a slot's place follows from its number in the feed and not from its place
 * among the loaded items; scroll is an offset on that axis. SetFeed and layout both end in
 * PositionCells, since a change of items or of spacing moves the cells. In each frame update finds
 * the visible slots, requests the items around them and resets distant thumbnails, and draw shifts
 * the cells by the scroll. Clicks and wheel steps change the selection through the feed
 * controller.
 */
#include "src/core/views/thumbstrip_layer.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "src/core/app/application_thread.h"
#include "src/core/app/localization_manager.h"
#include "src/core/render/window.h"
#include "src/core/service/stats_log.h"
#include "src/core/toolkit/cell_frames.h"
#include "src/core/toolkit/round_half_up.h"
#include "src/core/toolkit/uiparts/ui_parts.h"
#include "src/core/views/content_layer.h"
#include "src/core/views/feed_controller.h"
#include "src/core/views/ui_controller.h"

namespace lumetra {

namespace {

constexpr float kEpsilon = 1.1920929e-7f;
constexpr float kButtonSlack = 0.5f;
constexpr float kClipOutset = 12;
constexpr float kGlowOutset = 5;
constexpr float kDrawSlack = 5;
constexpr float kWheelStepShare = 1 / ThumbstripLayer::kWheelStep;

}  // namespace

ThumbstripLayer::ThumbstripLayer(UIController* ui) : controller(ui) {
  const UIParts& parts = UIParts::Instance();
  const BitmapImage skip = parts.GetPart("ln.pageskip");
  const BitmapImage skipDown = parts.GetPart("ln.pageskip.dn");
  pageForwardButton.SetImages(skip, skipDown);
  pageForwardButton.set_tooltip(GetLocalizedString("tooltip.next-page"));
  pageForwardButton.click_action = [this] { PageForward(); };
  pageBackButton.SetImages(MirroredImage(skip), MirroredImage(skipDown));
  pageBackButton.set_tooltip(GetLocalizedString("tooltip.previous-page"));
  pageBackButton.click_action = [this] { PageBack(); };
  AddChild(&pageBackButton);
  AddChild(&pageForwardButton);
}

ThumbstripLayer::~ThumbstripLayer() = default;

// update relies on this test: once it holds, the feed controller and the current feed are used
// there without further null checks.
bool ThumbstripLayer::IsShown() const {
  ContentLayer* content = controller->GetContentLayer();
  FeedController* feeds = controller->GetFeedController();
  return content && content->current() == &content->detail && feeds && feeds->GetCurrentFeed();
}

ThumbstripCell* ThumbstripLayer::FindCell(const ContentItemPtr& item) const {
  if (!item)
    return nullptr;
  for (const auto& cell : cells) {
    if (cell->item == item)
      return cell.get();
  }
  return nullptr;
}

// The feed and the selection.

void ThumbstripLayer::SetFeed(const ContentFeedPtr& feed) {
  DCHECK_ON_APPLICATION_THREAD();
  // Holds the old cells by item so that items still in the feed keep their cell, with its picture
  // and fade. It is a multimap because an item may occur twice; each occurrence takes out one
  // cell.
  std::multimap<ContentItem*, std::unique_ptr<ThumbstripCell>> index;
  for (auto& cell : cells) {
    ContentItem* key = cell->item.get();
    index.emplace(key, std::move(cell));
  }
  cells.clear();
  if (feed) {
    for (const ContentItemPtr& item : feed->GetItems()) {
      if (!item || item->advertisement == 1)
        continue;
      auto found = index.find(item.get());
      if (found != index.end()) {
        cells.push_back(std::move(found->second));
        index.erase(found);
      } else {
        cells.push_back(std::make_unique<ThumbstripCell>(controller, item));
        cells.back()->SetSize(cell_width, cell_height);
      }
    }
    first_index = feed->loadedRange.begin;
  } else {
    first_index = 0;
    ScrollTo(0, false);
    first_visible = end_visible = 0;
    selectedCell = nullptr;
    content_width = 0;
  }
  // What is left belongs to items that are gone. selectedCell is a plain pointer, so it must be
  // cleared before index.clear() destroys the cell.
  for (auto& [item, cell] : index) {
    if (cell.get() == selectedCell)
      selectedCell = nullptr;
  }
  index.clear();
  // Must come before SelectCell, which scrolls by the slot numbers and content width set here.
  PositionCells();
  if (!selectedCell) {
    FeedController* feeds = controller->GetFeedController();
    SelectCell(feeds ? FindCell(feeds->GetSelectedItem()) : nullptr);
  }
}

void ThumbstripLayer::SelectItem(const ContentItemPtr& item) {
  SelectCell(FindCell(item));
}

// Scrolls only if the cell starts outside the view. With a pitch of 100, cells 90 wide, a view of
// 490 and a scroll of 1000, the cell at 900 gives 900 - 490 + 90 = 500 and ends at the view's
// right edge; the cell at 1500 becomes the leftmost, unless the content ends first. The scroll's
// target is used, so a call during an animation starts from where the scroll is heading. A null
// cell clears the selection.
void ThumbstripLayer::SelectCell(ThumbstripCell* cell) {
  if (cell) {
    const float d = static_cast<float>(cell->slot_number) * pitch();
    const float s = scroll.to;
    const float start = pitch() * static_cast<float>(first_index);
    bool scrolls = false;
    float t = s;
    if (s > d) {
      t = std::max(d - visible_width + cell_width, start);
      scrolls = true;
    } else if (d > s + visible_width) {
      t = std::min(d, start + content_width - visible_width);
      scrolls = true;
    }
    // The first selection jumps into place and later ones glide. selectedCell still holds the old
    // cell here, so it is assigned only afterwards.
    if (scrolls)
      ScrollTo(t, selectedCell != nullptr);
  }
  selectedCell = cell;
  if (window)
    window->redraw_needed = true;
}

// Scrolling.

void ThumbstripLayer::PageBack() {
  controller->GetStatsLog()->LogButtonClick(kButtonDetailPageBack);
  const float p = pitch();
  if (p < kEpsilon)
    return;
  // Lands on a whole slot: with a pitch of 100 and a view of 490, a scroll of 1000 gives 510 /
  // 100, cut to 5, so 500. From 200 the result would be -200, and the start of the loaded cells
  // holds it back.
  const float t = std::max(p * std::trunc((scroll.to - visible_width) / p),
                           p * static_cast<float>(first_index));
  if (scroll.to - t > kEpsilon)
    ScrollTo(t, true);
}

void ThumbstripLayer::PageForward() {
  controller->GetStatsLog()->LogButtonClick(kButtonDetailPageForward);
  const float p = pitch();
  if (p < kEpsilon)
    return;
  // With the same numbers, 1490 / 100 is cut to 14 and the scroll goes to 1400: the cell that
  // ended the old page begins the new one. Near the end the limit lines the last cell up with the
  // view's right edge.
  const float t = std::min(p * std::trunc((scroll.to + visible_width) / p),
                           p * static_cast<float>(first_index) + content_width - visible_width);
  if (t - scroll.to > kEpsilon)
    ScrollTo(t, true);
}

void ThumbstripLayer::ScrollTo(float x, bool animate) {
  scroll.SetTarget(x, animate, kScrollSeconds);
  // Given the target and not the moving value, so the buttons show at once what will be possible
  // when the scroll ends.
  UpdatePageButtons(x);
  if (window)
    window->redraw_needed = true;
}

// Measures from the start of the loaded cells. The half unit of slack keeps a rounding remainder
// from leaving a button enabled at either end: with a content width of 1990 and a view of 490,
// forward goes off at 1499.5.
void ThumbstripLayer::UpdatePageButtons(float x) {
  const float h = x - pitch() * static_cast<float>(first_index);
  pageBackButton.enabled = h > kButtonSlack;
  pageForwardButton.enabled = h < content_width - visible_width - kButtonSlack;
}

void ThumbstripLayer::PositionCells() {
  const float a = std::floor((cell_height + 1) * 0.5f);
  const float b = std::floor((cell_width + 1) * 0.5f);
  for (size_t k = 0; k < cells.size(); ++k) {
    ThumbstripCell& cell = *cells[k];
    cell.slot_number = first_index + static_cast<int32_t>(k);
    cell.centre_x = static_cast<float>(cell.slot_number) * pitch() + b + strip_left;
    cell.centre_y = strip_top + a;
  }
  // No gap follows the last cell: 20 cells at a pitch of 100 with a spacing of 10 make 1990. The
  // lower limit of 0 serves an empty strip, where the formula gives minus the spacing.
  content_width = std::max(0.f, pitch() * static_cast<float>(cells.size()) - spacing);
  UpdatePageButtons(scroll.to);
  if (window)
    window->redraw_needed = true;
}

// Works with the scroll as it stands on screen, adding it to x to reach the cells' axis. Each
// rectangle is cut to the strip, so the hidden part of a cell at the edge does not react; a point
// between cells gives null.
ThumbstripCell* ThumbstripLayer::CellAt(float x, float y) {
  const float s = scroll.Value();
  const LmRect strip{strip_left + s, strip_top, visible_width, strip_height};
  for (const auto& cell : cells) {
    if (cell->slot_number < first_visible || cell->slot_number >= end_visible)
      continue;
    const LmRect r = LmRect::Intersect(cell->DrawnRect(), strip);
    if (x + s >= r.x && x + s < r.x + r.width && y >= r.y && y < r.y + r.height)
      return cell.get();
  }
  return nullptr;
}

// Frames.

void ThumbstripLayer::layout() {
  const float W = bounds.width;
  strip_left = kStripLeft;
  strip_top = kStripTop;
  visible_width = W - 2 * kStripLeft;
  strip_height = kStripHeight;
  cell_height = kCellHeight;
  cell_width = RoundHalfUp(kCellHeight * kCellAspect);
  // The number of cells a page should hold; the space they leave is shared among the n - 1 gaps.
  // If the view were 500, the cells 90 wide and kMinSpacing 8, 500 / 98 rounds to 5 and the gap
  // becomes 50 / 4 = 12.5, rounded to 13.
  const float n = RoundHalfUp(visible_width / (cell_width + kMinSpacing));
  // One slot (or none) per page leaves no gap to share out.
  spacing = n > 1 ? RoundHalfUp((visible_width - cell_width * n) / (n - 1)) : kMinSpacing;
  for (Button* button : {&pageBackButton, &pageForwardButton}) {
    button->position_y =
        RoundHalfUp(strip_top + strip_height * 0.5f - button->bounds.height * 0.5f);
  }
  pageBackButton.position_x = 0;
  pageForwardButton.position_x = W - kPageButtonInset;
  for (const auto& cell : cells)
    cell->SetSize(cell_width, cell_height);
  // Comes last because the cells' places depend on the spacing and strip origin worked out above.
  PositionCells();
}

void ThumbstripLayer::update(Window* target) {
  if (!IsShown())
    return;
  FeedController* feeds = controller->GetFeedController();
  const ContentFeedPtr& feed = feeds->GetCurrentFeed();
  // With items present but no cell selected, the first cell's item is selected.
  if (!selectedCell && !feed->GetItems().empty() && !cells.empty()) {
    controller->GetStatsLog()->SetSlideMode(
        UserActivityLog_SlideChangeEvent_SlideChangeMode_kSlideChangeViewModeChange);
    feeds->SelectItem(cells.front()->item);
  }
  const float s = scroll.to;
  const float half = cell_width / 2;
  const int32_t count = static_cast<int32_t>(cells.size());
  // i0 becomes the first cell whose right edge lies beyond the scroll, and i1 the last one whose
  // left edge is not past the view's end. Both use the scroll's target, so items at the
  // destination are requested while the strip is still moving there. If no cell qualifies, the
  // visible range is empty.
  int32_t i0 = 0;
  while (i0 < count && !(s < cells[static_cast<size_t>(i0)]->centre_x + half))
    ++i0;
  int32_t i1 = i0 - 1;
  while (i1 + 1 < count && cells[static_cast<size_t>(i1 + 1)]->centre_x - half <= s + visible_width)
    ++i1;
  if (i0 < count && i1 >= i0) {
    first_visible = first_index + i0;
    end_visible = first_index + i1 + 1;
  } else {
    first_visible = end_visible = 0;
  }
  const IndexRange wanted{first_visible - kMargin, end_visible + kMargin};
  // Compared with the pending range so that the same request is not made again in every frame.
  if (!(feed->pendingRange == wanted))
    feed->RequestRange(wanted);
  // A range the feed holds already may rebuild the cells inside the
  // request: count them again.
  bool animating = scroll.IsRunning();
  for (int32_t k = 0; k < static_cast<int32_t>(cells.size()); ++k) {
    ThumbstripCell& cell = *cells[static_cast<size_t>(k)];
    // A cell more than kMargin slots outside the view gives up its thumbnail. Its fade drops to 0
    // at once, so on its return it starts from the placeholder and fades in again.
    if ((k < i0 - kMargin || k > i1 + kMargin) && cell.loader.state() != ImageLoaderBase::kIdle) {
      cell.loader.Reset();
      cell.fade.SetTarget(0, false, 0);
    }
    // Cells are not layers and cannot ask for a redraw, so their animations are gathered here.
    animating = animating || cell.fade.IsRunning() || cell.drawnSize.IsRunning();
  }
  if (animating)
    target->redraw_needed = true;
}

void ThumbstripLayer::draw(Window* target) {
  if (cells.empty())
    return;
  const PlanePoint p0 = ConvertToWindow(strip_left, strip_top);
  const PlanePoint p1 = ConvertToWindow(strip_left + visible_width, strip_top + strip_height);
  // The clip rectangle is in pixels relative to the view's origin: at 2 pixels per unit, a point
  // 30 units from it lies at 60. The outset is added after scaling and leaves room for the glow
  // and shadow around the cells.
  const float ppu = target->pixels_per_unit;
  const float x0 = (p0.x - target->view_rect.x) * ppu, y0 = (p0.y - target->view_rect.y) * ppu;
  const float x1 = (p1.x - target->view_rect.x) * ppu, y1 = (p1.y - target->view_rect.y) * ppu;
  target->PushClipRect(LmRect{x0 - kClipOutset, y0 - kClipOutset, x1 - x0 + 2 * kClipOutset,
                              y1 - y0 + 2 * kClipOutset});
  // Rounded so that scrolling does not put the cells on fractions of a unit.
  const float shift = RoundHalfUp(scroll.Value());
  Matrix4 translate;
  translate.at(3, 0) = -shift;
  target->PushMatrix(Matrix4::Multiply(translate, target->TopMatrix()));
  // Half a cell and a little more, so a cell partly scrolled out of view is still drawn.
  const float reach = cell_width / 2 + kDrawSlack;
  for (const auto& cell : cells) {
    if (!(cell->centre_x > shift - reach && cell->centre_x < shift + visible_width + reach))
      continue;
    const LmRect r = cell->DrawnRect();
    target->SetColor(1, 1, 1, 1);
    // Glow or shadow goes down before the cell, so the picture covers its middle.
    if (cell.get() == selectedCell) {
      target->DrawNinePartImage(GetCellGlowImage(), r.x - kGlowOutset, r.y - kGlowOutset,
                                r.width + 2 * kGlowOutset, r.height + 2 * kGlowOutset);
    } else {
      DrawCellFrame(GetCellShadowImage(), target, r.x, r.y, r.width, r.height);
    }
    cell->Draw(target);
  }
  target->PopMatrix();
  target->PopClipRect();
}

// Input.

bool ThumbstripLayer::mouseDown(const InputEvent& event) {
  const PlanePoint local = ConvertFromWindow(event.x, event.y);
  ThumbstripCell* cell = CellAt(local.x, local.y);
  FeedController* feeds = controller->GetFeedController();
  // Pressing the selected item changes nothing. Otherwise the log call comes first, while the item
  // being left is still the selected one.
  if (cell && feeds && cell->item != feeds->GetSelectedItem()) {
    LogLeavingSelectedItem(*feeds, *controller->GetStatsLog(),
                           UserActivityLog_SlideChangeEvent_SlideChangeMode_kSlideChangeMouseClick);
    feeds->SelectItem(cell->item);
  }
  return true;
}

void ThumbstripLayer::mouseDragged(const InputEvent& event) {
  if (!selectedCell || !window)
    return;
  // Only the horizontal movement counts, taken in pixels so that the threshold does not change
  // with the window's scale.
  if (std::fabs(event.drag_dx * window->pixels_per_unit) > kDragStartPixels)
    controller->BeginItemDrag(selectedCell->item, selectedCell->loader.bitmap());
}

bool ThumbstripLayer::scrollWheel(const InputEvent& event) {
  wheel_dx += event.wheel_dx;
  wheel_dy += event.wheel_dy;
  // Small movements add up over events and both axes until they make a whole step. If kWheelStep
  // were 10, three events of 4 would give 0.4, 0.8 and 1.2: the third moves one item, and the
  // remaining 2 are dropped by the reset below. Cutting towards zero treats both directions alike.
  const int k = static_cast<int>(std::trunc((wheel_dy + wheel_dx) * kWheelStepShare));
  if (k == 0)
    return true;
  FeedController* feeds = controller->GetFeedController();
  StatsLog* log = controller->GetStatsLog();
  // Steps one item at a time, so each item passed is logged as left. A positive sum goes back and
  // a negative one forward.
  for (int i = 0; i < std::abs(k) && feeds; ++i) {
    LogLeavingSelectedItem(*feeds, *log,
                           UserActivityLog_SlideChangeEvent_SlideChangeMode_kSlideChangeMouseWheel);
    if (k > 0)
      feeds->SelectPreviousItem();
    else
      feeds->SelectNextItem(false);
  }
  wheel_dx = wheel_dy = 0;
  return true;
}

}  // namespace lumetra
