// The update dialog on a real X server: drawn with its texts, its buttons
// grown to their ideal widths, the shield on "Update Now" and the focus
// there, centred on the screen; answered by the mouse and the keyboard as
// a person would, through XTest.

#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/com/com_object.h"
#include "platform/win32/dialog.h"
#include "platform/win32/gdi.h"
#include "platform/win32/monitor.h"
#include "platform/win32/sync.h"
#include "platform/win32/user.h"
#include "platform/win32/x11_backend.h"
#include "src/core/app/string_utils.h"
#include "src/ie/dll_module.h"
#include "src/ie/updater.h"
#include "tests/support/fresh_profile.h"
#include "tests/support/golden_image.h"
#include "tests/support/wait_deadline.h"
#include "tests/support/x_server.h"

#include <X11/keysym.h>

namespace lumetra {
namespace {

// The layout the dialog's buttons and texts must have, from their ideal
// sizes and the resource's places: each button its ideal width and 16
// more, moved right by what those before it grew, except that "Update Now"
// keeps its right edge while they shrank; the dialog and the two texts
// grow by what the buttons grew, when that is more than nothing.
struct Layout {
  int skip_width, later_left, later_width, now_left, now_width, growth;
};
Layout ExpectedLayout(HWND dialog) {
  auto x = [dialog](LONG units) {
    RECT rect{units, 0, 0, 0};
    MapDialogRect(dialog, &rect);
    return static_cast<int>(rect.left);
  };
  auto ideal = [dialog](int id) {
    SIZE size{};
    SendMessageW(GetDlgItem(dialog, id), BCM_GETIDEALSIZE, 0, reinterpret_cast<LPARAM>(&size));
    return static_cast<int>(size.cx) + 16;
  };
  Layout layout{};
  layout.skip_width = ideal(kSkipVersionId);
  int growth = layout.skip_width - x(30);
  layout.later_left = x(40) + growth;
  layout.later_width = ideal(kRemindLaterId);
  growth += layout.later_width - x(80);
  layout.now_width = growth < 0 ? x(100) - growth : ideal(kUpdateNowId);
  layout.now_left = x(124) + growth;
  layout.growth = growth <= 0 ? 0 : growth + layout.now_width - x(100);
  return layout;
}

class UpdateDialogOnX11 : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.ok());
    ASSERT_TRUE(ovp::InstallX11Backend(server_.display()));
    client_ = std::make_unique<ovtest::XClient>(server_.display());
    ASSERT_TRUE(client_->display());
    ovp::RegisterIconResource(
        GetModuleInstance(), u"orvella",
        Utf8ToWideString(std::string(OV_SOURCE_DIR) + "/data/orvella.ico"));
  }
  void TearDown() override {
    // A dialog a failed expectation left open is cancelled.
    if (thread_.joinable()) {
      if (IsWindow(dialog_))
        PostMessageW(dialog_, WM_CLOSE, 0, 0);
      thread_.join();
    }
    ovp::X11Sync();
    EXPECT_EQ(ovp::X11LiveResources().windows, 0);
    ovp::UninstallX11Backend();
    client_.reset();
  }

  // Shows the dialog on a thread of its own, as a tab's thread would, and
  // returns once it is up: painted, with the focus where it asked for it.
  HWND Show(CUpdate* update = nullptr) {
    std::promise<HWND> made;
    auto made_future = made.get_future();
    thread_ = std::thread([this, &made, update] {
      // The dialog is the first window of the system's dialog class this
      // thread makes.
      static thread_local std::promise<HWND>* t_made = nullptr;
      t_made = &made;
      HHOOK hook = SetWindowsHookExW(
          WH_CBT,
          [](int code, WPARAM wParam, LPARAM lParam) -> LRESULT {
            if (code == HCBT_CREATEWND && t_made) {
              char16_t name[16] = {};
              GetClassNameW(reinterpret_cast<HWND>(wParam), name, 16);
              if (std::u16string(name) == u"#32770") {
                t_made->set_value(reinterpret_cast<HWND>(wParam));
                t_made = nullptr;
              }
            }
            return CallNextHookEx(nullptr, code, wParam, lParam);
          },
          nullptr, GetCurrentThreadId());
      const int answer = ShowUpdateDialog(nullptr, update);
      UnhookWindowsHookEx(hook);
      answer_.set_value(answer);
    });
    HWND dialog = made_future.get();
    dialog_ = dialog;
    HWND now = nullptr;
    ovtest::WaitDeadline deadline("the update dialog is up");
    for (;;) {
      ovp::X11Sync();
      now = GetDlgItem(dialog, kUpdateNowId);
      if (now && GetFocus() == now && IsWindowVisible(dialog) &&
          client_->Where(ovp::X11WindowOf(dialog)).viewable)
        break;
      if (deadline.expired()) {
        ADD_FAILURE() << "the dialog never came up";
        return dialog;
      }
    }
    // Everything painted now, on the dialog's thread.
    SendMessageW(dialog, WM_PAINT, 0, 0);
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
      SendMessageW(child, WM_PAINT, 0, 0);
    ovp::X11Sync();
    return dialog;
  }
  int Answer() {
    auto answer = answer_.get_future();
    if (answer.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
      ADD_FAILURE() << "the dialog was not answered";
      return -1;
    }
    return answer.get();
  }
  static RECT Place(HWND hwnd) {
    RECT rect{};
    GetWindowRect(hwnd, &rect);
    return rect;
  }
  // The buttons, texts and dialog where ExpectedLayout puts them; the two
  // texts dropped 6 pixels when the second fits on one line.
  void CheckLayout(HWND dialog) {
    auto units = [dialog](LONG x, LONG y) {
      RECT rect{x, y, 0, 0};
      MapDialogRect(dialog, &rect);
      return POINT{rect.left, rect.top};
    };
    const Layout want = ExpectedLayout(dialog);
    const RECT whole = Place(dialog);
    const RECT skip = Place(GetDlgItem(dialog, kSkipVersionId));
    const RECT later = Place(GetDlgItem(dialog, kRemindLaterId));
    const RECT now = Place(GetDlgItem(dialog, kUpdateNowId));
    EXPECT_EQ(skip.left - whole.left, units(6, 0).x);
    EXPECT_EQ(skip.right - skip.left, want.skip_width);
    EXPECT_EQ(later.left - whole.left, want.later_left);
    EXPECT_EQ(later.right - later.left, want.later_width);
    EXPECT_EQ(now.left - whole.left, want.now_left);
    EXPECT_EQ(now.right - now.left, want.now_width);
    for (const RECT& button : {skip, later, now}) {
      EXPECT_EQ(button.top - whole.top, units(0, 52).y);
      EXPECT_EQ(button.bottom - button.top, units(0, 14).y);
    }
    EXPECT_EQ(whole.right - whole.left, units(230, 0).x + want.growth);
    char16_t restart[512] = {};
    GetWindowTextW(GetDlgItem(dialog, kRestartTextId), restart, 512);
    HDC dc = GetDC(dialog);
    SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(dialog, WM_GETFONT, 0, 0)));
    SIZE extent{};
    GetTextExtentPoint32W(dc, restart, static_cast<int>(std::u16string(restart).size()), &extent);
    ReleaseDC(dialog, dc);
    const bool one_line = extent.cx < units(166, 0).x + want.growth;
    const struct {
      int id;
      LONG top;
    } texts[] = {{kUpdateAvailableTextId, 10}, {kRestartTextId, 22}};
    for (const auto& text : texts) {
      const RECT place = Place(GetDlgItem(dialog, text.id));
      EXPECT_EQ(place.right - place.left, units(166, 0).x + want.growth);
      EXPECT_EQ(place.top - whole.top, units(0, text.top).y + (one_line ? 6 : 0));
    }
    // Centred on the screen as it was made, before it grew.
    MONITORINFO info{};
    info.cbSize = sizeof info;
    GetMonitorInfoW(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &info);
    EXPECT_EQ(whole.left - info.rcWork.left,
              (info.rcWork.right - info.rcWork.left - units(230, 0).x) / 2);
  }
  void Press(unsigned long keysym) {
    client_->Key(keysym, true);
    client_->Key(keysym, false);
  }

  ovtest::XServer server_;
  std::unique_ptr<ovtest::XClient> client_;
  ovtest::FreshProfile profile_;
  std::thread thread_;
  HWND dialog_ = nullptr;
  std::promise<int> answer_;
};

