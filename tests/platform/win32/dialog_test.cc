// Dialogs from templates, run modally without a display: the responder
// stands for the person, pressing buttons and keys as one would.

#include "platform/win32/dialog.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/win32/activation_context.h"
#include "platform/win32/gdi.h"
#include "platform/win32/keyboard.h"
#include "platform/win32/message_box.h"
#include "platform/win32/monitor.h"
#include "platform/win32/sync.h"
#include "platform/win32/user.h"
#include "platform/win32/window_painter.h"
#include "tests/support/test_window.h"

namespace {

// A made-up handle: templates and manifests are registered and looked up under this same value, so
// no real module is needed.
HMODULE Module() {
  return reinterpret_cast<HMODULE>(uintptr_t{0x7e570000});
}
constexpr WORD kTemplateId = 41;
constexpr int kTextId = 100, kFirstId = 101, kSecondId = 102;

// Positions and sizes are in dialog units, not pixels. The first button is the first tab stop
// while the second is the default one, so the key tests can tell "the focused button" from "the
// default button" by the id that comes back. The text has no WS_TABSTOP and is no push button.
ovp::DialogTemplate Template() {
  ovp::DialogTemplate dialog;
  dialog.style = WS_POPUP | WS_CAPTION | WS_VISIBLE | DS_SETFONT | DS_CENTER;
  dialog.cx = 160;
  dialog.cy = 60;
  dialog.caption = u"Question";
  dialog.point_size = 8;
  dialog.face = u"MS Shell Dlg";
  dialog.items = {
      {u"Static", u"Go on?", kTextId, SS_CENTER, 8, 8, 144, 12},
      {u"Button", u"First", kFirstId, BS_PUSHBUTTON | WS_TABSTOP, 8, 40, 60, 14},
      {u"Button", u"Second choice", kSecondId, BS_DEFPUSHBUTTON | WS_TABSTOP, 80, 40, 70, 14},
  };
  return dialog;
}

// What the dialog procedure saw.
struct Seen {
  // The last argument of DialogBoxParamW, which Run sets to 77.
  LPARAM init = 0;
  HWND focus_at_init = nullptr;
  std::vector<int> commands;
};
// The dialog procedure is a plain function with no state of its own, so it reaches the running
// test's record through this pointer. It is set only between SetUp and TearDown; a dialog run
// outside them would write through null.
Seen* g_seen = nullptr;

// Any command ends the dialog with the id of its sender, so the value DialogBoxParamW returns
// names the button pressed. Returning TRUE for WM_INITDIALOG lets the dialog set the focus to the
// control given in wParam; FALSE would mean the procedure had placed it itself.
INT_PTR Procedure(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_INITDIALOG) {
    g_seen->init = lParam;
    g_seen->focus_at_init = reinterpret_cast<HWND>(wParam);
    return TRUE;
  }
  if (msg == WM_COMMAND) {
    // The low word is the control's id; the high word carries the notification code.
    g_seen->commands.push_back(LOWORD(wParam));
    EndDialog(dialog, LOWORD(wParam));
    return TRUE;
  }
  return FALSE;
}

class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_seen = &seen_;
    ovp::RegisterDialogResource(Module(), kTemplateId, Template());
  }
  void TearDown() override {
    ovp::SetDialogResponder(nullptr);
    g_seen = nullptr;
  }
  // Installs the responder first, because the modal call returns only once the dialog has ended.
  // The result is what was passed to EndDialog. The responder stays installed after the call,
  // until it is replaced or TearDown clears it.
  INT_PTR Run(HWND owner, std::function<void(HWND)> respond) {
    ovp::SetDialogResponder(std::move(respond));
    return DialogBoxParamW(Module(), MAKEINTRESOURCEW(kTemplateId), owner, &Procedure, 77);
  }
  // Posted, not sent, so that the keys pass through the modal loop, which gives Tab, Enter and
  // Escape their dialog meaning. A sent message would go straight to the control's own procedure.
  static void Key(HWND to, int vk) {
    PostMessageW(to, WM_KEYDOWN, static_cast<WPARAM>(vk), 0);
    PostMessageW(to, WM_KEYUP, static_cast<WPARAM>(vk), 0);
  }

  Seen seen_;
};

