#pragma once

// The wall of cells: the default of the content layer's two displays. It
// shows the items of one feed as cells in columns of a fixed number of rows,
// keeps one cell selected, asks the feed for the items around the view,
// loads thumbnails for the cells nearest the centre of the view (at most 12
// at once) and gives back the bitmaps of cells far outside it, interleaves
// whole columns of sponsored items as its ad request delivers them, publishes the
// thumbnail sizes its layouts need and hands the selected cell's layout to
// the detail view and back.
//
// Positions are wall units on the plane, x to the right, y downward. Every
// frame the camera (scroll, distance, the selection's offset and the tilt
// that follows the scrolling) eases toward its targets, cells outside the
// view are hidden and raised cells drawn last; the wheel zooms and scrolls,
// a drag on the background pulls the wall with a rubber band at its ends.
// With effects "all" on a renderer with GPU programs the wall draws its lit
// floor and, while it is dragged fast, draws its cells into a buffer and
// that through a horizontal motion blur. The window redraws only while the
// camera moves.
//
// Threading: the application thread only; thumbnails arrive as callbacks
// posted to it.

#include <array>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "src/core/app/lm_rect.h"
#include "src/core/app/preferences.h"
#include "src/core/app/signals.h"
#include "src/core/feeds/content_feed.h"
#include "src/core/render/bitmap_image.h"
#include "src/core/render/image_loader.h"
#include "src/core/render/matrix4.h"
#include "src/core/render/render_buffer.h"
#include "src/core/render/render_types.h"
#include "src/core/render/shader_effect.h"
#include "src/core/service/ad_request.h"
#include "src/core/toolkit/focus_behavior.h"
#include "src/core/toolkit/layer.h"
#include "src/core/views/content_display_layer.h"
#include "src/core/views/fade_layer.h"
#include "src/core/views/wall_cell.h"

