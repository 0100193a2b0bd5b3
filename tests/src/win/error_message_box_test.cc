/*
 * Answers message boxes from code and checks which button comes back. A responder receives the
 * open box and presses a button in it, and the call that showed the box then returns the answer; a
 * second hook records the support addresses that would be opened. The responder stays installed
 * after a test, so each test puts the previous one back at its end.
 */
#include "src/win/error_message_box.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/win32/message_box.h"
#include "platform/win32/user.h"
#include "tests/support/test_window.h"

namespace lumetra {
namespace {

TEST(ErrorMessageBox, HelpOpensTheSupportPageAndClosesTheBoxAsCancel) {
  ovtest::TestWindow owner;
  std::vector<std::u16string> opened;
  SetSupportPageOpener([&](const std::u16string& url) { opened.push_back(url); });
  ovp::MessageBoxInfo seen;
  auto previous = ovp::SetMessageBoxResponder([&](const ovp::MessageBoxInfo& info) {
    seen = info;
    // Runs while ShowErrorMessageWithHelp has not yet returned, so the box can still take the
    // press.
    EXPECT_TRUE(ovp::PressMessageBoxButton(info.box, IDHELP));
  });
  int result = ShowErrorMessageWithHelp(owner.hwnd(), u"Out of graphics memory", u"Orvella");
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_EQ(seen.text, u"Out of graphics memory");
  EXPECT_EQ(seen.caption, u"Orvella");
  EXPECT_EQ(seen.owner, owner.hwnd());
  EXPECT_EQ(seen.type, MB_OK | MB_ICONEXCLAMATION | MB_HELP);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], u"https://www.orvella.com/support/?p=self-help");
  // Turned into Cancel before the box saw it: the owner was not asked.
  EXPECT_TRUE(owner.messages_between(WM_HELP, WM_HELP).empty());

  // OK is answered as OK and opens nothing.
  ovp::SetMessageBoxResponder([](const ovp::MessageBoxInfo& info) {
    ovp::PressMessageBoxButton(info.box, IDOK);
  });
  EXPECT_EQ(ShowErrorMessageWithHelp(owner.hwnd(), u"text", u"caption"), IDOK);
  // Still the one entry from the first box.
  EXPECT_EQ(opened.size(), 1u);

  // A plain box's Help asks the owner and stays open until answered.
  int presses = 0;
  ovp::SetMessageBoxResponder([&](const ovp::MessageBoxInfo& info) {
    // Counts calls of the responder, not buttons: Help and OK are pressed within one call, hence
    // the 1 below.
    ++presses;
    ovp::PressMessageBoxButton(info.box, IDHELP);
    EXPECT_TRUE(IsWindow(info.box));
    ovp::PressMessageBoxButton(info.box, IDOK);
  });
  EXPECT_EQ(MessageBoxW(owner.hwnd(), u"t", u"c", MB_OK | MB_HELP), IDOK);
  EXPECT_EQ(presses, 1);
  EXPECT_EQ(owner.messages_between(WM_HELP, WM_HELP).size(), 1u);
  ovp::SetMessageBoxResponder(previous);
  SetSupportPageOpener(nullptr);
}

TEST(ErrorMessageBox, UnansweredBoxTakesItsDefaultButton) {
  auto previous = ovp::SetMessageBoxResponder(nullptr);
  // With no responder the box answers itself; without a default-button flag that is the first
  // button, OK.
  EXPECT_EQ(MessageBoxW(nullptr, u"t", u"c", MB_OKCANCEL), IDOK);
  ovp::SetMessageBoxResponder(previous);
}

}  // namespace
}  // namespace lumetra
