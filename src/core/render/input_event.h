#pragma once

#include <cstdint>

#include "src/core/render/render_types.h"

namespace lumetra {

enum InputEventType : int32_t {
  kEventMouseButton = 0,
  kEventMouseMove = 1,
  kEventScrollWheel = 2,
  kEventKey = 3,
  kEventChar = 4,
};

enum InputModifier : int32_t {
  kModifierShift = 2,
  kModifierControl = 4,
  kModifierAlt = 8,
};

// Key codes of key events; any other key arrives as its virtual-key code
// (letters as upper-case ASCII).
enum KeyCode : uint16_t {
  kKeyBackspace = 8,
  kKeyTab = 9,
  kKeyEnter = 13,
  kKeyEscape = 27,
  kKeyUpArrow = 0xF700,
  kKeyDownArrow = 0xF701,
  kKeyLeftArrow = 0xF702,
  kKeyRightArrow = 0xF703,
  kKeyF1 = 0xF704,
  kKeyF8 = 0xF70B,
  kKeyF12 = 0xF70F,
  kKeyInsert = 0xF727,
  kKeyDelete = 0xF728,
  kKeyHome = 0xF729,
  kKeyEnd = 0xF72B,
  kKeyPageUp = 0xF72C,
  kKeyPageDown = 0xF72D,
  kKeyPrintScreen = 0xF72E,
  kKeySelectAll = 0xF750,
  kKeyWordLeft = 0xF751,
  kKeyWordRight = 0xF752,
  kKeyCut = 0xF753,
  kKeyCopy = 0xF754,
  kKeyPaste = 0xF755,
};

// What every layer event handler and window listener receives. Fields that
// do not belong to the event's type are 0.
struct InputEvent {
  int32_t type = kEventMouseButton;
  int32_t modifiers = 0;
  int32_t button = 0;        // 0 left, 1 right, 2 middle
  bool down = false;
  int32_t click_count = 0;
  float x = 0, y = 0;        // plane units
  float wheel_dx = 0, wheel_dy = 0;  // one notch is 5
  uint16_t key = 0;          // key code, or the UTF-16 character
  float drag_dx = 0, drag_dy = 0;    // pointer minus press point, for the captured layer
  NativeEvent native;
};

// Watches the events dispatched to a layer or its descendants, after the
// layers have seen them.
class WindowEventListener {
 public:
  virtual ~WindowEventListener() = default;
  virtual void handleEvent(const InputEvent& event) = 0;
};

}  // namespace lumetra