namespace lumetra {

class ContentLayer;
class FeedController;
class StatsLog;
class UIController;

class WallLayer : public Layer,
                  public ContentDisplayLayer,
                  public AdRequest::Listener,
                  public Preferences::Listener,
                  public has_slots {
 public:
  // Size of a cell before the first layout.
  static constexpr float kDefaultCellWidth = 224;
  static constexpr float kDefaultCellHeight = 168;
  static constexpr float kCellGap = 32;
  static constexpr float kRowHeight = 200;
  static constexpr float kCellAspect = 1.3333f;
  static constexpr size_t kMaxThumbnailLoads = 12;
  // Columns fetched and thumbnailed on each side of the view.
  static constexpr int32_t kPrefetchColumns = 9;
  // Wall units outside the view beyond which thumbnails are given back.
  static constexpr float kReleaseMargin = 15000;
  static constexpr float kSelectedDistance = 0.33f;

  // What the pointer is over: a cell in view, else maybe the background.
  struct HoverResult {
    WallCell* cell = nullptr;
    bool overBackground = false;
  };

  // One running thumbnail load; |cell| is null while the slot is free.
  struct ThumbnailLoaderSlot {
    WallCell* cell = nullptr;
    std::unique_ptr<ImageLoader> loader;
  };

  WallLayer(ContentLayer* owner, UIController* controller);
  ~WallLayer() override;

  // ContentDisplayLayer.
  Layer* GetLayer() override { return this; }
  void VisibleAreaChanged() override { ScrollToSelection(); }
  void SetFeed(const ContentFeedPtr& feed) override;
  void SelectItem(const ContentItemPtr& item) override;
  OvLayoutLayer* GetSelectedItemLayout() override;
  void PrepareIncomingLayout(OvLayoutLayer* layout) override;
  void SourceLayoutLoaded(OvLayoutLayer* /*layout*/) override {}
  void BeginTransitionOut() override;
  void CancelTransitionOut() override;
  void TakeTransitionLayout(std::unique_ptr<OvLayoutLayer>& layout, LmRect& rect) override;
  void GetTransitionTarget(OvLayoutLayer* layout, LmRect& rect) override;
  void AdoptTransitionLayout(std::unique_ptr<OvLayoutLayer>& layout) override;

  // Layer.
  FocusBehavior* focusBehavior() override { return &containerFocus; }
  // The background reaches everywhere the cells do not.
  bool containsPoint(float /*x*/, float /*y*/) override { return true; }
  void applyTransform(Matrix4& m) override;
  void update(Window* window) override;
  void layout() override;
  void draw(Window* window) override;
  void postDraw(Window* window) override;
  bool mouseDown(const InputEvent& event) override;
  void mouseDragged(const InputEvent& event) override;
  void mouseUp(const InputEvent& event) override;
  void mouseEntered() override;
  bool scrollWheel(const InputEvent& event) override;
  bool keyDown(const InputEvent& event) override;
  void attachedToWindow(Window* window) override;
  void detachedFromWindow(Window* window) override;

  // The vertical wheel: 1.05 times nearer per unit (one notch is 5).
  void ZoomBy(float dy);
  // The horizontal wheel: 20 wall units per unit at viscosity 1; with a
  // cell selected, under 15 units since the selection only keep it in view.
  void ScrollBy(float dx);
  HoverResult FindHoveredCell() const;
  void CellEntered(WallCell* cell);
  void CellExited(WallCell* cell);
  // Works the hover out when not given; nothing while dragging.
  void UpdateCursor(std::optional<HoverResult> hover = std::nullopt);
  void SetCursorKind(CursorKind kind);

  // A new cell for |item| at the end of the wall.
  WallCell* AddCell(const ContentItemPtr& item);
  // The cell that shows |item| (by identity), or null.
  WallCell* FindCell(const ContentItemPtr& item) const;
  WallCell* GetCenterCell() const;
  ContentItemPtr GetCenterItem() const;
  void SelectCell(WallCell* cell);
  // Selects, through the feed controller, the cell |offset| places from the
  // selected one (or the centre cell when nothing is selected).
  void SelectRelative(int32_t offset);
  void OpenSelected();
  // An ad's link, in the browser.
  void OpenItemLink(const ContentItemPtr& item);
  // A press on |cell| dragged far enough: the item and its thumbnail go to
  // the drag pane.
  void StartItemDrag(WallCell* cell);
  void ScrollToSelection();
  float ClampScroll(float x, bool elastic) const;
  float ClampDistance(float d) const;
  // 2 rows below 800 pixels of window height, else 3, unless
  // "com.orvella.wall.rows" names a number.
  int32_t GetRowCount() const;
  void LayoutCells();
  void ApplyDisplayStateGeometry(OvLayoutLayer* layout, int state);
  void ClearCells();
  // Which cells are in view; the feed range, thumbnails and releases that
  // follow from it; the selection timer. Every frame.
  void UpdateVisibleRange();
  // False when no loader slot is free.
  bool RequestThumbnail(WallCell* cell);
  void thumbnailLoaded(ImageLoaderBase* loader);
  // A state change of the selected cell's layout.
  void selectedLayoutStateChanged(OvLayoutLayer* layout);

  // Advertising. Feed items between two ad columns; below 1 without ads.
  int32_t ItemsPerAdPeriod() const;
  // Ad columns still needed before and after the shown range.
  void CountAdColumnsNeeded(int32_t& before, int32_t& after) const;
  // Takes what ready columns fit and grows the shown range by a period for
  // each, towards the end first.
  void InsertAdColumns(int32_t before, int32_t after);
  void ReleaseAds();
  void adsAvailable(AdRequest* request) override;

  // Zoom, tilt and viscosity from the preferences; a stored value that
  // does not parse gives way to its default.
  void ReadPreferences();
  void preferenceChanged(const std::u16string& key) override;
  // The badge of a selected cell whose layout failed.
  const BitmapImage& GetNotFoundIcon();

  size_t cell_count() const { return cells.size(); }
  WallCell* cell(size_t index) const { return cells[index].get(); }
  // The positions in cell() of the cells in view (visibleFirst and
  // visibleEnd count items of the feed; the cells start at firstIndex).
  IndexRange VisibleCells() const;
  size_t busy_loaders() const;

  // How near the wall is to the picture it shows once nothing more
  // arrives: what a picture of it waits for, so that it does not depend on
  // how fast loads, layouts and frames came.
  enum class SettleState {
    // Cells are still to come, a cell in view waits for its thumbnail (a
    // failed load leaves a stand-in) or for its layout to be done or
    // failed, or a tick has yet to show what arrived.
    kLoading,
    // Everything in view is there, but the camera, or a cell in view
    // fading in, growing or changing its layout, is still on its way: time
    // must pass, nothing more must arrive.
    kMoving,
    kSettled,
  };
  struct Settling {
    SettleState state = SettleState::kLoading;
    // Cells in view still waiting for their thumbnail or their layout.
    int32_t waiting = 0;
  };
  // Reads the wall as the next tick's culling will.
  Settling GetSettling();

  ContentLayer* const owner;
  UIController* const controller;
  ContentFeedPtr feed;
  WallCell* selectedCell = nullptr;
  WallCell* hoveredCell = nullptr;
  int32_t firstIndex = 0;
  int32_t rows = 0;
  float columnStartX = 0;
  float contentWidth = 0, contentHeight = 0;
  float layoutWindowWidth = 0, layoutWindowHeight = 0;
  float pixelsPerUnit = 0;
  float viewWidth = 0;
  float wallHeight = 0;
  float cellWidth = 0, cellHeight = 0;
  float scrollX = 0, scrollY = 0, targetScrollX = 0, targetScrollY = 0;
  float distance = 1, targetDistance = 1;
  int32_t visibleFirst = 0, visibleEnd = 0;
  LmRect contentArea;
  float targetOffsetX = 0, offsetX = 0;
  float maxDistance = 1;
  float baseDistance = 1;
  float thumbnailScale = 0;
  float wheelSinceSelect = 0;
  BitmapImage notFoundIcon;
  std::array<ThumbnailLoaderSlot, kMaxThumbnailLoads> thumbnailLoaders;
  ContentFeedPtr adFeed;
  std::shared_ptr<AdRequest> adRequest;
  std::deque<ContentItemPtr> adQueue;
  int32_t shownFirst = 0, shownEnd = 0;
  ContainerFocusBehavior containerFocus;
  FadeLayer fadeLayer;
  bool transitionPending = false;
  double selectionTimer = 0;
  LmRect bounds;
  PlanePoint selectionPosition;

  // Motion and input.
  float tilt = 0;       // radians
  float maxTilt = 45;   // degrees, from the preferences
  // Wall units per pixel of drag or wheel travel divide by this.
  float viscosity = 1;
  bool zoomEnabled = true;
  float dragStartScrollX = 0;
  float cellsSpan = 0;
  bool dragging = false;
  CursorKind cursorKind = kCursorArrow;
  // Cells in front of the wall (and the fade layer), drawn last; rebuilt
  // every frame.
  std::vector<Layer*> raised;

  // Drawing with effects.
  std::unique_ptr<ShaderEffect> backgroundEffect;
  std::unique_ptr<ShaderEffect> motionBlurEffect;
  std::unique_ptr<RenderBuffer> motionBuffer;
  bool effectsNeedCreating = true;
  bool blurPassActive = false;
  float wallSpeed = 0;
  float dragBlend = 0;

 private:
  // The controller's usage log and feed controller; null without them.
  StatsLog* Log() const;
  FeedController* Feeds() const;
  void FreeSlot(ThumbnailLoaderSlot& slot);
  LmRect GetContentArea(bool narrow) const;
  // The ad placement in force; its mode counts only with a column spacing
  // of at least 1.
  const AdPlacement* Placement() const;
  void PlaceCells(std::map<ContentItem*, std::unique_ptr<WallCell>>& kept);
  WallCell* PlaceCell(std::map<ContentItem*, std::unique_ptr<WallCell>>& kept,
                      const ContentItemPtr& item);
  void PublishSizes();
  // Hides the cells outside the view, shows those coming in and collects
  // the raised ones.
  void CullCells(Window* target);
  // The plane's x range in which the culling shows cells: the window's
  // edges where the camera is, widened a little.
  struct PlaneSpan {
    float left = 0, right = 0;
  };
  PlaneSpan CullSpan(Window* target);
  static bool IsCulled(const WallCell* cell, PlaneSpan view);

  std::vector<std::unique_ptr<WallCell>> cells;
  // The content area's height at the last layout.
  float layoutAreaHeight = 0;
};

}  // namespace lumetra
