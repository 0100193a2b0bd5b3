#pragma once

#include <cstdint>
#include <vector>

namespace lumetra {

class ContainerFocusBehavior;
class Layer;
class Window;

// The ordered focus groups of one controller's window; Tab and Shift+Tab
// move focus through them. The window keeps the focused layer itself.
// Application thread only.
class FocusChain {
 public:
  FocusChain() = default;
  ~FocusChain();
  FocusChain(const FocusChain&) = delete;
  FocusChain& operator=(const FocusChain&) = delete;

  void AddGroup(ContainerFocusBehavior* group);
  bool RemoveGroup(ContainerFocusBehavior* group);

  bool SetFocus(Layer* layer);
  void ClearFocus(Layer* layer);
  bool IsFocused(Layer* layer) const;
  bool FocusNext();
  bool FocusPrevious();

  // The current group (a valid index) is told it lost focus; the index
  // becomes -1.
  void LoseCurrentGroup();
  // LoseCurrentGroup, then the window drops its focused layer; nothing
  // without a window.
  void DropFocus();

  Window* window = nullptr;
  int32_t current_group = -1;
  std::vector<ContainerFocusBehavior*> groups;

 private:
  bool HasCurrentGroup() const {
    return current_group >= 0 && current_group < static_cast<int32_t>(groups.size());
  }
  void ResignFocusedLayer();
};

}  // namespace lumetra
