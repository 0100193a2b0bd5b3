/*
 * Drives simulated key state and key input through Win32-style calls and checks the state,
 * messages and text that come out. Tests set keys with ovp::SetKeyState or post input with
 * ovp::PostKeyInput, then read back with GetAsyncKeyState, PeekMessageW or ovp::KeyMessageText.
 * Key state outlives a single test, so the fixture releases the keys around each one. The Caps
 * Lock toggle is separate from that: tests that change it press the key again before they end.
 */
#include "platform/win32/keyboard.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/win32/input.h"
#include "platform/win32/user.h"
#include "tests/support/test_window.h"

namespace {

// The high bit of the 16-bit result says the key is down now; the other bits are masked off
// because they do not tell the current state.
bool IsDown(int vk) {
  return (GetAsyncKeyState(vk) & 0x8000) != 0;
}

class Keyboard : public ::testing::Test {
 protected:
  void SetUp() override { ovp::ReleaseAllKeys(); }
  void TearDown() override { ovp::ReleaseAllKeys(); }

  // The messages waiting for the window, in the order they are taken.
  std::vector<MSG> TakeQueued() {
    std::vector<MSG> out;
    MSG msg;
    // Nothing is translated or dispatched here, so characters appear only where a test calls
    // TranslateMessage itself. Messages for other windows stay queued.
    while (PeekMessageW(&msg, window.hwnd(), 0, 0, PM_REMOVE))
      out.push_back(msg);
    return out;
  }

