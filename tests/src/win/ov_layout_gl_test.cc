// An item's layout, from its style sheet to the screen: the sheet comes
// over HTTP, is transformed over the item, measured off the application
// thread, rendered into element layers (a page with a gradient and an
// outline, the item's picture, its title with a link, a button) and drawn
// by the OpenGL back end (llvmpipe) against a golden image. Then a page
// with a search field that was clicked and typed into: its focus border,
// its caret after the typed text.

#include <chrono>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "platform/win32/monitor.h"
#include "src/core/app/settings_override.h"
#include "src/core/app/trust.h"
#include "src/core/app/utf.h"
#include "src/core/feeds/content_feed.h"
#include "src/core/feeds/content_item.h"
#include "src/core/layout/ov_layout_layer.h"
#include "src/core/layout/ov_layout_text_field.h"
#include "src/core/render/frame_clock.h"
#include "src/core/render/window_controller.h"
#include "src/core/toolkit/focus_chain.h"
#include "src/core/toolkit/uiparts/ui_parts.h"
#include "src/win/window_win_gl.h"
#include "tests/support/gl_window_scene.h"
#include "tests/support/golden_image.h"
#include "tests/support/image_files.h"
#include "tests/support/layout_settle.h"
#include "tests/support/pixel_root.h"
#include "tests/support/test_http_server.h"
#include "tests/support/test_resource_folder.h"
#include "tests/support/typed_text.h"
#include "tests/support/wait_deadline.h"

namespace lumetra {
namespace {

using ovtest::GlWindowScene;
using ovtest::TestHttpServer;
using Response = TestHttpServer::Response;

constexpr int kWidth = 360;
constexpr int kHeight = 240;

// The sheet matches an item and takes its changing parts from it: the picture's address from
// media:content and the text from the title. With the item of the first test the caption reads
// "Harbour at dawn - more", where "more" is the link. The photo has the flex, so it takes the
// height that the caption's fixed 40 leaves.
constexpr char kSheet[] = R"XSL(<?xml version="1.0"?>
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform"
    xmlns:xul="http://www.mozilla.org/keymaster/gatekeeper/there.is.only.xul"
    xmlns:html="http://www.w3.org/1999/xhtml"
    xmlns:media="http://search.yahoo.com/mrss/"
    xmlns:ov="http://schemas.orvella.net/layout/2008"
    exclude-result-prefixes="media">
  <xsl:template match="/item">
    <xul:window>
      <xul:vbox id="page" flex="1"
                style="padding: 12px; border: 3px solid #e0c040; background-color: #1c2430;
                       -ov-background-gradient-angle: 0">
        <xul:image id="photo" flex="1" src="{media:group/media:content/@url}"
                   style="-ov-image-resize: scale-both"/>
        <xul:hbox id="caption" height="40" align="center">
          <xul:description id="title" flex="1"
                           style="font-family: DejaVu Sans; font-size: 16px; color: #ffffff">
            <xsl:value-of select="concat(title, ' - ')"/>
            <html:a href="http://pages.example/more"
                    style="color: #80c0ff; text-decoration: underline">more</html:a>
          </xul:description>
          <ov:button id="open" width="32" height="32" src="resource:/launch.png">
            <ov:goto-url href="http://pages.example/item"/>
          </ov:button>
        </xul:hbox>
      </xul:vbox>
    </xul:window>
  </xsl:template>
</xsl:stylesheet>
)XSL";

// A dark page with a caption and a search field under it.
constexpr char kFieldSheet[] = R"XSL(<?xml version="1.0"?>
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform"
    xmlns:xul="http://www.mozilla.org/keymaster/gatekeeper/there.is.only.xul"
    xmlns:ov="http://schemas.orvella.net/layout/2008">
  <xsl:template match="/item">
    <xul:window>
      <xul:vbox id="page" flex="1" style="padding: 20px; background-color: #1c2430">
        <xul:description id="caption" height="30"
                         style="font-family: DejaVu Sans; font-size: 16px; color: #e0c040">
          Search the harbour pictures
        </xul:description>
        <ov:textField id="query" height="36" action-on-enter="true"
                      style="font-family: DejaVu Sans; font-size: 16px; color: #ffffff">
          <xsl:value-of select="title"/>
          <ov:goto-url href="feed:http://search.example/find?q={{searchTerms}}"/>
        </ov:textField>
      </xul:vbox>
    </xul:window>
  </xsl:template>
</xsl:stylesheet>
)XSL";

