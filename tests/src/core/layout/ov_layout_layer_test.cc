/*
 * Drives a layout layer from a content item to finished element layers, with a local HTTP server
 * answering for style sheets and pictures. The fixture builds an item whose sheet turns its data
 * into page elements; Show() hands item and display state to the layer and waits until the pass is
 * done. The tests then look up elements by id and check reuse, fading, media fallback, click and
 * key actions, and cancelling. Window, item and layer are created and destroyed on the application
 * thread, so the tests touch them through OnApp(). Actions of buttons and fields run after the
 * input call returns, which is why their results are read in a later OnApp().
 */
#include "src/core/layout/ov_layout_layer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/monitor.h"
#include "src/core/app/settings_override.h"
#include "src/core/app/shared_service_mgr.h"
#include "src/core/app/stored_property_group.h"
#include "src/core/app/trust.h"
#include "src/core/app/utf.h"
#include "src/core/feeds/content_feed.h"
#include "src/core/feeds/content_item.h"
#include "src/core/layout/ov_layout_button.h"
#include "src/core/layout/ov_layout_media_cell.h"
#include "src/core/layout/ov_layout_text.h"
#include "src/core/layout/ov_layout_text_field.h"
#include "src/core/render/bitmap.h"
#include "src/core/render/input_event.h"
#include "src/core/toolkit/uiparts/ui_parts.h"
#include "tests/support/app_thread.h"
#include "tests/support/fresh_profile.h"
#include "tests/support/image_files.h"
#include "tests/support/layout_settle.h"
#include "tests/support/recording_window.h"
#include "tests/support/test_http_server.h"
#include "tests/support/test_resource_folder.h"
#include "tests/support/test_window_controller.h"
#include "tests/support/typed_text.h"
#include "tests/support/wait_deadline.h"

namespace lumetra {
namespace {

using ovtest::RecordingWindow;
using ovtest::TestHttpServer;
using Response = TestHttpServer::Response;

// The item's style sheet: for "selected" a page with a background, the
// item's picture (every content of the group a source), its title with a
// link and a button; for "thumbnail" only the background.
constexpr char kItemSheet[] = R"(<?xml version="1.0"?>
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform"
    xmlns:xul="http://www.mozilla.org/keymaster/gatekeeper/there.is.only.xul"
    xmlns:html="http://www.w3.org/1999/xhtml"
    xmlns:media="http://search.yahoo.com/mrss/"
    xmlns:ov="http://schemas.orvella.net/layout/2008"
    exclude-result-prefixes="media">
  <xsl:param name="ov:com.orvella.test.shade" select="'#203040'"/>
  <xsl:template match="/item">
    <xul:window>
      <xul:vbox id="page" flex="1" style="background-color: {$ov:com.orvella.test.shade}">
        <xsl:if test="@ov:state = 'selected'">
          <ov:embedGroup id="photo" flex="1">
            <xsl:for-each select="media:group/media:content">
              <xul:image src="{@url}"/>
            </xsl:for-each>
          </ov:embedGroup>
          <xul:hbox id="caption" height="30">
            <xul:description id="title" flex="1" style="font-size: 14px; color: #ffffff">
              <xsl:value-of select="title"/>
              <xsl:text> </xsl:text>
              <html:a href="http://pages.example/more">more</html:a>
            </xul:description>
            <ov:button id="fav" width="24" height="24" src="{media:thumbnail/@url}">
              <ov:set-property name="com.orvella.test.favourite" value="yes"/>
              <ov:set-property name="sys.locale" value="xx"/>
              <ov:set-property name="com.orvella.test.never" value="set"/>
            </ov:button>
          </xul:hbox>
        </xsl:if>
      </xul:vbox>
    </xul:window>
  </xsl:template>
</xsl:stylesheet>
)";

// A page with one search field over the item's title: Enter stores the
// typed text on the item and would open a search for it.
constexpr char kFieldSheet[] = R"(<?xml version="1.0"?>
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform"
    xmlns:xul="http://www.mozilla.org/keymaster/gatekeeper/there.is.only.xul"
    xmlns:ov="http://schemas.orvella.net/layout/2008">
  <xsl:param name="ov:com.orvella.test.size" select="'14'"/>
  <xsl:template match="/item">
    <xul:window>
      <xul:vbox id="page" flex="1">
        <ov:textField id="query" height="40" action-on-enter="true"
                      style="font-size: {$ov:com.orvella.test.size}px; color: #ffffff">
          <xsl:value-of select="title"/>
          <ov:set-property name="com.orvella.test.query" value="[{{searchTerms}}]"/>
          <ov:goto-url href="feed:http://search.example/find?q={{searchTerms}}"/>
        </ov:textField>
      </xul:vbox>
    </xul:window>
  </xsl:template>
</xsl:stylesheet>
)";

