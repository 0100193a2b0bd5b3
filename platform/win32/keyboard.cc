// The key state table, key texts and TranslateMessage.

#include "platform/win32/keyboard.h"

#include <array>
#include <atomic>
#include <mutex>

#include "platform/win32/user.h"
#include "platform/win32/user_state.h"

namespace ovp {
namespace {

// Keeps which keys are down or toggled and the text recorded for recent key presses, and turns key
// messages into character messages. A display records a press's text and gets an id, which travels
// in the message; translation looks the id up and falls back to a US layout when the text is gone.
// The key table and the text ring each have their own mutex, and neither is held while characters
// are posted. The fallback reads the modifiers as they are at translation time, so key states must
// be set before the message is handled.
constexpr SHORT kDownBit = static_cast<SHORT>(0x8000);
constexpr SHORT kToggledBit = 0x0001;
// Key texts are asked for right after their message is taken from the
// queue; this many cover any backlog a thread may have.
constexpr size_t kKeyTextSlots = 256;

// Both arrays are indexed by virtual-key code and guarded by the mutex.
struct KeyTable {
  std::mutex mutex;
  std::array<bool, 256> down{};
  std::array<bool, 256> toggled{};
};

KeyTable& Keys() {
  static auto* keys = new KeyTable();
  return *keys;
}

// An id of 0 marks a slot not yet used; ids handed out are never 0.
struct KeyText {
  DWORD id = 0;
  std::u16string text;
};

struct KeyTexts {
  std::mutex mutex;
  DWORD next = 1;
  std::array<KeyText, kKeyTextSlots> slots;
};

KeyTexts& Texts() {
  static auto* texts = new KeyTexts();
  return *texts;
}

// The modifiers the keyboard has on both sides.
struct Sides {
  int shared, left, right;
};
// Each row is in the order shared, left, right.
constexpr Sides kSides[] = {
    {VK_SHIFT, VK_LSHIFT, VK_RSHIFT},
    {VK_CONTROL, VK_LCONTROL, VK_RCONTROL},
    {VK_MENU, VK_LMENU, VK_RMENU},
};

// The caller holds the table's mutex and passes a code from 0 to 255.
bool IsDown(const KeyTable& keys, int vk) {
  return keys.down[static_cast<size_t>(vk)];
}

// The US layout's character for |vk|, 0 when the key types none.
char16_t UsLayoutChar(int vk, bool shift, bool control, bool caps) {
  if (vk >= 'A' && vk <= 'Z') {
    // Control gives the control characters: C becomes 3. It wins over Shift and Caps Lock.
    if (control)
      return static_cast<char16_t>(vk - 'A' + 1);
    // Shift and Caps Lock cancel out, so both together type lower case.
    return static_cast<char16_t>(shift != caps ? vk : vk - 'A' + 'a');
  }
  // Handled before the general Control test because some of these keys type a character with
  // Control held.
  switch (vk) {
    case VK_BACK:
      return control ? 0x7F : 0x08;
    case VK_RETURN:
      return control ? 0x0A : 0x0D;
    case VK_ESCAPE:
      return 0x1B;
    case VK_TAB:
      return control ? 0 : 0x09;
  }
  if (control)
    return 0;
  // The string is indexed by digit: Shift with 2 picks the @ sign. Caps Lock has no effect outside
  // the letters.
  if (vk >= '0' && vk <= '9')
    return shift ? static_cast<char16_t>(u")!@#$%^&*("[vk - '0']) : static_cast<char16_t>(vk);
  if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD0 + 9)
    return static_cast<char16_t>('0' + vk - VK_NUMPAD0);
  struct Pair {
    int vk;
    char16_t plain, shifted;
  };
  static constexpr Pair kPairs[] = {
      {VK_SPACE, u' ', u' '},      {VK_OEM_1, u';', u':'},      {VK_OEM_PLUS, u'=', u'+'},
      {VK_OEM_COMMA, u',', u'<'},  {VK_OEM_MINUS, u'-', u'_'},  {VK_OEM_PERIOD, u'.', u'>'},
      {VK_OEM_2, u'/', u'?'},      {VK_OEM_3, u'`', u'~'},      {VK_OEM_4, u'[', u'{'},
      {VK_OEM_5, u'\\', u'|'},     {VK_OEM_6, u']', u'}'},      {VK_OEM_7, u'\'', u'"'},
      {VK_MULTIPLY, u'*', u'*'},   {VK_ADD, u'+', u'+'},        {VK_SUBTRACT, u'-', u'-'},
      {VK_DECIMAL, u'.', u'.'},    {VK_DIVIDE, u'/', u'/'},
  };
  for (const Pair& p : kPairs) {
    if (p.vk == vk)
      return shift ? p.shifted : p.plain;
  }
  return 0;
}

}  // namespace

