/*
 * Builds the parts of a wall view and lists the controller in the shared set. The constructor body
 * runs after the parts exist and the destructor body before they go, so a listed controller has
 * its parts.
 */
#include "src/core/ui/ui_controller.h"

#include "src/core/app/application_thread.h"
#include "src/core/app/shared_service_mgr.h"
#include "src/core/service/stats_log.h"
#include "src/core/ui/sidebar/layout_manager.h"
#include "src/core/ui/sidebar/panel_container.h"
#include "src/core/ui/wall_layer.h"

namespace lumetra {

UIController::UIController()
    : statsLog(std::make_unique<StatsLog>()),
      layoutManager(std::make_unique<LayoutManager>()),
      panelContainer(std::make_unique<PanelContainer>()),
      wallLayer(std::make_unique<WallLayer>()) {
  DCHECK_ON_APPLICATION_THREAD();
  SharedServiceMgr::Instance().uiControllers.insert(this);
}

UIController::~UIController() {
  SharedServiceMgr::Instance().uiControllers.erase(this);
}

}  // namespace lumetra