TEST_F(UpdateDialogOnX11, ItShowsItsTextsButtonsAndShieldAndUpdateNowIsClicked) {
  HWND dialog = Show();
  HWND now = GetDlgItem(dialog, kUpdateNowId);
  HWND later = GetDlgItem(dialog, kRemindLaterId);
  HWND skip = GetDlgItem(dialog, kSkipVersionId);
  ASSERT_TRUE(now && later && skip);
  EXPECT_TRUE(ovp::ButtonHasShield(now));
  EXPECT_FALSE(ovp::ButtonHasShield(later));

  CheckLayout(dialog);

  const RECT whole = Place(dialog);
  const ovtest::RgbaImage shot =
      client_->Shot(whole.left, whole.top, whole.right - whole.left, whole.bottom - whole.top);
  EXPECT_TRUE(ovtest::MatchesGolden("update_dialog", shot, ovtest::kExactGolden));

  const RECT button = Place(now);
  client_->Click((button.left + button.right) / 2, (button.top + button.bottom) / 2);
  EXPECT_EQ(Answer(), kUpdateNowId);
}

// Texts longer than the resource's room: the buttons grow past it, and the
// dialog and the texts widen with them.
TEST_F(UpdateDialogOnX11, LongerTextsWidenTheDialog) {
  ovp::ComPtr<CUpdate> update = ovp::MakeComObject<CUpdate>();
  update->SetDialogTexts({
      {kUpdateAvailableTextId, u"Eine neue Fassung von Orvella steht bereit."},
      {kRestartTextId, u"Danach beginnt der Browser neu."},
      {kSkipVersionId, u"Diese Fassung auslassen"},
      {kRemindLaterId, u"Sp\u00e4ter noch einmal fragen"},
      {kUpdateNowId, u"Jetzt aktualisieren"},
      {0, u"Orvella aktualisieren"},
  });
  HWND dialog = Show(update.Get());
  char16_t caption[64] = {};
  GetWindowTextW(dialog, caption, 64);
  EXPECT_EQ(std::u16string(caption), u"Orvella aktualisieren");
  EXPECT_GT(ExpectedLayout(dialog).growth, 0);
  // The second text fits on one line now: both drop.
  CheckLayout(dialog);
  const RECT whole = Place(dialog);
  EXPECT_TRUE(ovtest::MatchesGolden(
      "update_dialog_long_texts",
      client_->Shot(whole.left, whole.top, whole.right - whole.left, whole.bottom - whole.top),
      ovtest::kExactGolden));
  Press(XK_Escape);
  EXPECT_EQ(Answer(), kUpdateDialogCancel);
}

TEST_F(UpdateDialogOnX11, ItIsAnsweredByTheOtherButtonsAndTheKeys) {
  struct Case {
    const char* what;
    int button;              // 0: a key
    unsigned long keysym;
    int answer;
  } cases[] = {
      {"Remind Me Later clicked", kRemindLaterId, 0, kRemindLaterId},
      {"Skip clicked", kSkipVersionId, 0, kSkipVersionId},
      {"Escape", 0, XK_Escape, kUpdateDialogCancel},
      {"Enter: the focused Update Now", 0, XK_Return, kUpdateNowId},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    answer_ = std::promise<int>();
    HWND dialog = Show();
    if (c.button) {
      const RECT place = Place(GetDlgItem(dialog, c.button));
      client_->Click((place.left + place.right) / 2, (place.top + place.bottom) / 2);
    } else {
      Press(c.keysym);
    }
    EXPECT_EQ(Answer(), c.answer);
    thread_.join();
  }
}

}  // namespace
}  // namespace lumetra
