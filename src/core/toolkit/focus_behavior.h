#pragma once

#include <cstdint>
#include <vector>

namespace lumetra {

class FocusChain;
class Layer;
class WindowController;

enum FocusKind : int {
  kFocusKindDefault = 1,
  kFocusKindControl = 2,
  kFocusKindContainer = 4,
};

// How a layer takes part in keyboard focus. Directions: 0 forward, 1
// backward. Application thread only.
class FocusBehavior {
 public:
  virtual void SetDisabled(bool disabled) = 0;
  virtual void SetWrapAround(bool wrap) = 0;
  virtual void SetReversed(bool reversed) = 0;
  virtual int GetKind() = 0;
  virtual void Detach() = 0;
  virtual bool CanFocus(int direction) = 0;
  virtual bool SetFocused(bool focused) = 0;
  virtual bool SelectChild(FocusBehavior* child) = 0;
  virtual bool FocusNext() = 0;
  virtual bool FocusPrevious() = 0;
  virtual Layer* GetOwner() = 0;
  virtual ~FocusBehavior() = default;
};

// Every plain layer embeds one: it never takes focus.
class DefaultFocusBehavior : public FocusBehavior {
 public:
  void SetDisabled(bool) override {}
  void SetWrapAround(bool) override {}
  void SetReversed(bool) override {}
  int GetKind() override { return kFocusKindDefault; }
  void Detach() override {}
  bool CanFocus(int) override { return false; }
  bool SetFocused(bool) override { return false; }
  bool SelectChild(FocusBehavior*) override { return false; }
  bool FocusNext() override { return false; }
  bool FocusPrevious() override { return false; }
  Layer* GetOwner() override { return nullptr; }
};

class ContainerFocusBehavior;

// Makes a control layer (text field, button) focusable. It joins the nearest
// container above it while its layer is in a window.
class ControlFocusBehavior : public DefaultFocusBehavior {
 public:
  static constexpr uint32_t kDisabled = 0x10;
  static constexpr uint32_t kFocused = 0x20;

  explicit ControlFocusBehavior(Layer* owner) : owner(owner) {}
  ~ControlFocusBehavior() override;
  ControlFocusBehavior(const ControlFocusBehavior&) = delete;
  ControlFocusBehavior& operator=(const ControlFocusBehavior&) = delete;

  void SetDisabled(bool disabled) override;
  int GetKind() override { return kFocusKindControl; }
  void Detach() override { container = nullptr; }
  bool CanFocus(int direction) override;
  bool SetFocused(bool focused) override;
  Layer* GetOwner() override { return owner; }

  void JoinContainer();
  ContainerFocusBehavior* FindContainerLayer();

  uint32_t flags = 0;
  Layer* owner;
  ContainerFocusBehavior* container = nullptr;
};

// Groups the controls below a container layer (panel, form, heads-up layer)
// and registers the group in the controller's focus chain.
class ContainerFocusBehavior : public DefaultFocusBehavior {
 public:
  static constexpr uint32_t kWrapAround = 0x8;
  static constexpr uint32_t kDisabled = 0x10;
  static constexpr uint32_t kFocused = 0x20;
  static constexpr uint32_t kReversed = 0x80000000u;

  ContainerFocusBehavior(Layer* owner, WindowController* controller);
  ~ContainerFocusBehavior() override;
  ContainerFocusBehavior(const ContainerFocusBehavior&) = delete;
  ContainerFocusBehavior& operator=(const ContainerFocusBehavior&) = delete;

  void SetDisabled(bool disabled) override;
  void SetWrapAround(bool wrap) override;
  void SetReversed(bool reversed) override;
  int GetKind() override { return kFocusKindContainer; }
  void Detach() override { chain = nullptr; }
  bool CanFocus(int direction) override;
  bool SetFocused(bool focused) override;
  bool SelectChild(FocusBehavior* child) override;
  bool FocusNext() override;
  bool FocusPrevious() override;
  Layer* GetOwner() override { return owner; }

  void AddControl(ControlFocusBehavior* control);
  bool RemoveControl(ControlFocusBehavior* control, bool keep_focus);
  ControlFocusBehavior* FindNext(bool move_index);
  ControlFocusBehavior* FindPrevious(bool move_index);

  uint32_t flags = 0;
  int32_t current_index = -1;
  FocusChain* chain = nullptr;
  Layer* owner;
  std::vector<ControlFocusBehavior*> members;

 private:
  bool FocusMember(ControlFocusBehavior* member);
};

// True when neither the layer nor any of its ancestors is hidden.
bool IsLayerShownInTree(Layer* layer);

}  // namespace lumetra
