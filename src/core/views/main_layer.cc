#include "src/core/views/main_layer.h"

#include "src/core/render/window.h"
#include "src/core/toolkit/focus_chain.h"
#include "src/core/toolkit/text_layer.h"
#include "src/core/views/feed_controller.h"
#include "src/core/views/ui_controller.h"

namespace lumetra {

MainLayer::MainLayer(UIController* owner) : controller(owner), hud(owner), content(owner) {
  AddChild(&content);
  AddChild(&hud);
  AddChild(&dragPane);
  // Both parts exist now, so the overlay follows the content's displays
  // from the start.
  hud.ConnectContentLayer(&content);
}

MainLayer::~MainLayer() = default;

void MainLayer::draw(Window* target) {
  target->Clear(kBackground, kBackground, kBackground, 1);
}

bool MainLayer::mouseDown(const InputEvent& /*event*/) {
  if (FocusChain* chain = controller->GetFocusChain())
    chain->DropFocus();
  return true;
}

bool MainLayer::keyDown(const InputEvent& event) {
  if (content.transition_state() != ContentLayer::kTransitionNone)
    return false;
  const bool alt = event.modifiers & kModifierAlt;
  switch (event.key) {
    case kKeyF8:
      hud.SetToolbarsHidden(!hud.toolbarsHidden, true);
      return true;
    case kKeyTab:
      if (event.modifiers & (kModifierControl | kModifierAlt))
        return true;
      if (FocusChain* chain = controller->GetFocusChain()) {
        if (event.modifiers & kModifierShift)
          chain->FocusPrevious();
        else
          chain->FocusNext();
      }
      return true;
    case kKeyEscape:
      if (alt)
        hud.SetToolbarsHidden(!hud.toolbarsHidden, true);
      else if (window && window->placement_mode == UIController::kFullScreenPlacement)
        controller->ToggleFullScreen();
      return true;
    case kKeyBackspace:
      // A text field that has the focus keeps its Backspace, even when empty.
      if (window && dynamic_cast<TextLayer*>(window->focused_layer))
        return false;
      return GoInHistory(false);
    case kKeyLeftArrow:
    case kKeyRightArrow:
      return alt && GoInHistory(event.key == kKeyRightArrow);
    default:
      return false;
  }
}

bool MainLayer::GoInHistory(bool forward) {
  FeedController* feeds = controller->GetFeedController();
  if (!feeds)
    return false;
  // With no step to take a key does nothing (the back button's fallback to
  // the home category is for a click on it).
  const FeedHistory& history = feeds->history();
  if (forward ? history.IsAtLast() : history.IsAtFirst())
    return true;
  if (forward)
    feeds->GoForward();
  else
    feeds->GoBack();
  return true;
}

void MainLayer::attachedToWindow(Window* attached) {
  if (FocusChain* chain = controller->GetFocusChain())
    chain->window = attached;
}

void MainLayer::detachedFromWindow(Window* /*new_window*/) {
  if (FocusChain* chain = controller->GetFocusChain())
    chain->window = nullptr;
}

}  // namespace lumetra
