#pragma once

namespace lumetra {

class FocusChain;
class Layer;
class Window;

// What a window and its layers need of the controller that owns them: the
// focus chain, the tooltip manager's hover hooks, the selected item's kind
// and the size and layout notices of a resize. The UI controller implements
// it; a window without a controller (tests, tools) runs with none of them.
class WindowController {
 public:
  virtual ~WindowController() = default;

  virtual FocusChain* GetFocusChain() = 0;

  // The controller's window (null while it has none) and its switch
  // between full screen and the embedded placement.
  virtual Window* GetWindow() { return nullptr; }
  virtual void ToggleFullScreen() {}

  // Tooltip manager hooks.
  virtual void CheckTooltipHoverDelay(Layer* /*layer*/, Window* /*window*/) {}
  virtual void TooltipHoverChanged(double /*time*/, Layer* /*old_layer*/, Layer* /*new_layer*/) {}
  virtual bool IsShowingTooltipOf(Layer* /*layer*/) { return false; }
  virtual void HideTooltip() {}

  // The selected item exists and the MIME type of its primary content is
  // exactly "application/x-shockwave-flash".
  virtual bool IsSelectedItemFlash() { return false; }

  // A resize: the new size in pixels, then the main layer's parts that lay
  // themselves out by it are flagged.
  virtual void StoreWindowSize(float /*width*/, float /*height*/) {}
  virtual void MainLayersNeedLayout() {}
};

}  // namespace lumetra
