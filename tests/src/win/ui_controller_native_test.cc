// A wall view through the real window factory on a real X server: its
// native window maps when the wall opens and is gone, with everything the
// server held for it, once the wall closes; opening again makes a new
// window around the same main layer.

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/win32/x11_backend.h"
#include "src/core/app/preference_keys.h"
#include "src/core/app/shared_service_mgr.h"
#include "src/core/app/stored_property_group.h"
#include "src/core/render/render_startup.h"
#include "src/core/render/render_types.h"
#include "src/core/views/main_layer.h"
#include "src/core/views/ui_controller.h"
#include "src/ie/thread_queue_ie.h"
#include "src/win/renderer_choice.h"
#include "src/win/window_factory.h"
#include "src/win/window_win.h"
#include "tests/support/app_thread.h"
#include "tests/support/fresh_profile.h"
#include "tests/support/native_test_window.h"
#include "tests/support/run_until_idle.h"
#include "tests/support/x_server.h"

namespace lumetra {
namespace {

constexpr int kAllKinds[] = {kRendererOpenGl, kRendererDirect3d, kRendererPixoDx, kRendererPixomatic};

// Runs a UIController against a real X server while counting the windows built and deleted for it.
// The controller is created last, once the settings, scene and window makers it may draw on are in
// place.
class WallOnX11 : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.ok());
    ASSERT_TRUE(ovp::InstallX11Backend(server.display()));
    client = std::make_unique<ovtest::XClient>(server.display());
    OnApp([&] {
      profile.OpenSettings();
      // A named renderer: no probe of the machine's drivers.
      SharedServiceMgr::Instance().localConfig->Set(kPrefGfxEffects, u"Pixomatic",
                                                    PropertyGroup::kChangeUser);
      scene = std::make_unique<ovtest::NativeScene>(&trace);
      for (int kind : kAllKinds) {
        // Each kind gets a maker that counts, so the totals hold whichever kind the selection ends
        // on.
        SetBackEndMakerForTesting(kind, [this, kind](WindowController* controller) {
          ++made;
          return new ovtest::NativeTestWindow(controller, static_cast<RendererKind>(kind),
                                              &deletions);
        });
      }
      ui.reset(UIController::Create());
    });
  }
  // The makers capture the fixture and the windows hold a pointer to its counter, so both must be
  // finished with before the fixture goes.
  void TearDown() override {
    OnApp([&] {
      ui.reset();
      for (int kind : kAllKinds)
        SetBackEndMakerForTesting(kind, nullptr);
      GetRendererSelection() = RendererSelection();
      scene.reset();
    });
    // Window deletion is queued on the application thread; flushing runs it while the X back end
    // is still installed.
    ovtest::FlushQueue(ThreadQueueIE::Instance());
    ovp::UninstallX11Backend();
    client.reset();
  }
  static void OnApp(const std::function<void()>& work) { ovtest::RunOnAppThread(work); }
  // Needs an open wall, since it asks the controller's current window. The id is read on the
  // application thread and is 0 if nothing was stored.
  unsigned long XWindow() {
    unsigned long xwin = 0;
    OnApp([&] { xwin = ovp::X11WindowOf(static_cast<WindowWin*>(ui->GetWindow())->native_window); });
    return xwin;
  }

  ovtest::XServer server;
  std::unique_ptr<ovtest::XClient> client;
  ovtest::FreshProfile profile;
  std::vector<std::string> trace;
  std::unique_ptr<ovtest::NativeScene> scene;
  std::unique_ptr<UIController> ui;
  // Atomic because the application thread counts and the test thread reads.
  std::atomic<int> made{0};
  std::atomic<int> deletions{0};
};

TEST_F(WallOnX11, ClosingTheWallLeavesNoWindowAndOpeningAgainReusesTheTree) {
  MainLayer* main = nullptr;
  OnApp([&] {
    main = ui->GetMainLayer();
    ASSERT_TRUE(ui->SetupUI(nullptr, LmRect()));
    EXPECT_EQ(ui->GetWindow()->root_layer, main);
  });
  // Taken while the wall is open: the id is still needed after closing, to ask the server whether
  // that window exists.
  const unsigned long first = XWindow();
  EXPECT_TRUE(client->Where(first).viewable);
  OnApp([&] { ui->close(); });
  // Without the flush the count below could still be 0, as close() only queues the deletion.
  ovtest::FlushQueue(ThreadQueueIE::Instance());
  EXPECT_EQ(deletions.load(), 1) << "the closed window is deleted later on the application thread";
  EXPECT_FALSE(client->Where(first).exists);
  EXPECT_EQ(ovp::X11LiveResources().windows, 0);

  OnApp([&] {
    ASSERT_TRUE(ui->SetupUI(nullptr, LmRect()));
    EXPECT_EQ(ui->GetWindow()->root_layer, main);
  });
  // One window for each SetupUI call, 1 + 1 = 2, while the main layer stays the same pointer.
  EXPECT_EQ(made.load(), 2);
  EXPECT_TRUE(client->Where(XWindow()).viewable);
  OnApp([&] { ui->close(); });
  ovtest::FlushQueue(ThreadQueueIE::Instance());
  EXPECT_EQ(deletions.load(), 2);
  EXPECT_EQ(ovp::X11LiveResources().windows, 0);
  EXPECT_EQ(ovp::X11ErrorCount(), 0);
}

}  // namespace
}  // namespace lumetra