  ovtest::TestWindow window;
};

TEST_F(Keyboard, EitherSideOfAModifierHoldsTheSharedKey) {
  ovp::SetKeyState(VK_LSHIFT, true);
  ovp::SetKeyState(VK_RSHIFT, true);
  EXPECT_TRUE(IsDown(VK_SHIFT));
  ovp::SetKeyState(VK_LSHIFT, false);
  EXPECT_TRUE(IsDown(VK_SHIFT)) << "the right Shift still holds it";
  ovp::SetKeyState(VK_RSHIFT, false);
  EXPECT_FALSE(IsDown(VK_SHIFT));
  EXPECT_EQ(GetAsyncKeyState(0x1FF), 0) << "codes past 255 are never down";
}

// The low bit of GetKeyState is the toggle. The starting value is read, not assumed: down, down,
// up is one press and flips it, and the second press flips it back. If the repeat counted, the
// first check would see was_on again.
TEST_F(Keyboard, ToggleKeysChangeOnPressesNotOnRepeats) {
  const bool was_on = GetKeyState(VK_CAPITAL) & 1;
  ovp::SetKeyState(VK_CAPITAL, true);
  ovp::SetKeyState(VK_CAPITAL, true);  // a repeat
  ovp::SetKeyState(VK_CAPITAL, false);
  EXPECT_NE(static_cast<bool>(GetKeyState(VK_CAPITAL) & 1), was_on);
  ovp::SetKeyState(VK_CAPITAL, true);
  ovp::SetKeyState(VK_CAPITAL, false);
  EXPECT_EQ(static_cast<bool>(GetKeyState(VK_CAPITAL) & 1), was_on);
}

TEST_F(Keyboard, TranslateMessagePostsTheRecordedTextBeforeWhatIsQueued) {
  // "é" then a character outside the basic plane, typed as one key.
  const std::u16string text = u"\u00e9\U0001F600";
  ASSERT_TRUE(ovp::PostKeyInput(window.hwnd(), WM_KEYDOWN, 'E', 0x00120001, text));
  // The release is queued before the key press is translated, so characters simply added at the
  // end would come after it.
  ASSERT_TRUE(ovp::PostKeyInput(window.hwnd(), WM_KEYUP, 'E', 0xC0120001, u""));
  MSG down;
  ASSERT_TRUE(PeekMessageW(&down, window.hwnd(), 0, 0, PM_REMOVE));
  EXPECT_EQ(down.message, static_cast<UINT>(WM_KEYDOWN));
  EXPECT_TRUE(TranslateMessage(&down));
  std::vector<MSG> rest = TakeQueued();
  // Each UTF-16 unit gets its own message: U+00E9 is one unit, U+1F600 is the pair D83D DE00, and
  // the waiting release makes four.
  ASSERT_EQ(rest.size(), 4u);
  EXPECT_EQ(rest[0].message, static_cast<UINT>(WM_CHAR));
  EXPECT_EQ(rest[0].wParam, 0xE9u);
  EXPECT_EQ(rest[1].wParam, 0xD83Du);
  EXPECT_EQ(rest[2].wParam, 0xDE00u);
  EXPECT_EQ(rest[2].lParam, 0x00120001) << "the characters carry the key's lParam";
  EXPECT_EQ(rest[3].message, static_cast<UINT>(WM_KEYUP));
  EXPECT_TRUE(TranslateMessage(&rest[3])) << "a key release is a key message too";
  EXPECT_TRUE(TakeQueued().empty()) << "but it types nothing";
}

TEST_F(Keyboard, SystemKeysTypeSystemCharacters) {
  ASSERT_TRUE(ovp::PostKeyInput(window.hwnd(), WM_SYSKEYDOWN, 'F', 0x20210001, u"f"));
  MSG msg;
  ASSERT_TRUE(PeekMessageW(&msg, window.hwnd(), 0, 0, PM_REMOVE));
  TranslateMessage(&msg);
  std::vector<MSG> rest = TakeQueued();
  ASSERT_EQ(rest.size(), 1u);
  EXPECT_EQ(rest[0].message, static_cast<UINT>(WM_SYSCHAR));
  EXPECT_EQ(rest[0].wParam, static_cast<WPARAM>('f'));
}

TEST_F(Keyboard, MessagesOfTheirOwnTypeTheUsLayoutsCharacters) {
  // These messages carry no recorded text, so it comes from the key code and the held keys.
  // Control with a letter gives its control code ('C' is 0x43, and 0x43 & 0x1F is 3); Control with
  // a digit gives nothing. The unshifted letter row needs Caps Lock off.
  struct Case {
    int vk;
    std::vector<int> held;
    std::u16string text;
  } cases[] = {
      {'A', {}, u"a"},
      {'A', {VK_LSHIFT}, u"A"},
      {'2', {}, u"2"},
      {'2', {VK_LSHIFT}, u"@"},
      {VK_OEM_1, {VK_RSHIFT}, u":"},
      {VK_SPACE, {}, u" "},
      {VK_RETURN, {}, u"\r"},
      {VK_BACK, {}, u"\b"},
      {VK_NUMPAD0 + 7, {}, u"7"},
      {'C', {VK_LCONTROL}, u"\x03"},
      {'2', {VK_LCONTROL}, u""},
      {VK_F1, {}, u""},
      {VK_LEFT, {}, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.vk);
    // Without this, the left Shift held for one row would turn the next row's "2" into "@".
    ovp::ReleaseAllKeys();
    for (int vk : c.held)
      ovp::SetKeyState(vk, true);
    MSG msg{};
    msg.hwnd = window.hwnd();
    msg.message = WM_KEYDOWN;
    msg.wParam = static_cast<WPARAM>(c.vk);
    EXPECT_EQ(ovp::KeyMessageText(msg), c.text);
  }
}

TEST_F(Keyboard, CapsLockShiftsLettersOnly) {
  // A press flips the toggle, so it is made only when Caps Lock is off.
  if (!(GetKeyState(VK_CAPITAL) & 1)) {
    ovp::SetKeyState(VK_CAPITAL, true);
    ovp::SetKeyState(VK_CAPITAL, false);
  }
  MSG msg{};
  msg.message = WM_KEYDOWN;
  msg.wParam = 'Q';
  EXPECT_EQ(ovp::KeyMessageText(msg), u"Q");
  msg.wParam = '5';
  EXPECT_EQ(ovp::KeyMessageText(msg), u"5");
  // Shift and Caps Lock cancel out for a letter.
  ovp::SetKeyState(VK_LSHIFT, true);
  msg.wParam = 'Q';
  EXPECT_EQ(ovp::KeyMessageText(msg), u"q");
  ovp::SetKeyState(VK_CAPITAL, true);
  ovp::SetKeyState(VK_CAPITAL, false);
}

TEST_F(Keyboard, OnlyRecentKeyTextsAreKept) {
  const DWORD first = ovp::RecordKeyText(u"x");
  for (int i = 0; i < 300; ++i)
    ovp::RecordKeyText(u"y");
  MSG msg{};
  msg.message = WM_KEYDOWN;
  msg.wParam = 'K';
  // lPrivate ties a message to the text that RecordKeyText returned this number for; 300 later
  // texts have pushed this one out.
  msg.lPrivate = first;
  // Forgotten: the layout's own character instead of another key's text.
  EXPECT_EQ(ovp::KeyMessageText(msg), u"k");
  msg.lPrivate = ovp::RecordKeyText(u"\u00df");
  EXPECT_EQ(ovp::KeyMessageText(msg), u"\u00df");
}

TEST_F(Keyboard, KeyInputGoesToTheFocusWindow) {
  ovtest::TestWindow focused;
  SetFocus(focused.hwnd());
  // The input names one window while another has the focus, and the focus decides.
  ASSERT_TRUE(ovp::PostKeyInput(window.hwnd(), WM_KEYDOWN, 'Z', 1, u"z"));
  MSG msg;
  EXPECT_FALSE(PeekMessageW(&msg, window.hwnd(), 0, 0, PM_REMOVE));
  ASSERT_TRUE(PeekMessageW(&msg, focused.hwnd(), 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_KEYDOWN));
  // Clears the focus before the focused window is destroyed at the end of the scope.
  SetFocus(nullptr);
}

}  // namespace
