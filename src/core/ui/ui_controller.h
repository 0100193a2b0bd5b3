#pragma once

// The object that owns one wall view. This first form owns what the content
// side reaches through it: the view's usage log, the side-menu layout state,
// the panel container and the wall. It is listed in the shared services'
// controller set while it lives.
//
// Threading: the application thread only.

#include <memory>

namespace lumetra {

class LayoutManager;
class PanelContainer;
class StatsLog;
class WallLayer;

class UIController {
 public:
  UIController();
  ~UIController();
  UIController(const UIController&) = delete;
  UIController& operator=(const UIController&) = delete;

  StatsLog* GetStatsLog() const { return statsLog.get(); }
  LayoutManager* GetLayoutManager() const { return layoutManager.get(); }
  PanelContainer* GetPanelContainer() const { return panelContainer.get(); }
  WallLayer* GetWallLayer() const { return wallLayer.get(); }

 private:
  std::unique_ptr<StatsLog> statsLog;
  std::unique_ptr<LayoutManager> layoutManager;
  std::unique_ptr<PanelContainer> panelContainer;
  std::unique_ptr<WallLayer> wallLayer;
};

}  // namespace lumetra