// A picture that reads as one: a warm-to-cool diagonal ramp with a dark
// band across its middle.
std::string Photo() {
  return ovtest::EncodePng(160, 100, [](int x, int y) {
    // Rows 45 to 54, ten in all, in the middle of the 100.
    if (y >= 45 && y < 55)
      return ovtest::Rgba{30, 30, 40, 255};
    // No channel leaves the range of a byte, so the casts do not wrap: with x up to 159 and y up
    // to 99, red runs from 230 down to 71, green from 90 to 189 and blue from 60 to 238.
    return ovtest::Rgba{static_cast<uint8_t>(230 - x), static_cast<uint8_t>(90 + y),
                        static_cast<uint8_t>(60 + x / 2 + y), 255};
  });
}

// Runs the layout workers and the application thread until |layer| has
// applied its pass, within the deadline.
bool WaitForLayout(GlWindowScene& scene, OvLayoutLayer& layer) {
  // A steady clock keeps the deadline right even if the system time is changed.
  const auto until = std::chrono::steady_clock::now() + ovtest::kWaitDeadline;
  bool done = false;
  // One round may not be enough, because the sheet has to arrive before it can be measured, so the
  // loop repeats both steps. At the deadline it returns false and leaves the report to the caller.
  while (!done && std::chrono::steady_clock::now() < until) {
    ovtest::SettleLayouts();
    // The state is read on the application thread, where the layer lives, and not from the thread
    // of the test.
    scene.OnApp([&] { done = layer.layout_state == OvLayoutLayer::kLayoutDone; });
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return done;
}

TEST(GlOvLayout, AnItemsLayoutMatchesItsGolden) {
  ovtest::TestResourceFolder resources{Utf8ToWideString(OV_SOURCE_DIR "/data/")};
  ovp::SetScreens({ovp::ScreenConfig{RECT{0, 0, 1920, 1080}, 32}});
  // The sheet and the photo come from a local server over plain HTTP, so its host and the scheme
  // are both allowed first. The overrides are global and stay until they are cleared at the end.
  SetSettingOverride(kSiteHostsSettingsGroup, kTrustedHostsKey, u"127.0.0.1");
  SetSettingOverride(kSiteHostsSettingsGroup, kTrustHttpKey, u"true");
  TestHttpServer server;
  // The routes are in place before the item gets its addresses, so that the first request already
  // finds an answer.
  server.Route("/gl-item.xsl", Response::Text(kSheet, "text/xml"));
  server.Route("/photo.png", Response::Text(Photo(), "image/png"));
  // Held by pointer so that the test can destroy the window at a chosen point, before the settings
  // and screens are put back.
  auto scene = std::make_unique<GlWindowScene>(kWidth, kHeight);
  ASSERT_TRUE(scene->ok());

  std::shared_ptr<ContentFeed> feed;
  std::shared_ptr<ContentItem> item;
  std::unique_ptr<OvLayoutLayer> layer;
  scene->OnApp([&] {
    UIParts::Instance().ResetPath();
    ASSERT_TRUE(UIParts::Instance().Load());
    feed = std::make_shared<ContentFeed>(0, u"http://photos.example/feed.xml");
    item = std::make_shared<ContentItem>(feed);
    item->title = u"Harbour at dawn";
    item->stylesheetUrl = Utf8ToWideString(server.Url("/gl-item.xsl"));
    MediaContent photo;
    photo.url = Utf8ToWideString(server.Url("/photo.png"));
    item->contents.push_back(photo);
    // The layer has no parent and is not in the window's tree. That is why the test updates and
    // draws it by hand further down.
    layer = std::make_unique<OvLayoutLayer>(nullptr);
    // The size is given before the item and the display state, so it is known when the layout pass
    // begins.
    layer->requested_width = kWidth;
    layer->requested_height = kHeight;
    layer->SetPropertyGroup(item);
    layer->SetDisplayState(OvLayoutLayer::kDisplaySelected);
  });
  ASSERT_TRUE(WaitForLayout(*scene, *layer)) << "layout state " << layer->layout_state;
  scene->OnApp([&] {
    // Animations jump to their end, so the picture does not depend on how long the layout took.
    layer->FinishAnimations();
    // The frame loop's update and layout pass places the media cells.
    scene->window()->UpdateLayer(layer.get());
  });

  const ovtest::RgbaImage frame = scene->Frame([&](WindowWinGL& w) {
    w.Clear(0, 0, 0, 1);
    // The pixel matrix makes one unit of the layer one pixel of the frame. The push is paired with
    // the pop after the drawing.
    w.PushMatrix(GlWindowScene::PixelMatrix(w));
    w.DrawLayer(layer.get());
    w.PopMatrix();
  });
  EXPECT_TRUE(ovtest::MatchesGolden("gl_item_layout", frame));

  // Released on the application thread where they were made, from the user to the used: the layer
  // shows the item, and the item was made from the feed.
  scene->OnApp([&] {
    layer.reset();
    item.reset();
    feed.reset();
  });
  // The window goes first, while the overrides and the screen it was made under still hold.
  scene.reset();
  ClearSettingOverrides();
  ovp::SetScreens({});
}

TEST(GlOvLayout, AFocusedTextFieldWithTypedTextMatchesItsGolden) {
  ovtest::TestResourceFolder resources{Utf8ToWideString(OV_SOURCE_DIR "/data/")};
  ovp::SetScreens({ovp::ScreenConfig{RECT{0, 0, 1920, 1080}, 32}});
  SetSettingOverride(kSiteHostsSettingsGroup, kTrustedHostsKey, u"127.0.0.1");
  SetSettingOverride(kSiteHostsSettingsGroup, kTrustHttpKey, u"true");
  TestHttpServer server;
  server.Route("/gl-field.xsl", Response::Text(kFieldSheet, "text/xml"));
  constexpr int kFieldWidth = 320;
  constexpr int kFieldHeight = 120;
  auto scene = std::make_unique<GlWindowScene>(kFieldWidth, kFieldHeight);
  ASSERT_TRUE(scene->ok());

  std::shared_ptr<ContentItem> item;
  std::unique_ptr<ovtest::PixelRoot> root;
  std::unique_ptr<OvLayoutLayer> layer;
  scene->OnApp([&] {
    UIParts::Instance().ResetPath();
    ASSERT_TRUE(UIParts::Instance().Load());
    // This item has no feed. The sheet reads just its title.
    item = std::make_shared<ContentItem>();
    // The sheet puts the title into the field as its first text, so the typing below continues
    // from "Harbour".
    item->title = u"Harbour";
    item->stylesheetUrl = Utf8ToWideString(server.Url("/gl-field.xsl"));
    root = std::make_unique<ovtest::PixelRoot>(scene->window()->controller);
    root->SetBounds(LmRect{0, 0, kFieldWidth, kFieldHeight});
    // Unlike in the first test, the layer hangs in the window's tree, under a root as large as the
    // window. Focus and the window's own tick reach it there.
    scene->window()->root_layer->AddChild(root.get());
    layer = std::make_unique<OvLayoutLayer>(nullptr);
    root->AddChild(layer.get());
    layer->requested_width = kFieldWidth;
    layer->requested_height = kFieldHeight;
    layer->SetPropertyGroup(item);
    layer->SetDisplayState(OvLayoutLayer::kDisplaySelected);
  });
  ASSERT_TRUE(WaitForLayout(*scene, *layer)) << "layout state " << layer->layout_state;
  scene->OnApp([&] {
    // A still clock: the caret shows at the start of its blink.
    SetSteppedTickTime(100);
    layer->FinishAnimations();
    Window* w = scene->window();
    // The tick does here what the explicit UpdateLayer does in the first test, since the layer is
    // part of the window's tree.
    w->Tick();
    // The cast gives null for an element that is not a text field, and the next check stops on
    // that.
    auto* field = dynamic_cast<OvLayoutTextField*>(layer->elements_by_id["query"]);
    ASSERT_TRUE(field);
    ASSERT_TRUE(w->controller->GetFocusChain()->SetFocus(&field->control));
    // The caret goes behind the seven characters of "Harbour", so that the typed text is appended.
    // At position 0 the result would be " at duskHarbour".
    field->control.SetCaret(static_cast<unsigned>(field->GetText().size()), false);
    ovtest::TypeInto(field->control, u" at dusk");
    EXPECT_EQ(field->GetText(), u"Harbour at dusk");
    // Another tick after the typing lets the window take in the new text, the focus and the caret
    // before the frame is captured.
    w->Tick();
  });
  const ovtest::RgbaImage frame =
      scene->Frame([&](WindowWinGL& w) { w.Clear(0, 0, 0, 1); });
  EXPECT_TRUE(ovtest::MatchesGolden("gl_layout_text_field", frame));

  scene->OnApp([&] {
    // The focus chain was given a pointer to the field's control, so the focus is taken away
    // before the layer destroys that control.
    scene->window()->controller->GetFocusChain()->SetFocus(nullptr);
    // The layer goes before the root that is its parent, and both go before the item.
    layer.reset();
    root.reset();
    item.reset();
    // Withdraws the fixed time, which would otherwise hold for later tests in the same process.
    SetSteppedTickTime(-1);
  });
  scene.reset();
  ClearSettingOverrides();
  ovp::SetScreens({});
}

}  // namespace
}  // namespace lumetra