// Builds the press half of an Enter key stroke, since down is true. The tests pass it straight to
// the control's keyDown, so neither window nor focus chain takes part in delivering it.
InputEvent EnterKey() {
  InputEvent event;
  event.type = kEventKey;
  event.down = true;
  event.key = kKeyEnter;
  return event;
}

// Sets the address and leaves the remaining fields at their defaults, so the address is what tells
// one source from another in these tests.
MediaContent Media(const std::u16string& url) {
  MediaContent media;
  media.url = url;
  return media;
}

// Records what the layer reports, for the tests to compare after a pass. The layer gets a plain
// pointer to it in SetUp, so it must outlive the layer.
class Listener : public OvLayoutLayer::LayoutListener {
 public:
  // Copies the state at the moment of the call. The layer moves on through several states in one
  // pass, so reading layout_state afterwards would show just the last one.
  void layoutStateChanged(OvLayoutLayer* layer) override { states.push_back(layer->layout_state); }
  void mediaProgressChanged(OvLayoutLayer* layer) override {
    progress.push_back(layer->media_progress);
  }
  // Counts passes whose media came to an end, whether they loaded or failed; the test with a
  // failing picture relies on the count going up there too.
  void mediaSettled(OvLayoutLayer*) override { ++settled; }
  void transitionFinished(OvLayoutLayer*) override { ++transitions; }

  std::vector<int32_t> states;
  std::vector<float> progress;
  int settled = 0;
  int transitions = 0;
};

// Holds one window, one item in a feed and one layer, connected as the tests need them. A test may
// still add routes, contents or another style sheet before its first Show(), because SetUp gives
// the layer no item and so starts no layout of it.
class OvLayoutLayerTest : public testing::Test {
 protected:
  void SetUp() override {
    ovp::SetScreens({ovp::ScreenConfig{RECT{0, 0, 1920, 1080}, 32}});
    // The layer loads its sheet and pictures over plain http from this machine, so the host and
    // http settings are overridden before anything is requested. Both overrides stay until
    // TearDown clears them.
    SetSettingOverride(kSiteHostsSettingsGroup, kTrustedHostsKey, u"127.0.0.1");
    SetSettingOverride(kSiteHostsSettingsGroup, kTrustHttpKey, u"true");
    // Routes are registered by bare path, while Url() adds the test's name as a query to the
    // address that is requested.
    server.Route("/item.xsl", Response::Text(kItemSheet, "text/xml"));
    server.Route("/photo.png",
                 Response::Text(ovtest::SolidPng(40, 30, {20, 160, 60, 255}), "image/png"));
    server.Route("/thumb.png",
                 Response::Text(ovtest::SolidPng(24, 24, {200, 200, 40, 255}), "image/png"));
    // The source that fails: tests put it ahead of a good picture, or alone, to reach the fallback
    // and the icon.
    server.Route("/gone.png", Response::Status(404));
    OnApp([this] {
      profile.OpenSettings();
      window = std::make_unique<RecordingWindow>(&window_controller);
      // The controller and its focus chain hold plain pointers to the window, so they are set as
      // soon as it exists and before a layer can ask for focus.
      window_controller.window = window.get();
      window_controller.focus_chain.window = window.get();
      window->Resize(800, 600);
      feed = std::make_shared<ContentFeed>(0, u"http://photos.example/feed.xml");
      item = std::make_shared<ContentItem>(feed);
      item->title = u"Harbour at dawn";
      item->stylesheetUrl = Url("/item.xsl");
      item->thumbnails.push_back(Media(Url("/thumb.png")));
      layer = std::make_unique<OvLayoutLayer>(nullptr);
      // The listener is attached before the layer becomes the root and before it has an item, so
      // the first pass is recorded from its start.
      layer->listener = &listener;
      window->SetRootLayer(layer.get());
    });
  }
  void TearDown() override {
    // Takes things apart in the reverse order: the window lets go of the layer before the layer is
    // destroyed, and the window itself goes last. This too happens on the application thread.
    OnApp([this] {
      window->SetRootLayer(nullptr);
      layer.reset();
      item.reset();
      feed.reset();
      window.reset();
    });
    ClearSettingOverrides();
    ovp::SetScreens({});
  }