TEST_F(DialogTest, ItsControlsStandInDialogUnitsOfItsFont) {
  const int before = ovp::LiveGdiObjects();
  RECT dialog_rect{}, second{}, text{};
  SIZE extent{};
  std::u16string caption;
  // All measuring is done inside the responder: once Run returns, the dialog and its controls are
  // gone and their handles name nothing.
  const INT_PTR answer = Run(nullptr, [&](HWND dialog) {
    GetWindowRect(dialog, &dialog_rect);
    GetWindowRect(GetDlgItem(dialog, kSecondId), &second);
    GetWindowRect(GetDlgItem(dialog, kTextId), &text);
    char16_t buffer[64] = {};
    GetWindowTextW(dialog, buffer, 64);
    caption = buffer;
    HDC dc = GetDC(dialog);
    // A fresh device context holds the system font, so the dialog's own has to be selected before
    // the text is measured.
    SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(dialog, WM_GETFONT, 0, 0)));
    GetTextExtentPoint32W(dc, u"Go on?", 6, &extent);
    ReleaseDC(dialog, dc);
    SendMessageW(GetDlgItem(dialog, kFirstId), BM_CLICK, 0, 0);
  });
  EXPECT_EQ(answer, kFirstId);
  EXPECT_EQ(seen_.init, 77);
  EXPECT_EQ(caption, u"Question");
  // The 8-point face is 11 pixels; its units follow its letters' width and
  // its height.
  const ovp::FontMetrics font = ovp::UiFontMetrics(11);
  ASSERT_GT(font.average_width, 0);
  // A horizontal unit is a quarter of the average letter width and a vertical one an eighth of the
  // font height. Adding half the divisor rounds to the nearest pixel: with an average width of 5,
  // x(70) is (350 + 2) / 4 = 88, where 87.5 would otherwise be cut to 87.
  auto x = [&](int units) { return (units * font.average_width + 2) / 4; };
  auto y = [&](int units) { return (units * font.height + 4) / 8; };
  EXPECT_EQ(dialog_rect.right - dialog_rect.left, x(160));
  EXPECT_EQ(dialog_rect.bottom - dialog_rect.top, y(60));
  // Offsets are taken from the dialog's window corner, so these hold only if the client area
  // starts there too, caption or not.
  EXPECT_EQ(second.left - dialog_rect.left, x(80));
  EXPECT_EQ(second.top - dialog_rect.top, y(40));
  EXPECT_EQ(second.right - second.left, x(70));
  EXPECT_EQ(text.bottom - text.top, y(12));
  EXPECT_EQ(extent.cx, ovp::UiTextWidth(u"Go on?", 11));
  EXPECT_EQ(extent.cy, font.height);
  // Centred on the primary monitor's work area.
  MONITORINFO info{};
  info.cbSize = sizeof info;
  GetMonitorInfoW(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &info);
  EXPECT_EQ(dialog_rect.left - info.rcWork.left, info.rcWork.right - dialog_rect.right);
  EXPECT_EQ(ovp::LiveGdiObjects(), before) << "the dialog's font goes with it";
}