void SetKeyState(int vk, bool down) {
  if (vk <= 0 || vk > 0xFF)
    return;
  KeyTable& keys = Keys();
  std::lock_guard<std::mutex> lock(keys.mutex);
  const size_t i = static_cast<size_t>(vk);
  // A toggle key changes its light on every press, not on repeats.
  if (down && !keys.down[i])
    keys.toggled[i] = !keys.toggled[i];
  // Stored after the toggle test, which needs the previous state to tell a press from a repeat.
  keys.down[i] = down;
  for (const Sides& sides : kSides) {
    if (vk == sides.left || vk == sides.right) {
      // Recomputed from both sides, so releasing left Shift while right Shift is held leaves the
      // shared code down.
      keys.down[static_cast<size_t>(sides.shared)] =
          keys.down[static_cast<size_t>(sides.left)] || keys.down[static_cast<size_t>(sides.right)];
    }
  }
}

// Toggle states are kept, so Caps Lock survives a loss of the keyboard.
void ReleaseAllKeys() {
  KeyTable& keys = Keys();
  std::lock_guard<std::mutex> lock(keys.mutex);
  keys.down.fill(false);
}

DWORD RecordKeyText(const std::u16string& text) {
  KeyTexts& texts = Texts();
  std::lock_guard<std::mutex> lock(texts.mutex);
  // The counter skips 0 when it wraps, since 0 in a message means that no text was recorded.
  DWORD id = texts.next++;
  if (texts.next == 0)
    texts.next = 1;
  // Slots are reused in a ring: id 257 lands in slot 1 and replaces the text of id 1.
  KeyText& slot = texts.slots[id % kKeyTextSlots];
  slot.id = id;
  slot.text = text;
  return id;
}

std::u16string KeyMessageText(const MSG& msg) {
  if (msg.lPrivate) {
    KeyTexts& texts = Texts();
    std::lock_guard<std::mutex> lock(texts.mutex);
    const KeyText& slot = texts.slots[msg.lPrivate % kKeyTextSlots];
    // The id is compared because a newer press may have taken the slot; a late message then gets
    // the layout's character instead of another key's text. A recorded text is returned as it is,
    // even if empty.
    if (slot.id == msg.lPrivate)
      return slot.text;
  }
  // The three states are copied under one lock, so they belong to the same moment.
  bool shift, control, caps;
  {
    KeyTable& keys = Keys();
    std::lock_guard<std::mutex> lock(keys.mutex);
    shift = IsDown(keys, VK_SHIFT);
    control = IsDown(keys, VK_CONTROL);
    caps = keys.toggled[VK_CAPITAL];
  }
  const char16_t c = UsLayoutChar(static_cast<int>(msg.wParam & 0xFF), shift, control, caps);
  return c ? std::u16string(1, c) : std::u16string();
}

}  // namespace ovp

SHORT GetAsyncKeyState(int vk) {
  if (vk <= 0 || vk > 0xFF)
    return 0;
  ovp::KeyTable& keys = ovp::Keys();
  std::lock_guard<std::mutex> lock(keys.mutex);
  return keys.down[static_cast<size_t>(vk)] ? ovp::kDownBit : 0;
}

// Reads the same live table as GetAsyncKeyState, not a state per thread or per message; it differs
// in adding the toggle bit.
SHORT GetKeyState(int vk) {
  if (vk <= 0 || vk > 0xFF)
    return 0;
  ovp::KeyTable& keys = ovp::Keys();
  std::lock_guard<std::mutex> lock(keys.mutex);
  const size_t i = static_cast<size_t>(vk);
  return static_cast<SHORT>((keys.down[i] ? ovp::kDownBit : 0) |
                            (keys.toggled[i] ? ovp::kToggledBit : 0));
}

// Returns TRUE for each of the four key messages, even when the key types nothing, and FALSE for
// other messages or null. Releases post no characters.
BOOL TranslateMessage(const MSG* msg) {
  if (!msg)
    return FALSE;
  switch (msg->message) {
    case WM_KEYUP:
    case WM_SYSKEYUP:
      return TRUE;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      break;
    default:
      return FALSE;
  }
  const std::u16string text = ovp::KeyMessageText(*msg);
  const UINT char_message = msg->message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR;
  // The characters come next, before anything else already queued, as the
  // platform places them.
  for (auto it = text.rbegin(); it != text.rend(); ++it)
    ovp::internal::PostNext(msg->hwnd, char_message, *it, msg->lParam);
  return TRUE;
}
