// The panels drawn by the OpenGL back end (llvmpipe) against golden
// images: each panel shown at full opacity over a plain background, with
// the installed atlas, strings and the pinned UI font.

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "src/core/app/settings_override.h"
#include "src/core/app/utf.h"
#include "src/core/render/matrix4.h"
#include "src/core/toolkit/drag_pane.h"
#include "src/core/toolkit/uiparts/ui_parts.h"
#include "src/core/views/sidebar/fail_panel.h"
#include "src/core/views/sidebar/login_panel.h"
#include "src/core/views/sidebar/send_panel.h"
#include "src/core/views/sidebar/status_panel.h"
#include "src/win/window_win_gl.h"
#include "tests/support/gl_window_scene.h"
#include "tests/support/golden_image.h"
#include "tests/support/image_files.h"
#include "tests/support/installed_strings.h"
#include "tests/support/test_http_server.h"
#include "tests/support/test_resource_folder.h"
#include "tests/support/wait_deadline.h"

namespace lumetra {
namespace {

using ovtest::GlWindowScene;
using ovtest::RgbaImage;

// The heads-up layer's transform: window pixels from the top-left corner.
class PixelRoot : public Layer {
 public:
  void applyTransform(Matrix4& m) override { ApplyWindowPixelTransform(window, m); }
};

class PanelsGl : public ::testing::Test {
 protected:
  void SetUp() override {
    scene = std::make_unique<GlWindowScene>(720, 420);
    ASSERT_TRUE(scene->ok());
    scene->OnApp([] {
      UIParts::Instance().ResetPath();
      ASSERT_TRUE(UIParts::Instance().Load());
      ASSERT_TRUE(ovtest::UseInstalledStrings());
    });
  }
  void TearDown() override {
    scene->OnApp([this] {
      panel.reset();
      if (root)
        root->SetWindow(nullptr);
      root.reset();
    });
    scene.reset();
    RemoveSettingOverrides(u"Localization");
  }
  // The panel at (x, y) of the window, shown at full opacity, laid out.
  void Place(float x, float y) {
    scene->OnApp([&] {
      panel->position_x = x;
      panel->position_y = y;
      // In the window, as the heads-up layer's panels are: the scroll
      // layers clip to their place in it.
      if (!root)
        root = std::make_unique<PixelRoot>();
      root->SetWindow(scene->window());
      if (panel->parent != root.get())
        root->AddChild(panel.get());
      panel->hidden = false;
      panel->fade.SetTarget(1, false, 0);
      panel->setOpacity(1);
      panel->LayoutIfNeeded();
      panel->layout();
    });
  }
  RgbaImage Draw() {
    return scene->Frame([&](WindowWinGL& w) {
      w.Clear(0.16f, 0.2f, 0.28f, 1);
      w.DrawLayer(root.get());
    });
  }

  ovtest::TestResourceFolder resources{Utf8ToWideString(OV_SOURCE_DIR "/data/")};
  std::unique_ptr<GlWindowScene> scene;
  // Made and deleted on the application thread, like every layer.
  std::unique_ptr<PixelRoot> root;
  std::unique_ptr<PanelLayer> panel;
};

TEST_F(PanelsGl, TheStatusPanelShowsItsSearchAndBar) {
  StatusPanel* status = nullptr;
  scene->OnApp([&] {
    auto made = std::make_unique<StatusPanel>();
    status = made.get();
    panel = std::move(made);
    status->ShowSearching(u"red cats", u"Loop");
  });
  Place(360, 40);
  EXPECT_TRUE(ovtest::MatchesGolden("gl_status_panel", Draw()));
}

// The login form as it opens: logo, teaser, the two empty fields with
// their hints, the buttons and the link on the popup background.
TEST_F(PanelsGl, TheLoginPanelShowsItsForm) {
  scene->OnApp([&] { panel = std::make_unique<LoginPanel>(nullptr); });
  Place(40, 60);
  EXPECT_TRUE(ovtest::MatchesGolden("gl_login_panel", Draw()));
}

TEST_F(PanelsGl, TheFailurePanelShowsItsTextAndButtons) {
  scene->OnApp([&] {
    auto made = std::make_unique<FailPanel>(nullptr);
    made->SetText(u"The pictures of this page could not be loaded.");
    panel = std::move(made);
  });
  Place(120, 140);
  EXPECT_TRUE(ovtest::MatchesGolden("gl_fail_panel", Draw()));
}

// A message being written: one recipient, the typed text and two attached
// pictures, a warm one and a cool one, in their frames.
TEST_F(PanelsGl, TheSendPanelShowsItsRecipientTextAndAttachments) {
  ovtest::TestHttpServer server;
  server.Route("/warm.png", ovtest::TestHttpServer::Response::Text(
                                ovtest::EncodeJpeg(1280, 960,
                                                  [](int x, int y) {
                                                    return ovtest::Rgba{
                                                        static_cast<uint8_t>(200 + x / 40),
                                                        static_cast<uint8_t>(90 + y / 10), 40, 255};
                                                  }),
                                "image/jpeg"));
  server.Route("/cool.png", ovtest::TestHttpServer::Response::Text(
                                ovtest::SolidPng(48, 64, {40, 130, 210, 255}), "image/png"));
  SendPanel* send = nullptr;
  scene->OnApp([&] {
    auto made = std::make_unique<SendPanel>(nullptr);
    send = made.get();
    panel = std::move(made);
    ASSERT_TRUE(send->recipients.AddAddress(u"ann@example.com"));
    send->message.text_layer.SetText(u"Two from the harbour.");
    for (const char* path : {"/warm.png", "/cool.png"}) {
      auto item = std::make_shared<ContentItem>();
      item->guid = Utf8ToWideString(path);
      item->sendable = true;
      item->thumbnails.push_back(
          MediaContent{Utf8ToWideString(server.Url(path)), {}, {}, -1, -1});
      send->AddItem(item);
    }
  });
  Place(150, 60);
  // The thumbnails arrive from the loopback server.
  const auto until = std::chrono::steady_clock::now() + ovtest::kWaitDeadline;
  bool loaded = false;
  while (!loaded && std::chrono::steady_clock::now() < until) {
    Draw();
    scene->OnApp([&] {
      ContentGridView& grid = send->message.grid;
      loaded = grid.cell_count() == 2;
      for (size_t i = 0; loaded && i < grid.cell_count(); ++i)
        loaded = grid.cell(i)->loader.state() == ImageLoaderBase::kLoaded &&
                 !grid.cell(i)->fade.IsRunning();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(loaded) << "the thumbnails never arrived";
  Place(150, 60);
  EXPECT_TRUE(ovtest::MatchesGolden("gl_send_panel", Draw()));
}

}  // namespace
}  // namespace lumetra