TEST_F(DialogTest, KeysHaveTheirDialogMeaning) {
  struct Case {
    const char* what;
    std::function<void(HWND)> respond;
    INT_PTR answer;
  } cases[] = {
      {"Escape cancels", [](HWND dialog) { Key(GetDlgItem(dialog, kFirstId), VK_ESCAPE); },
       IDCANCEL},
      {"Enter presses the focused push button",
       [](HWND dialog) { Key(GetDlgItem(dialog, kFirstId), VK_RETURN); }, kFirstId},
      {"Enter presses the default button when no push button has the focus",
       [](HWND dialog) {
         // The focus must leave the first button, or Enter would press that one and answer
         // kFirstId.
         SetFocus(GetDlgItem(dialog, kTextId));
         Key(GetDlgItem(dialog, kTextId), VK_RETURN);
       },
       kSecondId},
      {"Tab moves the focus on, space presses",
       [](HWND dialog) {
         // Both keys are queued before either is handled, so the space is addressed to the button
         // the focus will have reached by then.
         Key(GetDlgItem(dialog, kFirstId), VK_TAB);
         Key(GetDlgItem(dialog, kSecondId), VK_SPACE);
       },
       kSecondId},
      {"the close box is Cancel", [](HWND dialog) { PostMessageW(dialog, WM_CLOSE, 0, 0); },
       IDCANCEL},
      {"a focus request moves the focus",
       [](HWND dialog) {
         // With TRUE as lParam, wParam is the control to focus; with FALSE it would choose the
         // next or previous tab stop. The message is sent, so GetFocus below already sees the
         // result.
         SendMessageW(dialog, WM_NEXTDLGCTL,
                      reinterpret_cast<WPARAM>(GetDlgItem(dialog, kSecondId)), TRUE);
         Key(GetFocus(), VK_RETURN);
       },
       kSecondId},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Commands pile up in the record, so without a fresh one the second case would find two.
    seen_ = Seen();
    HWND focus_when_up = nullptr;
    const INT_PTR answer = Run(nullptr, [&](HWND dialog) {
      // Read before the case acts, since some cases move the focus themselves.
      focus_when_up = GetFocus();
      c.respond(dialog);
    });
    EXPECT_EQ(answer, c.answer);
    // One entry exactly: a key must press its button once, not again on its release.
    EXPECT_EQ(seen_.commands, std::vector<int>{static_cast<int>(c.answer)});
    // WM_INITDIALOG said "set the focus" for the first tab stop.
    EXPECT_EQ(focus_when_up, seen_.focus_at_init);
  }
}

TEST_F(DialogTest, TheOwnerIsDisabledWhileTheDialogIsUp) {
  ovtest::TestWindow owner;
  ASSERT_TRUE(IsWindowEnabled(owner.hwnd()));
  // Starts as true so that the test also fails if the responder never runs.
  bool enabled_while_up = true;
  HWND owner_seen = nullptr;
  Run(owner.hwnd(), [&](HWND dialog) {
    enabled_while_up = IsWindowEnabled(owner.hwnd()) != FALSE;
    owner_seen = GetParent(dialog);
    EndDialog(dialog, 5);
  });
  EXPECT_FALSE(enabled_while_up);
  EXPECT_EQ(owner_seen, owner.hwnd());
  EXPECT_TRUE(IsWindowEnabled(owner.hwnd()));
}

TEST_F(DialogTest, WithoutADisplayOrAResponderOrATemplateNoDialogIsShown) {
  ovp::SetDialogResponder(nullptr);
  // -1 is the failure value of DialogBoxParamW, distinct from every button id used here.
  EXPECT_EQ(DialogBoxParamW(Module(), MAKEINTRESOURCEW(kTemplateId), nullptr, &Procedure, 0), -1);
  EXPECT_TRUE(seen_.commands.empty());
  EXPECT_EQ(Run(nullptr, [](HWND dialog) { EndDialog(dialog, 1); }), 1);
  // The responder from the call above is still installed, so only the unregistered template id can
  // be the cause of this -1.
  EXPECT_EQ(DialogBoxParamW(Module(), MAKEINTRESOURCEW(kTemplateId + 1), nullptr, &Procedure, 0),
            -1);
  EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
}

