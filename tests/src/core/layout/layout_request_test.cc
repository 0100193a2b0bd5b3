/*
 * Runs layout requests to their end and checks which style sheet supplied the layouts that came
 * back. Most tests put generated sheets on a local HTTP server, point an item or its feed at one,
 * and start a request on the application thread. The request reports to a listener, which takes
 * the results out and then releases it; the test waits for the layouts to settle before it looks
 * at them. The last test does the same for measuring a parsed layout, and also releases one
 * request before it has done its work.
 */
#include "src/core/layout/layout_request.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "src/core/app/in_memory_property_group.h"
#include "src/core/app/settings_override.h"
#include "src/core/app/shared_service_mgr.h"
#include "src/core/app/trust.h"
#include "src/core/app/utf.h"
#include "src/core/app/xml_document.h"
#include "src/core/feeds/content_feed.h"
#include "src/core/feeds/content_item.h"
#include "src/core/layout/layout_reader.h"
#include "tests/src/core/layout/layout_dump.h"
#include "tests/support/app_thread.h"
#include "tests/support/fresh_profile.h"
#include "tests/support/layout_settle.h"
#include "tests/support/test_http_server.h"
#include "tests/support/test_resource_folder.h"

namespace orvella_layout {
namespace {

using lumetra::ContentFeed;
using lumetra::ContentItem;
using ovtest::TestHttpServer;
using Response = TestHttpServer::Response;

// A sheet that makes one window per entry of |windows| (id and the text it
// shows); "{root}" in a text stands for the input's document element name,
// "{state}" for its state and "{locale}" for the sys.locale parameter.
std::string Sheet(const std::vector<std::pair<std::string, std::string>>& windows,
                  const std::string& only_if = "true()") {
  // Ids and texts go into the markup unescaped, so entries must not hold quotes or markup
  // characters that would break the sheet. An empty id makes the unnamed layout, which tests look
  // up as u"".
  std::string body;
  for (const auto& [id, text] : windows) {
    std::string shown = text;
    auto swap = [&](const std::string& token, const std::string& xpath) {
      for (size_t at; (at = shown.find(token)) != std::string::npos;)
        shown.replace(at, token.size(), "<xsl:value-of select=\"" + xpath + "\"/>");
    };
    swap("{root}", "local-name(/*)");
    swap("{state}", "/*/@ov:state");
    swap("{locale}", "$ov:sys.locale");
    body += "<xul:window id='" + id + "'><xul:description id='text'>" + shown +
            "</xul:description></xul:window>";
  }
  // The condition wraps the windows but not the layoutSet, so a false one gives a valid, empty set
  // rather than a failed transform. It lands in a double-quoted attribute and must not hold double
  // quotes. The 'unset' default shows up in a text when no locale parameter was passed.
  return R"(<?xml version="1.0"?>
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform"
    xmlns:xul="http://www.mozilla.org/keymaster/gatekeeper/there.is.only.xul"
    xmlns:ov="http://schemas.orvella.net/layout/2008">
  <xsl:param name="ov:sys.locale" select="'unset'"/>
  <xsl:template match="/"><ov:layoutSet><xsl:if test=")" +
         only_if + "\">" + body + "</xsl:if></ov:layoutSet></xsl:template></xsl:stylesheet>";
}

// Runs a request to its end and keeps what it found.
class Finished : public LayoutRequest::Listener {
 public:
  // The cast holds because Run gives this listener to a CreateLayoutRequest and to nothing else.
  // Everything wanted from the request is taken before Release, after which it must not be
  // touched.
  void requestFinished(LayoutRequest* request) override {
    auto* made = static_cast<CreateLayoutRequest*>(request);
    set = made->layout_set();
    names = made->parameter_names();
    had_loader = made->loader() != nullptr;
    done = true;
    made->Release();
  }
  LayoutSet set;
  std::vector<std::u16string> names;
  bool had_loader = false;
  // Atomic so that Run can read it on the test's thread whichever thread the callback set it on.
  std::atomic<bool> done{false};
};

// The text the layout with |id| shows ("" when it is missing).
std::string TextOf(const LayoutSet& set, const std::u16string& id) {
  // A null entry counts as missing too, so a test can compare with "(missing)" in either case.
  auto found = set.find(id);
  if (found == set.end() || !found->second)
    return "(missing)";
  // Takes what stands between the first two quotes of the dump. For a dump of x "card" the quotes
  // are at 2 and 7, so 7 - 2 - 1 = 4 characters are kept. A dump without quotes comes back whole,
  // which makes a failed comparison readable.
  const std::string dump = DumpLayout(*found->second);
  const size_t at = dump.find("\"");
  return at == std::string::npos ? dump : dump.substr(at + 1, dump.find('"', at + 1) - at - 1);
}

// Gives each test a fresh profile, a server and an item that belongs to a feed. The feed and item
// are created and dropped on the application thread, where the requests are started as well.
class LayoutRequestTest : public testing::Test {
 protected:
  void SetUp() override {
    // Lets sheets be loaded from this host over plain http. A sheet from a host that is not
    // trusted gets no loader and an empty set, as the untrusted case below shows.
    lumetra::SetSettingOverride(lumetra::kSiteHostsSettingsGroup, lumetra::kTrustedHostsKey,
                                u"127.0.0.1");
    lumetra::SetSettingOverride(lumetra::kSiteHostsSettingsGroup, lumetra::kTrustHttpKey, u"true");
    lumetra::SetSettingOverride(kLayoutSettingsGroup, kDefaultStyleSheetKey, u"");
    ovtest::RunOnAppThreadAndFlush([this] {
      profile.OpenSettings();
      feed = std::make_shared<ContentFeed>(0, u"http://photos.example/feed.xml");
      item = std::make_shared<ContentItem>(feed);
      // The placeholder test counts on the item's XML having child elements, and the title gives
      // it content.
      item->title = u"Harbour";
    });
  }
  void TearDown() override {
    ovtest::RunOnAppThreadAndFlush([this] {
      item.reset();
      feed.reset();
    });
    lumetra::ClearSettingOverrides();
  }
  // The test's name becomes the query, as in "/item.xsl?SomeTest", so two tests that use the same
  // path still ask for different addresses. Routes and RequestsFor are given the path without it.
  std::u16string Url(const std::string& path) {
    const std::string test = testing::UnitTest::GetInstance()->current_test_info()->name();
    return lumetra::Utf8ToWideString(server.Url(path + "?" + test));
  }
  // The request is not deleted here: the listener releases it. Because |finished| is held by plain
  // pointer, it has to outlive the request, which is why this waits for the layouts to settle
  // before returning. A request that never reports fails the check on |done|.
  void Run(Finished& finished, const std::shared_ptr<lumetra::PropertyGroup>& group, int state,
           bool full_set = false) {
    ovtest::RunOnAppThreadAndFlush([&] {
      auto* request = new CreateLayoutRequest;
      request->listener = &finished;
      request->Start(group, state, full_set);
    });
    ovtest::SettleLayouts();
    EXPECT_TRUE(finished.done);
  }

