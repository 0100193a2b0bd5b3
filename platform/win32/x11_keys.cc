// The X keysyms and the platform's virtual-key codes.

#include "platform/win32/keyboard.h"
#include "platform/win32/x11_backend.h"

#include <X11/keysym.h>

namespace ovp {
namespace {

// Turns an X keysym into the virtual-key code the platform works with. Letters, digits, keypad
// digits and function keys are computed from their place in a contiguous range; other keys are
// looked up in a table, and a keysym found in neither gives 0.
struct KeyPair {
  uint32_t keysym;
  int vk;
};

// Several keysyms may share one code, as XK_Return and XK_KP_Enter both give VK_RETURN, so the
// table cannot be read backwards. No keysym stands here twice, so the order of the rows does not
// matter.
constexpr KeyPair kKeys[] = {
    {XK_BackSpace, VK_BACK},
    {XK_Tab, VK_TAB},
    {XK_ISO_Left_Tab, VK_TAB},
    {XK_Return, VK_RETURN},
    {XK_KP_Enter, VK_RETURN},
    {XK_Escape, VK_ESCAPE},
    {XK_space, VK_SPACE},
    {XK_Pause, VK_PAUSE},
    {XK_Caps_Lock, VK_CAPITAL},
    {XK_Num_Lock, VK_NUMLOCK},
    {XK_Scroll_Lock, VK_SCROLL},
    {XK_Prior, VK_PRIOR},
    {XK_Next, VK_NEXT},
    {XK_End, VK_END},
    {XK_Home, VK_HOME},
    {XK_Left, VK_LEFT},
    {XK_Up, VK_UP},
    {XK_Right, VK_RIGHT},
    {XK_Down, VK_DOWN},
    {XK_Print, VK_SNAPSHOT},
    {XK_Insert, VK_INSERT},
    {XK_Delete, VK_DELETE},
    {XK_Shift_L, VK_LSHIFT},
    {XK_Shift_R, VK_RSHIFT},
    {XK_Control_L, VK_LCONTROL},
    {XK_Control_R, VK_RCONTROL},
    {XK_Alt_L, VK_LMENU},
    {XK_Alt_R, VK_RMENU},
    {XK_ISO_Level3_Shift, VK_RMENU},
    {XK_Meta_L, VK_LMENU},
    {XK_Meta_R, VK_RMENU},
    {XK_Super_L, VK_LWIN},
    {XK_Super_R, VK_RWIN},
    {XK_Menu, VK_APPS},
    // The keypad with Num Lock off names the keys it doubles.
    {XK_KP_Home, VK_HOME},
    {XK_KP_End, VK_END},
    {XK_KP_Prior, VK_PRIOR},
    {XK_KP_Next, VK_NEXT},
    {XK_KP_Left, VK_LEFT},
    {XK_KP_Up, VK_UP},
    {XK_KP_Right, VK_RIGHT},
    {XK_KP_Down, VK_DOWN},
    {XK_KP_Insert, VK_INSERT},
    {XK_KP_Delete, VK_DELETE},
    {XK_KP_Multiply, VK_MULTIPLY},
    {XK_KP_Add, VK_ADD},
    {XK_KP_Subtract, VK_SUBTRACT},
    {XK_KP_Decimal, VK_DECIMAL},
    {XK_KP_Divide, VK_DIVIDE},
    {XK_semicolon, VK_OEM_1},
    {XK_equal, VK_OEM_PLUS},
    {XK_comma, VK_OEM_COMMA},
    {XK_minus, VK_OEM_MINUS},
    {XK_period, VK_OEM_PERIOD},
    {XK_slash, VK_OEM_2},
    {XK_grave, VK_OEM_3},
    {XK_bracketleft, VK_OEM_4},
    {XK_backslash, VK_OEM_5},
    {XK_bracketright, VK_OEM_6},
    {XK_apostrophe, VK_OEM_7},
};

}  // namespace

int VirtualKeyForKeysym(uint32_t keysym) {
  // Both cases of a letter give the code of the capital: XK_c is two past XK_a, so it becomes 'A'
  // + 2, which is 'C'.
  if (keysym >= XK_a && keysym <= XK_z)
    return static_cast<int>('A' + (keysym - XK_a));
  // Capitals and digits have the same numbers as keysyms, as ASCII and as virtual-key codes, so
  // they pass unchanged.
  if (keysym >= XK_A && keysym <= XK_Z)
    return static_cast<int>(keysym);
  if (keysym >= XK_0 && keysym <= XK_9)
    return static_cast<int>(keysym);
  // These are the keypad digits with Num Lock on: XK_KP_7 gives VK_NUMPAD0 + 7.
  if (keysym >= XK_KP_0 && keysym <= XK_KP_9)
    return VK_NUMPAD0 + static_cast<int>(keysym - XK_KP_0);
  // Both ranges run without gaps, so XK_F5 gives VK_F1 + 4.
  if (keysym >= XK_F1 && keysym <= XK_F24)
    return VK_F1 + static_cast<int>(keysym - XK_F1);
  for (const KeyPair& k : kKeys) {
    if (k.keysym == keysym)
      return k.vk;
  }
  return 0;
}

}  // namespace ovp
