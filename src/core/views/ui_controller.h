#pragma once

// The centre of one use of the wall. The browser host creates one, opens the
// wall with it in a browser tab or full screen, closes it and deletes it
// when the tab or page goes away. It owns every part of the interface: the
// window (while open), the root MainLayer (kept while closed, so the wall
// opens again with the same tree), the feed, slideshow, tooltip, focus,
// layout and side-menu controllers, the interactive-mode manager and the
// usage log with its uploader; the window and every layer reach their
// siblings through it. Opening and closing are announced on openedOrClosed,
// which the browser host follows (UIControllerHost).
//
// Threading: the application thread only. Deleting the controller and
// leaving full screen before a background tab opens are posted there, so
// they run after the current event.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/win32/win_types.h"
#include "src/core/app/lm_rect.h"
#include "src/core/app/signals.h"
#include "src/core/feeds/content_item.h"
#include "src/core/render/bitmap.h"
#include "src/core/render/window_controller.h"
#include "src/core/toolkit/drag_pane.h"
#include "src/core/views/ui_controller_host.h"

namespace lumetra {

class PyrraxFeedConfig;
class ContentLayer;
class FeedController;
class FocusChain;
class HudLayer;
class InteractiveModeMgr;
class LayoutManager;
class MainLayer;
class PanelContainer;
class Screen;
class SidebarMenuController;
class SlideshowController;
class StatsLog;
class StatsLogUpdater;
class TooltipMgr;
class WallLayer;
class Window;

// Follows the drag pane's events for the controller; it takes no action.
class UIControllerDragEventListener : public has_slots {
 public:
  explicit UIControllerDragEventListener(UIController* owner) : controller(owner) {}
  void dragEvent(DragInfo& info, DragPane::Event event);

  UIController* const controller;
  int32_t events_seen = 0;
};

class UIController : public WindowController, public has_slots {
 public:
  // Placement modes of the window.
  static constexpr int32_t kFullScreenPlacement = 1;
  static constexpr int32_t kEmbeddedPlacement = 3;
  // The multisample levels a back end is ever asked for.
  static constexpr int32_t kMinMultisampleLevel = 0;
  static constexpr int32_t kMaxMultisampleLevel = 16;
  // Size of the picture under the pointer while an item is dragged.
  static constexpr float kDragImageSize = 120;

  // Makes the window; the window factory by default.
  using WindowMaker = std::function<Window*(const LmRect& bounds, WindowController* controller,
                                            std::shared_ptr<Screen> screen, int placement_mode,
                                            HWND host)>;

  // A new controller with every part set up.
  static UIController* Create();
  // Deletes the controller in a task of the application thread.
  void DeleteLater();
  ~UIController() override;
  UIController(const UIController&) = delete;
  UIController& operator=(const UIController&) = delete;

  // Opens the wall in |host| at |bounds|, or full screen without a host;
  // false while a window is shown.
  bool SetupUI(HWND host, const LmRect& bounds);
  void LaunchFullScreen();
  void LaunchInTab(HWND host, const LmRect& bounds);
  void CreateWindowInternal(std::shared_ptr<Screen> screen, int32_t mode, HWND host,
                            const LmRect& bounds);
  void close();
  bool IsOpen();

  void ShowWall();
  void ShowDetail();
  bool IsWallMode() const;
  bool IsDetailMode() const;
  void LeaveFullScreenIfNeeded(bool leave);

  // Resolved against the current feed: "feed:" and "jsfeed:" open a feed,
  // "layout:" a layout, anything else the browser; |item_id| is then
  // selected as soon as the feed holds it.
  void OpenUrl(const std::u16string& url, const std::u16string& item_id,
               const NavigationArguments* arguments);
  void OpenLink(const std::u16string& url, const std::u16string& item_id) {
    OpenUrl(url, item_id, nullptr);
  }
  void OpenUrlInBrowser(const std::u16string& url, bool new_tab, bool foreground,
                        const NavigationArguments* arguments);

  // The configuration's multisample level, or "com.orvella.gfx.multisampling"
  // when it names a number; always within the two limits above.
  int32_t GetMultisampleLevel();
  void BeginItemDrag(const ContentItemPtr& item, BitmapPtr bitmap);
  void configUpdated();

  // WindowController.
  FocusChain* GetFocusChain() override { return focusChain.get(); }
  Window* GetWindow() override { return window; }
  void ToggleFullScreen() override;
  void CheckTooltipHoverDelay(Layer* layer, Window* window) override;
  void TooltipHoverChanged(double time, Layer* old_layer, Layer* new_layer) override;
  bool IsShowingTooltipOf(Layer* layer) override;
  void HideTooltip() override;
  bool IsSelectedItemFlash() override;
  void StoreWindowSize(float width, float height) override;
  void MainLayersNeedLayout() override;

  // The parts.
  SlideshowController* GetSlideshowController() const { return slideshow.get(); }
  MainLayer* GetMainLayer() const { return mainLayer.get(); }
  TooltipMgr* GetTooltipMgr() const { return tooltipMgr.get(); }
  SidebarMenuController* GetSidebarMenuController() const { return sidebarMenuController.get(); }
  FeedController* GetFeedController() const { return feedController.get(); }
  LayoutManager* GetLayoutManager() const { return layoutManager.get(); }
  InteractiveModeMgr* GetInteractiveModeMgr() const { return interactiveModeMgr.get(); }
  StatsLog* GetStatsLog() const { return statsLog.get(); }
  StatsLogUpdater* GetStatsLogUpdater() const { return statsUploader.get(); }
  PyrraxFeedConfig* GetActiveFeedConfig() const { return activeFeedConfig.get(); }
  UIControllerDragEventListener* GetDragListener() const { return dragListener.get(); }
  // Parts of the main layer; null before it is made.
  ContentLayer* GetContentLayer() const;
  HudLayer* GetHudLayer() const;
  WallLayer* GetWallLayer() const;
  PanelContainer* GetPanelContainer() const;
  DragPane* GetDragPane() const;
  bool is_full_screen() const { return fullScreen; }

  // Wall windows open in the process.
  static int32_t OpenWindowCount();
  // The first window of the process restores the login session.
  static bool IsFirstOpen();
  static void SetWindowMakerForTesting(WindowMaker maker);
  static void ResetFirstOpenForTesting();

  signal1<UIController*> openedOrClosed;

 private:
  UIController();
  void Setup();

  std::unique_ptr<SlideshowController> slideshow;
  Window* window = nullptr;
  std::unique_ptr<MainLayer> mainLayer;
  std::unique_ptr<TooltipMgr> tooltipMgr;
  std::unique_ptr<SidebarMenuController> sidebarMenuController;
  std::unique_ptr<UIControllerDragEventListener> dragListener;
  std::unique_ptr<FeedController> feedController;
  std::unique_ptr<FocusChain> focusChain;
  std::unique_ptr<LayoutManager> layoutManager;
  std::unique_ptr<InteractiveModeMgr> interactiveModeMgr;
  std::unique_ptr<StatsLog> statsLog;
  std::unique_ptr<StatsLogUpdater> statsUploader;
  std::unique_ptr<PyrraxFeedConfig> activeFeedConfig;
  bool fullScreen = false;
  // Cleared at destruction, so a task posted earlier finds the controller
  // gone.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace lumetra
