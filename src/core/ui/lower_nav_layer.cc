#include "src/core/ui/lower_nav_layer.h"

#include "src/core/app/shared_service_mgr.h"
#include "src/core/app/string_utils.h"

namespace lumetra {

LowerNavLayer::LowerNavLayer(UIController* controller) : owner(controller) {
  bounds = LmRect{0, 0, 0, kWallHeight};
  if (InMemoryPropertyGroup* sys = SharedServiceMgr::Instance().systemProperties.get()) {
    sys->Set(u"sys.fullscreen-lower-toolbar-height", FloatToWideString(kFullScreenHeight),
             PropertyGroup::kChangeProgram);
    sys->Set(u"sys.wall-lower-toolbar-height", FloatToWideString(kWallHeight),
             PropertyGroup::kChangeProgram);
  }
}

}  // namespace lumetra