  // Addresses unique to the test: style sheets stay loaded for the process.
  std::u16string Url(const std::string& path) {
    // Appends the running test's name, so /item.xsl becomes
    // /item.xsl?AWatchedPropertyLaysTheItemOutAgain in that test. A sheet or picture loaded by one
    // test is therefore not found under the same address by the next.
    const std::string test = testing::UnitTest::GetInstance()->current_test_info()->name();
    return Utf8ToWideString(server.Url(path + "?" + test));
  }
  // Runs the function on the application thread, flushes, and then lets layouts settle, so work
  // posted by the function has had its turn on return. Because the call waits, lambdas may capture
  // locals by reference. An ASSERT inside such a lambda leaves the lambda alone; the test goes on
  // with the next statement.
  void OnApp(const std::function<void()>& fn) {
    ovtest::RunOnAppThreadAndFlush(fn);
    ovtest::SettleLayouts();
  }
  // Runs frames until |done| holds on the application thread.
  bool WaitUntil(const std::function<bool()>& done) {
    // The condition is tried before the clock is looked at, so it is checked at least once, and
    // once more after the last sleep. Each try goes through OnApp(), which is what moves loading
    // and layout forward; sleeping alone would not.
    const auto until = std::chrono::steady_clock::now() + ovtest::kWaitDeadline;
    for (;;) {
      bool ok = false;
      OnApp([&] { ok = done(); });
      if (ok)
        return true;
      if (std::chrono::steady_clock::now() > until)
        return false;
      // Gives the server and loader threads time to work between tries without spinning.
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  // Shows the item in |state| at 400 x 300 and waits for the pass.
  void Show(int state) {
    // Size and item are set before the display state, so the pass for that state finds both in
    // place. Calling Show() again with another state keeps the same item and layer, which is how
    // the reuse tests get a second pass.
    OnApp([&] {
      layer->requested_width = 400;
      layer->requested_height = 300;
      layer->SetPropertyGroup(item);
      layer->SetDisplayState(state);
    });
    // On a timeout the message tells in which state the layer got stuck. The ASSERT ends Show(),
    // not the calling test.
    ASSERT_TRUE(WaitUntil([&] { return layer->layout_state == OvLayoutLayer::kLayoutDone; }))
        << "state " << layer->layout_state;
  }
  // Gives null both for an unknown id and for an element of another type, so one ASSERT_TRUE
  // covers the two. The layer owns the element; the pointer is good for as long as the layer keeps
  // it.
  template <typename T>
  T* Element(const std::string& id) {
    auto found = layer->elements_by_id.find(id);
    return found == layer->elements_by_id.end() ? nullptr : dynamic_cast<T*>(found->second);
  }

  // Members are destroyed from the bottom up, so the listener, controller and server outlive the
  // window and the layer even if TearDown is not reached.
  ovtest::FreshProfile profile;
  TestHttpServer server;
  ovtest::TestWindowController window_controller;
  Listener listener;
  std::unique_ptr<RecordingWindow> window;
  std::shared_ptr<ContentFeed> feed;
  std::shared_ptr<ContentItem> item;
  std::unique_ptr<OvLayoutLayer> layer;
};

// Follows one complete pass: sheet parameters, the elements made from the page, the loaded
// picture, the state written to the item, and the order of layout states.
TEST_F(OvLayoutLayerTest, TheItemsSheetBecomesMeasuredElementLayers) {
  OnApp([&] {
    // Added before Show() because the sheet writes one image into the photo group for each media
    // content; without it the group would have no source.
    item->contents.push_back(Media(Url("/photo.png")));
  });
  Show(OvLayoutLayer::kDisplaySelected);
  OnApp([&] {
    float w = 0, h = 0;
    layer->getSize(&w, &h);
    EXPECT_EQ(w, 400);
    EXPECT_EQ(h, 300);
    ASSERT_TRUE(layer->document);
    // The sheet declares the parameter as ov:com.orvella.test.shade; the layer keeps it without
    // the prefix, under the property name that an item would set. The later test of a watched
    // property depends on this entry.
    EXPECT_NE(std::find(layer->dependencies.begin(), layer->dependencies.end(),
                        u"com.orvella.test.shade"),
              layer->dependencies.end());
    // The box with the id "page" has a background colour, which becomes an element of its own
    // under the id with -BACKGROUND added.
    OvLayoutFillRect* page = Element<OvLayoutFillRect>("page-BACKGROUND");
    ASSERT_TRUE(page);
    // The item sets no shade, so the sheet's default #203040 applies: each pair of hex digits
    // divided by 255, with full alpha.
    EXPECT_EQ(page->color.to, (Color{0x20 / 255.0f, 0x30 / 255.0f, 0x40 / 255.0f, 1}));
    OvLayoutMediaCell* photo = Element<OvLayoutMediaCell>("photo");
    ASSERT_TRUE(photo && photo->cell);
    EXPECT_EQ(photo->cell->GetLoadState(), MediaCell::kLoaded);
    EXPECT_EQ(photo->GetDebugName(), "OvLayoutMediaCell: " + WideToUtf8String(Url("/photo.png")));
    float nw = 0, nh = 0;
    // The native size is that of the PNG served by SetUp, 40 x 30, and not the space the layout
    // gave the cell.
    photo->cell->GetNativeSize(&nw, &nh);
    EXPECT_EQ(nw, 40);
    EXPECT_EQ(nh, 30);
    OvLayoutText* title = Element<OvLayoutText>("title");
    ASSERT_TRUE(title);
    ASSERT_EQ(title->groups.size(), 1u) << "one link";
    EXPECT_FALSE(title->batch->glyphs().empty()) << "the title's glyphs";
    EXPECT_TRUE(Element<OvLayoutButton>("fav"));
    EXPECT_EQ(layer->media_progress, 1);
    EXPECT_FALSE(layer->HasFailedMedia());
    // The layer writes its display state to the item as a property, and the sheet's test of
    // @ov:state decides on the same word.
    std::u16string state;
    EXPECT_TRUE(item->Get(OvLayoutLayer::kStateKey, state));
    EXPECT_EQ(state, u"selected");
  });
  EXPECT_GE(listener.settled, 1);
  // The states it went through, in order.
  const std::vector<int32_t> expected = {OvLayoutLayer::kLayoutStale,       OvLayoutLayer::kLayoutRequesting,
                                         OvLayoutLayer::kLayoutLoadingMedia, OvLayoutLayer::kLayoutMeasuring,
                                         OvLayoutLayer::kLayoutMeasured,     OvLayoutLayer::kLayoutApplying,
                                         OvLayoutLayer::kLayoutDone};
  // Setting up the layer may report states before the final pass, so just the tail is compared.
  // With nine recorded states and seven expected ones, the first two are skipped. The size check
  // comes first, as the iterator would otherwise start before the vector.
  ASSERT_GE(listener.states.size(), expected.size());
  EXPECT_EQ(std::vector<int32_t>(listener.states.end() - static_cast<long>(expected.size()),
                                 listener.states.end()),
            expected);
}

// Goes from thumbnail to selected and on to hover. The page background is in all three layouts and
// must stay one object, while the caption comes and goes.
TEST_F(OvLayoutLayerTest, ElementsAreReusedByIdAndTheRestFadeOut) {
  Show(OvLayoutLayer::kDisplayThumbnail);
  OvLayoutFillRect* before = nullptr;
  int transitions = 0;
  OnApp([&] {
    before = Element<OvLayoutFillRect>("page-BACKGROUND");
    ASSERT_TRUE(before);
    // For a thumbnail the sheet leaves out photo and caption, so the background is the single
    // element with an id.
    EXPECT_EQ(layer->elements_by_id.size(), 1u);
    // Ends the first pass's own transition before the count is taken; otherwise its finish could
    // be counted together with the next one.
    layer->FinishAnimations();
    transitions = listener.transitions;
  });
  Show(OvLayoutLayer::kDisplaySelected);
  OnApp([&] {
    // Compares addresses: a new element of equal looks would fail here.
    EXPECT_EQ(Element<OvLayoutFillRect>("page-BACKGROUND"), before) << "the same element, reused";
    EXPECT_TRUE(before->reused);
    EXPECT_TRUE(Element<OvLayoutText>("title"));
    EXPECT_DOUBLE_EQ(layer->transition_duration, 0.5) << "thumbnail to selected";
    std::u16string state;
    EXPECT_TRUE(item->Get(OvLayoutLayer::kStateKey, state));
    EXPECT_EQ(state, u"selected");
    EXPECT_TRUE(layer->IsAnimating()) << "the old pass fades out";
    // Jumps to the end of the fade. That reports one finished transition and empties the previous
    // set, whose elements are no longer needed on screen.
    layer->FinishAnimations();
    EXPECT_FALSE(layer->IsAnimating());
    EXPECT_EQ(listener.transitions, transitions + 1);
    EXPECT_TRUE(layer->previous_set->elements.empty());
  });
  // Hover is not "selected" for the sheet, so the new page has no title. The title element moves
  // to the previous set to fade, yet can still be found by id; the background is taken over into
  // the current set.
  Show(OvLayoutLayer::kDisplayThumbnailHover);
  OnApp([&] {
    std::u16string state;
    EXPECT_FALSE(item->Get(OvLayoutLayer::kStateKey, state)) << "hover removes the state value";
    OvLayoutText* title = Element<OvLayoutText>("title");
    ASSERT_TRUE(title) << "kept under its id while it fades";
    EXPECT_FALSE(title->reused);
    EXPECT_EQ(title->set, layer->previous_set) << "it fades out with its pass";
    EXPECT_EQ(Element<OvLayoutFillRect>("page-BACKGROUND")->set, layer->current_set);
  });
}

// Two passes: first a missing picture followed by a good one, then a missing picture with nothing
// to fall back on.
TEST_F(OvLayoutLayerTest, AFailedSourceFallsBackToTheNextAndAllFailedShowTheIcon) {
  // Lives to the end of the test, since the icon is drawn from the parts in this folder. It has to
  // be in place before the path is reset and the parts are loaded.
  ovtest::TestResourceFolder resources{Utf8ToWideString(OV_SOURCE_DIR "/data/")};
  OnApp([&] {
    UIParts::Instance().ResetPath();
    ASSERT_TRUE(UIParts::Instance().Load());
    // Sources are tried in the order of the contents, so the one that fails has to come first.
    item->contents.push_back(Media(Url("/gone.png")));
    item->contents.push_back(Media(Url("/photo.png")));
  });
  Show(OvLayoutLayer::kDisplaySelected);
  OnApp([&] {
    OvLayoutMediaCell* photo = Element<OvLayoutMediaCell>("photo");
    ASSERT_TRUE(photo && photo->cell);
    EXPECT_EQ(photo->cell->GetUrl(), Url("/photo.png")) << "the second source";
    EXPECT_FALSE(photo->failed);
    EXPECT_EQ(server.RequestsFor("/gone.png").size(), 1u) << "the layout waited for both in turn";
  });
  OnApp([&] {
    item->contents.clear();
    // The added text makes an address that has not been asked for yet, so this failure comes from
    // a new request and not from the answer to the first pass.
    item->contents.push_back(Media(Url("/gone.png") + u"&again"));
    item->mediaRss.clear();
    // The contents were changed directly in the vector, so the test asks for the new pass itself.
    layer->RequestLayout(true);
  });
  ASSERT_TRUE(WaitUntil([&] { return layer->layout_state == OvLayoutLayer::kLayoutDone; }));
  OnApp([&] {
    OvLayoutMediaCell* photo = Element<OvLayoutMediaCell>("photo");
    ASSERT_TRUE(photo);
    EXPECT_TRUE(photo->failed);
    EXPECT_TRUE(layer->HasFailedMedia());
    // Drops what was drawn earlier, so the first recorded call belongs to this postDraw.
    window->ClearCalls();
    photo->postDraw(window.get());
    ASSERT_FALSE(window->calls.empty()) << "the not-found icon";
    // The icon is drawn at half strength, and the alpha has to be set before the drawing it
    // applies to.
    EXPECT_EQ(window->calls.front().op, RecordingWindow::Op::kSetAlpha);
    EXPECT_EQ(window->calls.front().value, 0.5f);
  });
  // One for each of the two passes at least; a pass whose picture failed still counts as settled.
  EXPECT_GE(listener.settled, 2);
}

// The sheet gives the button three actions in order: favourite, sys.locale, never. The first takes
// effect, the second is refused because it names a system property, and that ends the run before
// the third.
TEST_F(OvLayoutLayerTest, ButtonsRunTheirActionsAfterTheClickAndStopAtSystemProperties) {
  OnApp([&] { item->contents.push_back(Media(Url("/photo.png"))); });
  Show(OvLayoutLayer::kDisplaySelected);
  OnApp([&] {
    OvLayoutButton* fav = Element<OvLayoutButton>("fav");
    ASSERT_TRUE(fav);
    // The button stays the hovered layer from press to release, so the release counts as a click
    // on it.
    window->hovered_layer = fav;
    InputEvent press;
    EXPECT_TRUE(fav->mouseDown(press));
    EXPECT_EQ(fav->state, OvLayoutButton::kStatePressed);
    fav->mouseUp(press);
    EXPECT_EQ(fav->state, OvLayoutButton::kStateNormal);
    std::u16string value;
    // The release has only queued the actions. They run when OnApp() flushes, so the next block
    // can see them.
    EXPECT_FALSE(item->Get(u"com.orvella.test.favourite", value)) << "not inside the click";
    window->hovered_layer = nullptr;
  });
  OnApp([&] {
    std::u16string value;
    EXPECT_TRUE(item->Get(u"com.orvella.test.favourite", value));
    EXPECT_EQ(value, u"yes");
    EXPECT_FALSE(item->Get(u"com.orvella.test.never", value)) << "the run ended at sys.locale";
    std::u16string locale;
    // The system may well have a locale of its own; the check fails just when the value is the
    // "xx" from the sheet.
    EXPECT_FALSE(SharedServiceMgr::Instance().systemProperties->Get(u"sys.locale", locale) &&
                 locale == u"xx");
  });
}

// Changing a property that the sheet takes as a parameter must start a new pass without a call to
// RequestLayout.
TEST_F(OvLayoutLayerTest, AWatchedPropertyLaysTheItemOutAgain) {
  Show(OvLayoutLayer::kDisplayThumbnail);
  const int32_t before = layer->layout_requests;
  // The item's own value now takes the place of the sheet's default for the shade, so the
  // background ends at full red, {1, 0, 0, 1}.
  OnApp([&] { item->Set(u"com.orvella.test.shade", u"#ff0000", PropertyGroup::kChangeUser); });
  ASSERT_TRUE(WaitUntil([&] { return layer->layout_state == OvLayoutLayer::kLayoutDone; }));
  OnApp([&] {
    EXPECT_GT(layer->layout_requests, before);
    OvLayoutFillRect* page = Element<OvLayoutFillRect>("page-BACKGROUND");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->color.to, (Color{1, 0, 0, 1}));
    // A property the layout was not made from changes nothing.
    const int32_t now = layer->layout_requests;
    // No parameter of the sheet has this name, so it is not among the dependencies and the request
    // counter must stand still.
    item->Set(u"com.orvella.test.unrelated", u"1", PropertyGroup::kChangeUser);
    EXPECT_EQ(layer->layout_requests, now);
  });
}

// Cancels a layout while its picture is still on the way, then lets the late answer arrive and
// checks that it does not bring the layer back to life.
TEST_F(OvLayoutLayerTest, DisplayStateNoneDropsEverythingEvenWhileMediaLoad) {
  server.Route("/slow.png", Response::Text(ovtest::SolidPng(8, 8, {}), "image/png"));
  // Set before the layer asks for the picture, so the answer cannot slip through and complete the
  // layout.
  server.HoldAnswers("/slow.png");
  OnApp([&] {
    item->contents.push_back(Media(Url("/slow.png")));
    // Does by hand what Show() does, because Show() waits for kLayoutDone and that cannot come
    // while the answer is held.
    layer->requested_width = 400;
    layer->requested_height = 300;
    layer->SetPropertyGroup(item);
    layer->SetDisplayState(OvLayoutLayer::kDisplaySelected);
  });
  ASSERT_TRUE(WaitUntil([&] { return layer->layout_state == OvLayoutLayer::kLayoutLoadingMedia; }));
  // The layer may be in its loading state before the request has reached the server; waiting for
  // both makes sure a request is really open when the display state changes.
  ASSERT_TRUE(server.WaitForRequests("/slow.png"));
  OnApp([&] {
    EXPECT_GE(layer->pending_media, 1) << "the slow picture holds the layout back";
    layer->SetDisplayState(OvLayoutLayer::kDisplayNone);
  });
  OnApp([&] {
    EXPECT_EQ(layer->layout_state, OvLayoutLayer::kLayoutDone);
    EXPECT_TRUE(layer->media_by_node.empty());
    EXPECT_TRUE(layer->media_by_cell.empty());
    EXPECT_EQ(layer->pending_media, 0);
    EXPECT_TRUE(layer->all_elements.empty());
    // Starts from 1 so that the zeros below must have been written by getSize.
    float w = 1, h = 1;
    layer->getSize(&w, &h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
  });
  // The slow answer arrives for a cell nobody holds. A picture asked for
  // after it has left the server comes through the same loader behind it.
  server.ReleaseHeldAnswers();
  ASSERT_TRUE(server.WaitForAnswersGone("/slow.png"));
  server.Route("/after.png", Response::Text(ovtest::SolidPng(8, 8, {}), "image/png"));
  BitmapPtr after;
  // Loaded without the layer, so its arrival shows that the loader has got past the slow answer.
  OnApp([&] { after = Bitmap::LoadUrl(Url("/after.png"), 0); });
  EXPECT_TRUE(WaitUntil([&] { return after->state() != Bitmap::kPending; }));
  OnApp([&] {
    EXPECT_EQ(after->state(), Bitmap::kLoaded);
    // The bitmap is released on the application thread, where it was also requested.
    after = nullptr;
    EXPECT_EQ(layer->layout_state, OvLayoutLayer::kLayoutDone);
  });
}

// Covers a text field from its first text through focus, typing and a second pass to its Enter
// actions.
TEST_F(OvLayoutLayerTest, ATextFieldTakesFocusAndTypingAndEnterHandsItsTextToTheActions) {
  server.Route("/field.xsl", Response::Text(kFieldSheet, "text/xml"));
  // Replaces the address from SetUp before the first Show(), so the item is laid out with the
  // field sheet from the start.
  OnApp([&] { item->stylesheetUrl = Url("/field.xsl"); });
  Show(OvLayoutLayer::kDisplaySelected);
  OvLayoutTextField* field = nullptr;
  OnApp([&] {
    field = Element<OvLayoutTextField>("query");
    ASSERT_TRUE(field);
    EXPECT_EQ(field->GetText(), u"Harbour at dawn") << "the document's text";
    EXPECT_EQ(field->control.parent, field);
    EXPECT_EQ(field->control.text_style.size, 14);
    // Updating the layer passes the element's size on to the control and breaks the text into
    // lines; bounds and lines are checked after it for that reason.
    window->UpdateLayer(layer.get());
    EXPECT_EQ(field->control.bounds.width, 400) << "the control spans the element";
    EXPECT_FALSE(field->control.lines.empty()) << "laid out in its font";
    // A press in the field gives it the focus.
    InputEvent press;
    press.type = kEventMouseButton;
    press.down = true;
    EXPECT_TRUE(field->control.mouseDown(press));
    EXPECT_TRUE(field->control.focused);
    EXPECT_TRUE(window_controller.focus_chain.IsFocused(&field->control));
    // Puts the caret behind the last character, position 15 for "Harbour at dawn", so the typed
    // text is appended.
    field->control.SetCaret(static_cast<unsigned>(field->GetText().size()), false);
    ovtest::TypeInto(field->control, u" glow");
    EXPECT_EQ(field->GetText(), u"Harbour at dawn glow");
    // Another pass, with a new style: the typed text stays, the style follows.
    item->Set(u"com.orvella.test.size", u"18", PropertyGroup::kChangeUser);
  });
  // The state alone is not enough: it may still be done from the earlier pass. The new font size
  // shows that the second pass has reached the field.
  ASSERT_TRUE(WaitUntil([&] {
    return layer->layout_state == OvLayoutLayer::kLayoutDone &&
           Element<OvLayoutTextField>("query")->control.text_style.size == 18;
  }));
  OnApp([&] {
    ASSERT_EQ(Element<OvLayoutTextField>("query"), field) << "reused under its id";
    EXPECT_EQ(field->GetText(), u"Harbour at dawn glow");
    // Returns copies of the actions with the text filled in and runs none of them. The property
    // value takes the text as it is, while the address takes it percent-encoded, so each space
    // becomes %20.
    const orvella_layout::LayoutActionList filled = field->ActionsWithText();
    ASSERT_EQ(filled.size(), 2u);
    EXPECT_EQ(filled[0].value, u"[Harbour at dawn glow]");
    EXPECT_EQ(filled[1].value, u"feed:http://search.example/find?q=Harbour%20at%20dawn%20glow");
    // True means the control used the key. The actions are queued, as with a button, and the
    // property appears after the flush.
    EXPECT_TRUE(field->control.keyDown(EnterKey()));
    EXPECT_EQ(field->GetText(), u"Harbour at dawn glow") << "Enter ran the actions, no new line";
    std::u16string value;
    EXPECT_FALSE(item->Get(u"com.orvella.test.query", value)) << "not inside the key press";
  });
  OnApp([&] {
    std::u16string value;
    EXPECT_TRUE(item->Get(u"com.orvella.test.query", value));
    EXPECT_EQ(value, u"[Harbour at dawn glow]");
    // Without an Enter action the key starts a new line.
    field->action_on_enter = false;
    // The same key now goes to the editor as ordinary input and adds one line break at the caret,
    // which is still at the end.
    EXPECT_TRUE(field->control.keyDown(EnterKey()));
    EXPECT_EQ(field->GetText(), u"Harbour at dawn glow\n");
    // Takes the focus away while the field still exists, so the focus chain is not left with a
    // control that TearDown destroys.
    window_controller.focus_chain.SetFocus(nullptr);
    EXPECT_FALSE(field->control.focused);
  });
}

// A pure function of two states, so neither window nor fixture is needed. Moves between thumbnail
// and hover are quick in both directions, full screen to or from selected takes a full second, and
// the other pairs listed take half a second, including full screen to itself.
TEST(OvLayoutLayerDurations, FollowTheDisplayStates) {
  using L = OvLayoutLayer;
  struct Case {
    int from, to;
    double seconds;
  };
  const Case kCases[] = {
      {L::kDisplayThumbnail, L::kDisplayThumbnailHover, 0.165},
      {L::kDisplayThumbnailHover, L::kDisplayThumbnail, 0.165},
      {L::kDisplayFullScreen, L::kDisplayFullScreen, 0.5},
      {L::kDisplayFullScreen, L::kDisplaySelected, 1.0},
      {L::kDisplaySelected, L::kDisplayFullScreen, 1.0},
      {L::kDisplayThumbnail, L::kDisplaySelected, 0.5},
      {L::kDisplayNone, L::kDisplayPlaceholder, 0.5},
  };
  for (const Case& c : kCases) {
    // Names the pair of states in a failure message, as the loop has one EXPECT line for all
    // cases.
    SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to));
    EXPECT_DOUBLE_EQ(L::TransitionDurationFor(c.from, c.to), c.seconds);
  }
}

}  // namespace
}  // namespace lumetra