// Buttons made inside a context whose manifest names the version 6 common
// controls tell their ideal size and draw the shield; others do neither.
TEST_F(DialogTest, OnlyVersionSixButtonsGiveIdealSizesAndShields) {
  ovp::RegisterManifestResource(
      Module(), 2,
      "<assembly><dependency><dependentAssembly><assemblyIdentity type=\"win32\" "
      "name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\"/></dependentAssembly>"
      "</dependency></assembly>");
  ovp::RegisterManifestResource(Module(), 3, "<assembly/>");
  struct Case {
    // Also the resource id of the manifest. Number 3 is a manifest without the dependency, which
    // shows that a context alone is not enough.
    WORD manifest;  // 0: no context
    bool version6;
  } cases[] = {{0, false}, {3, false}, {2, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.manifest);
    HANDLE context = INVALID_HANDLE_VALUE;
    ULONG_PTR cookie = 0;
    // The context must be active before Run creates the dialog, because the buttons are made
    // during that call.
    if (c.manifest) {
      ACTCTXW request = {sizeof(ACTCTXW),
                         ACTCTX_FLAG_RESOURCE_NAME_VALID | ACTCTX_FLAG_HMODULE_VALID,
                         nullptr, 0, 0, nullptr, MAKEINTRESOURCEW(c.manifest), nullptr, Module()};
      context = CreateActCtxW(&request);
      ASSERT_NE(context, INVALID_HANDLE_VALUE);
      ASSERT_TRUE(ActivateActCtx(context, &cookie));
    }
    BOOL answered = FALSE, shielded = FALSE;
    SIZE plain{}, with_shield{};
    bool shield_drawn = false;
    // The ideal size is asked for before and after the shield is set, so that the difference is
    // what the shield adds.
    Run(nullptr, [&](HWND dialog) {
      HWND second = GetDlgItem(dialog, kSecondId);
      answered = static_cast<BOOL>(
          SendMessageW(second, BCM_GETIDEALSIZE, 0, reinterpret_cast<LPARAM>(&plain)));
      shielded = static_cast<BOOL>(SendMessageW(second, BCM_SETSHIELD, 0, TRUE));
      SendMessageW(second, BCM_GETIDEALSIZE, 0, reinterpret_cast<LPARAM>(&with_shield));
      shield_drawn = ovp::ButtonHasShield(second);
      EndDialog(dialog, 1);
    });
    // Undone before the next case, which would otherwise make its buttons inside this context.
    if (c.manifest)
      DeactivateActCtx(0, cookie), ReleaseActCtx(context);
    EXPECT_EQ(answered != FALSE, c.version6);
    EXPECT_EQ(shielded != FALSE, c.version6);
    EXPECT_EQ(shield_drawn, c.version6);
    if (c.version6) {
      const ovp::FontMetrics font = ovp::UiFontMetrics(11);
      // The ideal size is the text's extent plus a margin of 16 pixels across and 8 down, in the
      // dialog's 11-pixel font.
      EXPECT_EQ(plain.cx, ovp::UiTextWidth(u"Second choice", 11) + 16);
      EXPECT_EQ(plain.cy, font.height + 8);
      EXPECT_EQ(with_shield.cx, plain.cx + 20) << "the shield and its gap";
    }
  }
}

TEST_F(DialogTest, MessageBoxesAreDialogsOfTheSystemClass) {
  char16_t class_name[32] = {};
  std::u16string text;
  // The responder runs while MessageBoxW is still waiting, the only time the box exists to be
  // asked for its class and button text. Pressing No ends the wait and becomes the return value.
  // The former responder is put back at the end so that other tests are not answered by this one,
  // whose captured locals are gone by then.
  auto previous = ovp::SetMessageBoxResponder([&](const ovp::MessageBoxInfo& info) {
    GetClassNameW(info.box, class_name, 32);
    char16_t buffer[64] = {};
    GetWindowTextW(GetDlgItem(info.box, IDNO), buffer, 64);
    text = buffer;
    ovp::PressMessageBoxButton(info.box, IDNO);
  });
  EXPECT_EQ(MessageBoxW(nullptr, u"Sure?", u"Asking", MB_YESNO), IDNO);
  EXPECT_EQ(std::u16string(class_name), u"#32770");
  EXPECT_EQ(text, u"No");
  ovp::SetMessageBoxResponder(previous);
}

}  // namespace