  ovtest::FreshProfile profile;
  TestHttpServer server;
  std::shared_ptr<ContentFeed> feed;
  std::shared_ptr<ContentItem> item;
};

TEST_F(LayoutRequestTest, TheItemsSheetRunsOverItsXmlWithTheDisplayState) {
  server.Route("/item.xsl", Response::Text(Sheet({{"", "{root}-{state}"}}), "text/xml"));
  item->stylesheetUrl = Url("/item.xsl");
  Finished finished;
  Run(finished, item, 4);
  // State 4 reaches the sheet as the word "selected" and the item's document element is "item", so
  // "{root}-{state}" becomes "item-selected". The parameter name is reported without the ov prefix
  // it has in the sheet.
  EXPECT_TRUE(finished.had_loader);
  EXPECT_EQ(TextOf(finished.set, u""), "item-selected");
  EXPECT_EQ(finished.names, std::vector<std::u16string>{u"sys.locale"});
}

TEST_F(LayoutRequestTest, AnOverrideReplacesTheItemsOwnXml) {
  server.Route("/override.xsl", Response::Text(Sheet({{"", "{root}"}}), "text/xml"));
  item->stylesheetUrl = Url("/override.xsl");
  // The sheet prints the document element's name, which tells the inputs apart: "item" would mean
  // the item's own XML was used, "card" means the override was.
  ovtest::RunOnAppThreadAndFlush([&] {
    item->Set(kXmlOverrideKey, u"<card><title>x</title></card>", lumetra::PropertyGroup::kChangeUser);
  });
  Finished finished;
  Run(finished, item, 2);
  EXPECT_EQ(TextOf(finished.set, u""), "card");
}

TEST_F(LayoutRequestTest, StyleSheetAddressesComeFromTheItemItsFeedOrNowhere) {
  server.Route("/feed.xsl", Response::Text(Sheet({{"", "from the feed"}}), "text/xml"));
  // The item has no sheet address of its own yet, so the request has to go to the one on the
  // feed's own item.
  ovtest::RunOnAppThreadAndFlush([&] {
    feed->feedItem = std::make_shared<ContentItem>(feed);
    feed->feedItem->stylesheetUrl = Url("/feed.xsl");
  });
  {
    Finished finished;
    Run(finished, item, 2);
    EXPECT_EQ(TextOf(finished.set, u""), "from the feed");
  }
  {
    SCOPED_TRACE("an untrusted host: nothing, at once");
    // The feed still offers its working sheet at this point. The empty result therefore also shows
    // that an item's own refused address is not replaced by the feed's.
    item->stylesheetUrl = u"http://layouts.elsewhere.example/item.xsl";
    Finished finished;
    Run(finished, item, 2);
    EXPECT_FALSE(finished.had_loader);
    EXPECT_TRUE(finished.set.empty());
  }
  {
    SCOPED_TRACE("no feed and no sheet: nothing");
    auto lone = std::make_shared<ContentItem>();
    Finished finished;
    Run(finished, lone, 2);
    EXPECT_FALSE(finished.had_loader);
    EXPECT_TRUE(finished.set.empty());
  }
}

TEST_F(LayoutRequestTest, AMissingLayoutIsTakenFromTheDefaultSheetsInTurn) {
  // The two sheets overlap in "foreground" alone. The item's sheet lacks "background", which sends
  // the request on to the default sheet; that one brings a second "foreground", which must not
  // displace the first.
  server.Route("/partial.xsl",
               Response::Text(Sheet({{"foreground", "item fg"}, {"nav-bar", "item nav"}}), "text/xml"));
  server.Route("/web-default.xsl",
               Response::Text(Sheet({{"background", "web bg"}, {"foreground", "web fg"}}), "text/xml"));
  lumetra::SetSettingOverride(kLayoutSettingsGroup, kDefaultStyleSheetKey, Url("/web-default.xsl"));
  item->stylesheetUrl = Url("/partial.xsl");
  Finished finished;
  Run(finished, item, 0, /*full_set=*/true);
  EXPECT_EQ(TextOf(finished.set, u"foreground"), "item fg") << "found first, kept";
  EXPECT_EQ(TextOf(finished.set, u"nav-bar"), "item nav");
  EXPECT_EQ(TextOf(finished.set, u"background"), "web bg");
  // Two layouts of this sheet were candidates, but it is fetched a single time.
  EXPECT_EQ(server.RequestsFor("/web-default.xsl").size(), 1u);
  // The item has XML and no unnamed layout came: the built-in sheet, last,
  // gives that one.
  EXPECT_NE(TextOf(finished.set, u""), "(missing)");
}

TEST_F(LayoutRequestTest, APlaceholderTriesTheEmptyItemWhenTheItemGivesNothing) {
  // The condition holds when the document element has no children. Over the item's XML the sheet
  // gives an empty set; over the empty item it gives "bare item". That text can therefore come
  // from the second try alone.
  server.Route("/bare.xsl", Response::Text(Sheet({{"", "bare {root}"}}, "not(/*/*)"), "text/xml"));
  item->stylesheetUrl = Url("/bare.xsl");
  Finished finished;
  Run(finished, item, 1);
  EXPECT_EQ(TextOf(finished.set, u""), "bare item");
}

TEST_F(LayoutRequestTest, LocalSheetsGetTheDefaultLocale) {
  const std::filesystem::path folder = profile.home() / "resources";
  std::filesystem::create_directories(folder);
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before the request reads it.
  std::ofstream(folder / "locale-sheet.xsl") << Sheet({{"", "{locale}"}});
  ovtest::TestResourceFolder resources{lumetra::Utf8ToWideString(folder.string() + "/")};
  // Makes the three outcomes distinct: "unset" would mean no parameter was passed, "de-DE" the
  // system's locale, and "default" the fixed value meant for local sheets.
  ovtest::RunOnAppThreadAndFlush([&] {
    lumetra::SharedServiceMgr::Instance().systemProperties->Set(
        u"sys.locale", u"de-DE", lumetra::PropertyGroup::kChangeProgram);
  });
  item->stylesheetUrl = u"resource:/locale-sheet.xsl";
  Finished finished;
  Run(finished, item, 2);
  EXPECT_EQ(TextOf(finished.set, u""), "default");
}

TEST(RenderLayoutRequest, MeasuresOffTheApplicationThreadUnlessReleasedFirst) {
  const lumetra::DomDocumentPtr doc = lumetra::LoadXmlDocumentFromBytes(
      0, LayoutXml("", "<xul:hbox><xul:vbox width='120' height='40'/></xul:hbox>"));
  const OvLayoutPtr layout = ParseLayout(doc->GetDocumentElement(), u"", u"");
  ASSERT_TRUE(layout);
  // Takes ownership of the context before releasing the request, so that the test can examine it
  // after the request is gone.
  struct Measured : LayoutRequest::Listener {
    void requestFinished(LayoutRequest* request) override {
      auto* measured = static_cast<RenderLayoutRequest*>(request);
      size = measured->result_size;
      context = measured->TakeResult();
      measured->Release();
    }
    LayoutSize size;
    std::unique_ptr<LayoutContext> context;
  } told;
  // Compared with the count at the end instead of zero, so requests alive before this test do not
  // matter.
  const int live = LayoutRequest::LiveCount();
  ovtest::RunOnAppThreadAndFlush([&] {
    auto* request = new RenderLayoutRequest;
    request->document = layout;
    request->width = 300;
    request->height = 200;
    request->listener = &told;
    request->Start();
    // Released at once: it skips the measuring and goes by itself.
    auto* dropped = new RenderLayoutRequest;
    dropped->document = layout;
    dropped->width = 300;
    dropped->height = 200;
    dropped->Start();
    dropped->Release();
  });
  // Both requests have to be through before the count and |told| are read; |told| is a local that
  // the first request still points to until then.
  ovtest::SettleLayouts();
  EXPECT_EQ(LayoutRequest::LiveCount(), live) << "both requests are gone";
  ASSERT_TRUE(told.context);
  EXPECT_EQ(told.context->render_context(), nullptr) << "detached from the worker's context";
  EXPECT_GT(told.size.width, 0);
  EXPECT_GT(told.size.height, 0);
}

}  // namespace
}  // namespace orvella_layout
