/*
 * Assembles the top bar from member layers and publishes its fixed height as a system property for
 * others to read. After construction it reacts to two things, the window opening and a change of
 * the history buttons' visibility, and both ask for a new layout.
 */
#include "src/core/ui/upper_nav_layer.h"

#include "src/core/app/shared_service_mgr.h"
#include "src/core/app/string_utils.h"
#include "src/core/ui/ui_controller.h"

namespace lumetra {

namespace {

constexpr char16_t kSysUpperToolbarHeight[] = u"sys.upper-toolbar-height";

}  // namespace

UpperNavLayer::UpperNavLayer(UIController* controller)
    : owner(controller), layoutArea(controller), searchLayer(controller) {
  backButton.hidden = forwardButton.hidden = true;
  // Hidden and enabled are separate: SetHistoryButtonsHidden changes only the first, so a button
  // it shows stays disabled until enabled elsewhere.
  backButton.enabled = forwardButton.enabled = false;
  backButton.set_tooltip(u"tooltip.back");
  forwardButton.set_tooltip(u"tooltip.forward");
  layoutArea.anchor_x = 0.5f;
  layoutArea.layout_enabled = false;
  layoutArea.SetDisplayState(OvLayoutLayer::kDisplayFullScreen);
  AddChild(&backButton);
  AddChild(&forwardButton);
  AddChild(&layoutArea);
  AddChild(&searchLayer);
  owner->openedOrClosed.connect(this, &UpperNavLayer::uiOpenedOrClosed);
  // The property group can be null, and then the height is not published.
  if (InMemoryPropertyGroup* sys = SharedServiceMgr::Instance().systemProperties.get())
    sys->Set(kSysUpperToolbarHeight, FloatToWideString(kHeight), PropertyGroup::kChangeProgram);
}

UpperNavLayer::~UpperNavLayer() = default;

void UpperNavLayer::getSize(float* width, float* height) {
  *width = 0;
  *height = kHeight;
}

void UpperNavLayer::uiOpenedOrClosed(UIController* /*controller*/) {
  if (owner->IsOpen())
    SetNeedsLayout();
}

void UpperNavLayer::SetHistoryButtonsHidden(bool hidden) {
  backButton.hidden = forwardButton.hidden = hidden;
  SetNeedsLayout();
}

}  // namespace lumetra
