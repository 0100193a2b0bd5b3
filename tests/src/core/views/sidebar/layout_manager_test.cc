// The layout manager against a layout service on the loopback: fetching,
// the per-category cache, refusing addresses of other hosts and answers that
// are not documents, and applying a layout to the wall, the side menu and
// the buttons of the heads-up layer and the lower bar.

#include "src/core/views/sidebar/layout_manager.h"

#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "src/core/account/login_manager.h"
#include "src/core/app/digests.h"
#include "src/core/app/preference_keys.h"
#include "src/core/app/settings_override.h"
#include "src/core/app/shared_service_mgr.h"
#include "src/core/app/stored_property_group.h"
#include "src/core/app/trust.h"
#include "src/core/app/url.h"
#include "src/core/app/url_coding.h"
#include "src/core/app/utf.h"
#include "src/core/feeds/java_script_property_group.h"
#include "src/core/feeds/search_provider.h"
#include "src/core/feeds/search_providers.h"
#include "src/core/render/bitmap.h"
#include "src/core/service/pyrrax_config.h"
#include "src/core/service/stats_log.h"
#include "src/core/toolkit/uiparts/ui_parts.h"
#include "src/core/views/feed_controller.h"
#include "src/core/views/hud_layer.h"
#include "src/core/views/sidebar/fail_panel.h"
#include "src/core/views/sidebar/panel_container.h"
#include "src/core/views/sidebar/sidebar_menu.h"
#include "src/core/views/wall_layer.h"
#include "tests/support/browser_visit.h"
#include "tests/support/test_data.h"
#include "tests/support/test_http_server.h"
#include "tests/support/test_resource_folder.h"
#include "tests/support/wait_deadline.h"
#include "tests/support/wall_view.h"

namespace lumetra {
namespace {

using ovtest::TestHttpServer;

// The empty default attribute marks Shoes as the item to select. Neither item has an action, so
// applying this document opens no feed, and a test can look at the menu and the wall's 5 rows
// alone.
constexpr char kLayoutBody[] =
    R"(<layout xmlns="http://www.orvella.com/2008/customui/" version="1">)"
    R"(<wall rows="5"/><list><header><text title="Deals"/></header>)"
    R"(<subheader id="s:top"><text title="Top"/>)"
    R"(<item id="i:a" default=""><text title="Shoes" count="4"/></item>)"
    R"(<item id="i:b"><text title="Hats"/></item></subheader></list></layout>)";

class LayoutManagerTest : public ovtest::WallView {
 protected:
  void SetUp() override {
    WallView::SetUp();
    OnApp([] {
      // The loopback server stands for the maker's layout service.
      SetSettingOverride(kSiteHostsSettingsGroup, kTrustHttpKey, u"true");
      // The server speaks plain http, so both settings are needed before a layout address on it is
      // accepted. Tests about refusal override them again.
      SetSettingOverride(kSiteHostsSettingsGroup, kTrustedHostsKey, u"127.0.0.1");
      UIParts::Instance().ResetPath();
      UIParts::Instance().Load();
    });
    server.Route("/shop", TestHttpServer::Response::Text(kLayoutBody, "text/xml"));
    server.Route("/shop2", TestHttpServer::Response::Text(kLayoutBody, "text/xml"));
    // Two bodies that are served with a good status and still are no layout: one not well-formed,
    // one empty.
    server.Route("/junk", TestHttpServer::Response::Text("<layout><unclosed>", "text/xml"));
    server.Route("/empty", TestHttpServer::Response::Text("", "text/xml"));
    Open();
  }
  void TearDown() override {
    // The overrides are held outside the fixture, so they are removed here to keep the loopback
    // host from counting as the maker's in later tests.
    OnApp([] { RemoveSettingOverrides(kSiteHostsSettingsGroup); });
    WallView::TearDown();
  }

  LayoutManager* layouts() const { return ui->GetLayoutManager(); }
  std::u16string Address(const std::string& path) const {
    return Utf8ToWideString(server.Url(path));
  }
  // Loads |key| and waits (within the deadline) until its request ended.
  void LoadAndWait(const LayoutBase::Params& key) {
    // The load starts on the app thread and the wait happens off it, so that thread stays free to
    // take the answer.
    OnApp([&] { layouts()->LoadLayout(key); });
    WaitForRequest();
  }
  // Polls every 5 ms from the test thread and returns at once if nothing is pending, as after a
  // refused or cached load. It must not be called inside OnApp, where it would hold up the thread
  // that handles the answer.
  void WaitForRequest() {
    ovtest::WaitDeadline deadline("the layout request", nullptr);
    const auto limit = std::chrono::steady_clock::now() + ovtest::kWaitDeadline;
    for (;;) {
      bool pending = false;
      OnApp([&] { pending = layouts()->has_pending_request(); });
      if (!pending)
        return;
      // A fatal assertion leaves only this helper; the calling test goes on with its next line.
      ASSERT_LT(std::chrono::steady_clock::now(), limit) << "the layout request never ended";
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  SidebarMenu& menu() const { return ui->GetHudLayer()->sidebarMenu; }
  FeedController* feeds() const { return ui->GetFeedController(); }
  // Gives an empty string when no feed is open, so a comparison fails plainly instead of reading
  // through null.
  std::u16string CurrentFeedUrl() const {
    return feeds()->GetCurrentFeed() ? feeds()->GetCurrentFeed()->GetUrl() : u"";
  }
  // A layout document whose list's items are |titles|, the first the
  // default, each opening |feed| (an address on the server).
  std::string ListLayout(std::initializer_list<const char*> titles, const std::string& feed) {
    // The titles and the feed address go into the markup unescaped, so they must not contain
    // quotes, ampersands or angle brackets.
    std::string body = R"(<layout xmlns="http://www.orvella.com/2008/customui/" version="1">)"
                       R"(<list><subheader id="s:top"><text title="Top"/>)";
    bool first = true;
    for (const char* title : titles) {
      // For {"Shoes", "Hats"} this writes the items i:Shoes and i:Hats, with the default attribute
      // on i:Shoes only. Both items open the same feed.
      body += std::string(R"(<item id="i:)") + title + "\"" + (first ? R"( default="")" : "") +
              R"(><text title=")" + title + R"("/><action feed=")" + server.Url(feed) +
              R"("/></item>)";
      first = false;
    }
    return body + "</subheader></list></layout>";
  }
  // Serves a feed of one item, enough for a layout's action to open something real.
  void RouteFeed(const std::string& path) {
    server.Route(path, TestHttpServer::Response::Text(ovtest::MediaRssFeed(server, {"one"}),
                                                      "application/rss+xml"));
  }

  TestHttpServer server;
  ovtest::TestResourceFolder resources{Utf8ToWideString(OV_SOURCE_DIR "/data/")};
};

TEST_F(LayoutManagerTest, AFetchedLayoutIsCachedAndApplied) {
  const LayoutBase::Params key{u"Shopping", Address("/shop")};
  // The first load has neither a cached layout nor one on show to use, so it must reach the
  // server.
  LoadAndWait(key);
  OnApp([&] {
    EXPECT_EQ(layouts()->current_key(), key);
    ASSERT_TRUE(layouts()->GetCurrentLayout());
    EXPECT_TRUE(layouts()->IsCurrentCategory(u"Shopping"));
    EXPECT_EQ(wall().rows, 5);
    // The side menu shows the Shopping section with the list's items.
    EXPECT_EQ(menu().selectedIndex, 1);
    EXPECT_TRUE(menu().header(1).expanded);
    EXPECT_TRUE(menu().header(1).subtitle);
    EXPECT_EQ(menu().section(1).categoryMenu.items.size(), 2u);
    EXPECT_EQ(menu().section(1).categoryMenu.selectedIndex, 0);
  });
  EXPECT_EQ(server.RequestsFor("/shop").size(), 1u);

  // The key on show again does nothing; another address fetches; back at
  // the first address within the category the cache no longer matches it.
  OnApp([&] { layouts()->LoadLayout(key); });
  // This is checked without a wait, as the repeated load must not even start a request.
  EXPECT_EQ(server.RequestsFor("/shop").size(), 1u);
  LoadAndWait({u"Shopping", Address("/shop2")});
  EXPECT_EQ(server.RequestsFor("/shop2").size(), 1u);
  // The cache keeps one layout for each category and /shop2 has taken the place of /shop, so this
  // is the second request for /shop.
  LoadAndWait(key);
  EXPECT_EQ(server.RequestsFor("/shop").size(), 2u);

  // Leaving for Channels and coming back takes the cached layout.
  OnApp([&] {
    // Closing clears the menu and the wall but keeps the category's cached layout. The load after
    // it is finished within the same call, with no request pending, and the count for /shop stays
    // at 2.
    layouts()->CloseLayout();
    EXPECT_FALSE(layouts()->GetCurrentLayout());
    EXPECT_FALSE(menu().header(1).expanded);
    EXPECT_EQ(wall().rows, 0);
    layouts()->LoadLayout(key);
    EXPECT_FALSE(layouts()->has_pending_request());
    EXPECT_TRUE(layouts()->IsCurrentCategory(u"Shopping"));
  });
  EXPECT_EQ(server.RequestsFor("/shop").size(), 2u);
}

TEST_F(LayoutManagerTest, ACategoryChangeClosesTheLayoutOnShow) {
  LoadAndWait({u"Shopping", Address("/shop")});
  OnApp([&] { ASSERT_TRUE(menu().header(1).expanded); });
  // Another address of the same category keeps the menu while it loads.
  OnApp([&] {
    // The old menu is left standing within a category so that it does not collapse and open again
    // between two of its layouts.
    layouts()->LoadLayout({u"Shopping", Address("/shop2")});
    EXPECT_TRUE(menu().header(1).expanded);
  });
  WaitForRequest();
  // Channels closes Shopping first: its section empties before the
  // Channels layout arrives.
  server.Route("/channels", TestHttpServer::Response::Delayed(
                                TestHttpServer::Response::Text(kLayoutBody, "text/xml"), 200));
  // The answer is held back 200 ms, so the state seen here comes from closing Shopping and not
  // from the new layout, which would set the wall to 5 rows again.
  OnApp([&] {
    layouts()->LoadLayout({u"Channels", Address("/channels")});
    EXPECT_FALSE(menu().header(1).expanded);
    EXPECT_TRUE(menu().section(1).IsEmpty());
    EXPECT_EQ(wall().rows, 0);
  });
  WaitForRequest();
  OnApp([&] {
    EXPECT_TRUE(layouts()->IsCurrentCategory(u"Channels"));
    // Index 0 is the Channels section, so the selection has moved with the category.
    EXPECT_EQ(menu().selectedIndex, 0);
  });
}

TEST_F(LayoutManagerTest, RestoringAndInvalidating) {
  LoadAndWait({u"Shopping", Address("/shop")});
  Layout kept;
  OnApp([&] {
    // The changes are made to a copy, so the selection checked below can only come from
    // RestoreLayout. The document itself names item 0 as default, and the copy says item 1.
    kept = *layouts()->GetCurrentLayout();
    kept.ClearAction();
    // The history's copy comes back without its default item chosen again.
    kept.list.subheaders[0].defaultItem = 1;
    layouts()->RestoreLayout(kept);
    EXPECT_TRUE(layouts()->IsCurrentCategory(u"Shopping"));
    EXPECT_EQ(menu().section(1).categoryMenu.selectedIndex, 1);
  });
  // The count is taken here so that exactly one further request can be laid to the invalidation.
  const size_t fetched = server.RequestsFor("/shop").size();
  // Dropping the category's cache while it is on show fetches it afresh.
  OnApp([&] { layouts()->InvalidateCategory(u"Shopping"); });
  WaitForRequest();
  EXPECT_EQ(server.RequestsFor("/shop").size(), fetched + 1);
  OnApp([&] { EXPECT_TRUE(layouts()->IsCurrentCategory(u"Shopping")); });
}

TEST_F(LayoutManagerTest, AddressesOutsideTheMakersHostsAreRefused) {
  const size_t before = server.Requests().size();
  OnApp([&] {
    // The loopback host is no longer among the maker's hosts, so the address that loads in the
    // other tests is refused before any request is made.
    SetSettingOverride(kSiteHostsSettingsGroup, kTrustedHostsKey, u"orvella.com");
    layouts()->LoadLayout({u"Shopping", Address("/shop")});
    EXPECT_TRUE(layouts()->current_key().empty());
    EXPECT_FALSE(layouts()->has_pending_request());
    // An empty category or address opens nothing either.
    layouts()->LoadLayout({u"", Address("/shop")});
    layouts()->LoadLayout({u"Shopping", u""});
    EXPECT_TRUE(layouts()->current_key().empty());
    // Local layouts are built here and need no host.
    layouts()->LoadLayout({u"Local", u"local:volume:"});
    // A local layout is current as soon as the call returns. Its address names no host, so the
    // host list does not apply.
    EXPECT_EQ(layouts()->current_category(), u"Local");
    EXPECT_FALSE(layouts()->has_pending_request());
  });
  // The server's total is compared, which would also show a request to some path other than /shop.
  EXPECT_EQ(server.Requests().size(), before);
}

TEST_F(LayoutManagerTest, AFailedLayoutSaysWhyAndLeavesTheWallAsItWas) {
  server.Route("/down", TestHttpServer::Response::Status(503, "busy"));
  // The messages name the host as the address writes it, so the expected text is built from the
  // address's authority and follows the server wherever it listens.
  const std::u16string host = Url(Address("/")).authority();
  const std::u16string closed = Utf8ToWideString(TestHttpServer::ClosedUrl("/channels"));
  const struct {
    const char* name;
    std::u16string address;
    std::u16string says;
  } cases[] = {
      {"not well-formed", Address("/junk"),
       u"This menu could not be loaded: what " + host + u" sent is not a menu."},
      {"empty", Address("/empty"),
       u"This menu could not be loaded: what " + host + u" sent is not a menu."},
      {"an error answer", Address("/down"),
       u"This menu could not be loaded: " + host + u" answered with the error 503."},
      {"no answer", closed,
       u"This menu could not be loaded: " + Url(closed).authority() + u" does not answer."},
  };
  std::shared_ptr<ovtest::RangeFeed> feed;
  // A feed is put on the wall first, so each failure below can be shown to leave that very feed in
  // place.
  OnApp([&] { feed = std::make_shared<ovtest::RangeFeed>(); });
  ShowItems(feed, 3, [](ContentItem&, int) {});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const LayoutBase::Params key{u"Places", c.address};
    LoadAndWait(key);
    // A failed load must clear the key as well as the layout. If the key stayed, asking for the
    // same category again would count as already on show and do nothing.
    OnApp([&] {
      // Nothing is on show, so choosing the category again fetches again.
      EXPECT_TRUE(layouts()->current_key().empty());
      EXPECT_FALSE(layouts()->GetCurrentLayout());
      EXPECT_EQ(menu().selectedIndex, SidebarMenuController::kNoCategory);
      const StatusPanel& status = ui->GetHudLayer()->statusPanel;
      // The status may still be fading when the request ends, so either state is accepted.
      EXPECT_TRUE(status.hidden || status.IsFadingOut()) << "no loading status stays";
      FailPanel& fail = *ui->GetPanelContainer()->failPanel;
      EXPECT_FALSE(fail.hidden) << "the failure panel says why";
      EXPECT_EQ(fail.shown_text(), c.says);
      EXPECT_EQ(feeds()->GetCurrentFeed(), feed) << "the wall keeps its feed";
    });
    // Retry asks again for the same layout; cancel closes the panel and
    // keeps the wall.
    const size_t asked = server.Requests().size();
    // The panel has kept the failed key, so retrying needs nothing from the test.
    OnApp([&] { ui->GetPanelContainer()->failPanel->RetryClicked(); });
    WaitForRequest();
    // Only requests that reach this server can be counted. The case without an answer uses an
    // address outside it, so its retry is run but not counted.
    if (c.address.find(Utf8ToWideString(server.Url("/"))) == 0) {
      EXPECT_EQ(server.Requests().size(), asked + 1);
    }
    OnApp([&] {
      // The retry has failed too, so the panel is up again; cancelling closes it before the next
      // case.
      ui->GetPanelContainer()->failPanel->CancelClicked();
      EXPECT_EQ(feeds()->GetCurrentFeed(), feed);
    });
  }
}

TEST_F(LayoutManagerTest, TemplateFieldsAreFilledAndLayoutStateKept) {
  OnApp([&] {
    // The space in the text has to come out as %20 in the expanded address.
    ui->GetHudLayer()->upperNav.searchLayer.SetSearchText(u"red shoes");
    const LayoutBase::Params expanded = layouts()->ExpandKey(
        {u"Shopping", u"https://shopping.orvella.com/s?q={searchTerms}&p={layout:ov:prevQuery}"});
    // Not on show: the state fields stay as written.
    EXPECT_EQ(expanded.address,
              u"https://shopping.orvella.com/s?q=red%20shoes&p={layout:ov:prevQuery}");
    Layout shown;
    shown.category = u"Shopping";
    shown.address = u"https://shopping.orvella.com/a";
    shown.state.prevQuery = u"hats";
    // Setting the key and then applying the layout puts a layout built by hand on show without a
    // request. The tests below use the same two steps in the same order.
    layouts()->SetCurrentKey(shown.key());
    layouts()->ApplyNewLayout(shown);
    // The address is a different one from that on show. The previous query is still filled in, so
    // it is taken from the state of the layout on show for this category.
    EXPECT_EQ(layouts()->ExpandKey({u"Shopping", u"https://x.orvella.com/?p={layout:ov:prevQuery}"})
                  .address,
              u"https://x.orvella.com/?p=hats");
  });
}

TEST_F(LayoutManagerTest, ChoosingAnItemMovesTheSelectionUnlessItOpensAnAddress) {
  OnApp([&] {
    Layout layout;
    layout.category = u"Channels";
    layout.address = u"https://discover.orvella.com/set";
    layout.list.subheaders.resize(1);
    // The current subheader must be an index into the list, which was given its single entry just
    // above; SelectItem chooses among the items of this one.
    layout.list.currentSubheader = 0;
    LayoutSubheader& sub = layout.list.subheaders[0];
    sub.id = u"top";
    for (const char16_t* title : {u"One", u"Two", u"Three"}) {
      LayoutItem item;
      item.parentId = u"top";
      item.id = title;
      item.text.title = title;
      sub.items.push_back(item);
    }
    // Only the third item opens a page; the first two have no action at all.
    sub.items[2].action.url = u"http://photos.example/page";
    layouts()->SetCurrentKey(layout.key());
    layouts()->ApplyNewLayout(layout);
    layouts()->SelectItem(1, false);
    EXPECT_EQ(layouts()->GetCurrentLayout()->list.subheaders[0].defaultItem, 1);
    // Emptied so that the one address expected below can come only from the selection that
    // follows.
    host.opened.clear();
    layouts()->SelectItem(2, false);  // opens the page, keeps the selection
    EXPECT_EQ(layouts()->GetCurrentLayout()->list.subheaders[0].defaultItem, 1);
    ASSERT_EQ(host.opened.size(), 1u);
    EXPECT_EQ(host.opened[0].url, u"http://photos.example/page");
    // The valid indexes are 0 to 2, so 3 and -1 are both out of range. They change nothing, open
    // nothing and are not logged.
    layouts()->SelectItem(3, false);  // one past the end
    layouts()->SelectItem(-1, false);
    EXPECT_EQ(layouts()->GetCurrentLayout()->list.subheaders[0].defaultItem, 1);
    int logged = 0;
    for (const StatsLog::Event& e : ui->GetStatsLog()->events())
      logged += e.kind == StatsLog::kMenuSelection && e.menu == u"Channels" && e.section == u"top";
    // Two selections are logged, of item 1 and of item 2: opening a page counts as a selection in
    // the log although the mark stays on item 1.
    EXPECT_EQ(logged, 2);
  });
}

// The location given here has to match the group the caller puts the button in. Only the "ln"
// buttons in these tests name a position; the others keep the default.
LayoutButton TitledButton(const char16_t* location, const char16_t* id, const char16_t* title,
                          const char16_t* url, int32_t position = -1024) {
  LayoutButton button;
  button.location = location;
  button.id = id;
  button.text.title = title;
  button.action.url = url;
  button.display.position = position;
  return button;
}

TEST_F(LayoutManagerTest, TheSpareBadgeAndLowerBarGroupsDressTheirButtons) {
  OnApp([&] {
    HudLayer* hud = ui->GetHudLayer();
    // A bitmap made by the test lets the badge be recognised by identity, both when it is set and
    // when it is gone again.
    const BitmapPtr badge_bitmap = Bitmap::CreateBlank(30, 20, 0);
    Layout layout;
    layout.category = u"Shopping";
    layout.address = u"https://shopping.orvella.com/buttons";
    layout.buttons[u"ll"].buttons.push_back(
        TitledButton(u"ll", u"b:deals", u"Deals", u"http://photos.example/deals"));
    LayoutButton badge = TitledButton(u"at", u"b:badge", u"", u"http://photos.example/badge");
    badge.icon.reg = badge_bitmap;
    layout.buttons[u"at"].buttons.push_back(badge);
    // Position 1 on an empty bar has no place: only position 0 shows.
    layout.buttons[u"ln"].buttons.push_back(
        TitledButton(u"ln", u"b:one", u"One", u"http://photos.example/one", 1));
    layout.buttons[u"ln"].buttons.push_back(
        TitledButton(u"ln", u"b:zero", u"Zero", u"http://photos.example/zero", 0));
    layouts()->SetCurrentKey(layout.key());
    layouts()->ApplyNewLayout(layout);

    Button& spare = hud->layoutButton;
    EXPECT_FALSE(spare.hidden);
    EXPECT_TRUE(spare.normal_image().bitmap) << "the title drawn";
    ASSERT_TRUE(spare.click_action);
    AdThumbLayer& tile = hud->lowerNav.badgeTile;
    EXPECT_EQ(tile.badge.bitmap, badge_bitmap);
    // Of the two "ln" buttons, position 1 comes first while the bar is empty and is passed over;
    // position 0 is the next free place and is taken.
    ASSERT_EQ(hud->lowerNav.extraButtons.size(), 1u);
    // The bar owns its buttons, so this pointer must not be used once a later update has built the
    // bar again.
    Button* zero = hud->lowerNav.extraButtons[0].get();
    EXPECT_EQ(zero->parent, &hud->lowerNav);
    EXPECT_TRUE(zero->normal_image().bitmap);

    host.opened.clear();
    // The click actions are called directly, in the order spare, badge, bar. The opened addresses
    // and the logged names are both expected in that order.
    spare.click_action();
    tile.arrow_button.click_action();
    zero->click_action();
    ASSERT_EQ(host.opened.size(), 3u);
    EXPECT_EQ(host.opened[0].url, u"http://photos.example/deals");
    EXPECT_EQ(host.opened[1].url, u"http://photos.example/badge");
    EXPECT_EQ(host.opened[2].url, u"http://photos.example/zero");
    std::vector<std::u16string> names;
    for (const StatsLog::Event& e : ui->GetStatsLog()->events()) {
      // Clicks without a button name are left out, so only the clicks on the layout's own buttons
      // are compared, by their ids.
      if (e.kind == StatsLog::kButtonClick && !e.button_name.empty())
        names.push_back(e.button_name);
    }
    EXPECT_EQ(names, (std::vector<std::u16string>{u"b:deals", u"b:badge", u"b:zero"}));

    // An update naming only "ln" keeps the spare button and the badge; a
    // group of another size starts the bar afresh.
    Layout update;
    update.category = layout.category;
    update.address = layout.address;
    update.buttons[u"ln"].buttons.push_back(
        TitledButton(u"ln", u"b:a", u"A", u"http://photos.example/a", 0));
    update.buttons[u"ln"].buttons.push_back(
        TitledButton(u"ln", u"b:b", u"B", u"http://photos.example/b", 1));
    // The update is for the key already on show, so it is merged into what is there: groups it
    // does not name stay as they were.
    layouts()->ApplyNewLayout(update);
    EXPECT_TRUE(spare.normal_image().bitmap);
    EXPECT_EQ(tile.badge.bitmap, badge_bitmap);
    ASSERT_EQ(hud->lowerNav.extraButtons.size(), 2u);
    // Places are given in layout(), so it has to run before the positions are read. The second
    // button then starts where the first one ends.
    hud->lowerNav.layout();
    EXPECT_EQ(hud->lowerNav.extraButtons[1]->position_x,
              hud->lowerNav.extraButtons[0]->bounds.width) << "left to right";

    // Closing takes all of it back.
    layouts()->CloseLayout();
    EXPECT_FALSE(spare.normal_image().bitmap);
    EXPECT_TRUE(hud->lowerNav.extraButtons.empty());
    // The tile does not stay empty; it takes back the stock picture from the UI parts, and its
    // click goes back to opening no address.
    EXPECT_NE(tile.badge.bitmap, badge_bitmap);
    EXPECT_EQ(tile.badge.bitmap, UIParts::Instance().GetPart("sa.orvella").bitmap);
    host.opened.clear();
    tile.arrow_button.click_action();
    EXPECT_TRUE(host.opened.empty()) << "the badge opens the about panel again";
  });
}

// The history and the layout on show.

TEST_F(LayoutManagerTest, TheHistoryShowsItsLayoutAgainWithoutLoadingIt) {
  // Two different feeds are served, so the feed's address alone tells which layout's default item
  // was opened.
  RouteFeed("/a.xml");
  RouteFeed("/b.xml");
  // The lists differ in length, two items against one, so the number of menu items shows whose
  // layout is on the menu.
  server.Route("/shopA", TestHttpServer::Response::Text(ListLayout({"Shoes", "Hats"}, "/a.xml"),
                                                        "text/xml"));
  server.Route("/shopB", TestHttpServer::Response::Text(ListLayout({"Boots"}, "/b.xml"),
                                                        "text/xml"));
  const LayoutBase::Params a{u"Shopping", Address("/shopA")};
  const LayoutBase::Params b{u"Shopping", Address("/shopB")};
  // Each layout's default item opens its feed, which the history keeps with
  // a copy of the layout.
  LoadAndWait(a);
  OnApp([&] {
    // Nothing in the test opens this feed; it comes from the action of the layout's default item.
    ASSERT_EQ(CurrentFeedUrl(), Address("/a.xml"));
    // The history's current entry holds the layout with its key and its whole list, which is what
    // going back relies on.
    const Layout& kept = feeds()->history().current().layout;
    EXPECT_EQ(kept.key(), a);
    ASSERT_EQ(kept.list.subheaders.size(), 1u);
    EXPECT_EQ(kept.list.subheaders[0].items.size(), 2u);
  });
  LoadAndWait(b);
  OnApp([&] {
    ASSERT_EQ(CurrentFeedUrl(), Address("/b.xml"));
    ASSERT_EQ(feeds()->history().size(), 2u);

    // Back shows A's layout as it was kept: no request that could answer
    // late and replace the feed, no default item chosen again.
    feeds()->GoBack();
    // All of this is checked inside the call that went back, so feed, key and menu must have
    // changed without waiting for the layout service.
    EXPECT_EQ(CurrentFeedUrl(), Address("/a.xml"));
    EXPECT_EQ(layouts()->current_key(), a);
    EXPECT_FALSE(layouts()->has_pending_request());
    // Still two entries: going back moves within the history. Had the default item been opened
    // again, a new entry could have been added.
    EXPECT_EQ(feeds()->history().size(), 2u);
    EXPECT_EQ(menu().section(1).categoryMenu.items.size(), 2u);
    // The menu's clicks choose from the list on show.
    ASSERT_TRUE(layouts()->GetCurrentLayout());
    EXPECT_EQ(layouts()->GetCurrentLayout()->key(), a);

    // Going forward mirrors this: the layout of B returns from its own entry, with its single
    // item.
    feeds()->GoForward();
    EXPECT_EQ(CurrentFeedUrl(), Address("/b.xml"));
    EXPECT_EQ(layouts()->current_key(), b);
    EXPECT_FALSE(layouts()->has_pending_request());
    EXPECT_EQ(menu().section(1).categoryMenu.items.size(), 1u);
  });
  // One request for each layout over the whole test shows that neither step through the history
  // fetched one again.
  EXPECT_EQ(server.RequestsFor("/shopA").size(), 1u);
  EXPECT_EQ(server.RequestsFor("/shopB").size(), 1u);
}

// Requests to the layout services.

TEST_F(LayoutManagerTest, ASignedInPersonsLayoutRequestsCarryTheSession) {
  struct Case {
    const char* name;
    bool signed_in;
  } cases[] = {{"signed out", false}, {"signed in", true}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case has its own path, /signed0 and /signed1. With a shared path the second load would
    // find its key already on show and send nothing.
    const std::string path = "/signed" + std::to_string(n++);
    server.Route(path, TestHttpServer::Response::Text(kLayoutBody, "text/xml"));
    OnApp([&] {
      LoginManager& login = LoginManager::Instance();
      // Both cases start signed out, whatever an earlier case or test left in the shared login
      // manager.
      login.ResetForTesting();
      if (c.signed_in) {
        login.LoginFromScript(u"5", u"sess-9", u"secret-9");
        login.SetState(kLoginStateLoggedIn);
      }
    });
    LoadAndWait({u"Places", Address(path)});
    const auto requests = server.RequestsFor(path);
    ASSERT_EQ(requests.size(), 1u);
    // Both headers are tied to the same condition, so a signed-out request must carry neither.
    EXPECT_EQ(requests[0].HasHeader("Session"), c.signed_in);
    EXPECT_EQ(requests[0].HasHeader("Signature"), c.signed_in);
    if (c.signed_in) {
      EXPECT_EQ(requests[0].Header("Session"), "sess-9");
      // The signature is the hex HMAC-SHA256 of the request's body with the session's secret as
      // the key. The request has no body, so the empty string is what gets signed.
      EXPECT_EQ(requests[0].Header("Signature"),
                WideToUtf8String(HmacSha256Hex(u"secret-9", std::string())))
          << "the empty body signed";
    }
  }
  // The login manager is shared by the whole process, so the session is dropped here or later
  // tests would send these headers.
  OnApp([] { LoginManager::Instance().ResetForTesting(); });
}

TEST_F(LayoutManagerTest, TheLayoutServicesRequestsAreFiledWithTheirService) {
  server.Route("/favorites", TestHttpServer::Response::Text("<not a layout", "text/xml"));
  // The three service addresses are pointed at the test server, so that loading them is recognised
  // as a request to the service.
  SetSettingOverride(u"Pyrrax", u"kServiceShoppingLayout", Address("/shop"));
  SetSettingOverride(u"Pyrrax", u"kServiceFavoritesLayout", Address("/favorites"));
  SetSettingOverride(u"Pyrrax", u"kServiceDiscoverChannelSet", Address("/channels"));
  // Returns a copy, so the numbers stay put while the log moves on. A service without an entry
  // gives a fresh event whose counts are all 0, and the checks need no null case.
  auto event = [](OrvellaService service) {
    UserActivityLog::ServiceMonitoringEvent found;
    found.set_service_name(service);
    for (const auto& e : SharedStatsLog::Instance().log().service_monitoring_events())
      if (e.service_name() == service)
        found = e;
    return found;
  };
  // The log is shared and may hold loads from before, so it is emptied before anything is counted.
  OnApp([] { SharedStatsLog::Instance().Reset(); });
  LoadAndWait({u"Shopping", Address("/shop")});
  // The body is served with a good status but is no document, so it has to count against the
  // service and not as a success.
  LoadAndWait({u"Places", Address("/favorites")});
  OnApp([&] {
    // Cancelled before its answer: counted as timed out.
    layouts()->LoadLayout({u"Channels", Address("/channels?set=1")});
    layouts()->CloseLayout();
    // An address of no layout service files nothing.
    const int events = SharedStatsLog::Instance().log().service_monitoring_events_size();
    // /shop2 is on the same host as the configured services, so it is the path that decides that
    // nothing is filed.
    layouts()->LoadLayout({u"Shopping", Address("/shop2")});
    layouts()->CloseLayout();
    EXPECT_EQ(SharedStatsLog::Instance().log().service_monitoring_events_size(), events);

    const auto shopping = event(kServiceShoppingLayout);
    EXPECT_EQ(shopping.num_success_responses(), 1);
    EXPECT_EQ(shopping.num_error_responses() + shopping.num_no_network_failures(), 0);
    const auto favorites = event(kServiceFavoritesLayout);
    EXPECT_EQ(favorites.num_success_responses(), 0);
    EXPECT_EQ(favorites.num_error_responses() + favorites.num_no_network_failures(), 1)
        << "not a document";
    const auto channels = event(kServiceDiscoverChannelSet);
    // The two counts are added, so the cancelled request may be filed as either, but only once.
    EXPECT_EQ(channels.num_timeouts() + channels.num_no_network_failures(), 1);
  });
  // TearDown removes only the overrides of the site hosts group, so this group has to be removed
  // by the test.
  RemoveSettingOverrides(u"Pyrrax");
}

// Template fields.

TEST_F(LayoutManagerTest, AddressesAreFilledFromTheConfigurationsFields) {
  OnApp([&] {
    // The value has a space in it to show that fields are encoded: "beta site" must arrive as
    // beta%20site.
    SharedServiceMgr::Instance().localConfig->Set(kPrefEnvSite, u"beta site",
                                                  PropertyGroup::kChangeUser);
    const auto& values = PyrraxConfig::Instance().GetUrlTemplateValues();
    // With an empty id, the cases that withhold it would pass without showing anything, so the
    // test stops here in that case.
    ASSERT_FALSE(values.at(u"{ovGuid}").empty()) << "an installation id to withhold";
    const std::u16string fields =
        u"?v={ovVersion}&g={ovGuid}&l={ovLocale}&p={ovPid}&f={ovHasFlash}&s={ovSite}";
    // Builds the expected query. Without identification the g and p parameters keep their names
    // and lose their values, as in "&g=&l=", while version, locale, Flash and site are filled in
    // for any host.
    auto filled = [&](bool identified) {
      std::u16string text = u"?v=" + UrlEncode(values.at(u"{ovVersion}")) + u"&g=";
      if (identified)
        text += UrlEncode(values.at(u"{ovGuid}"));
      text += u"&l=" + UrlEncode(values.at(u"{ovLocale}")) + u"&p=";
      if (identified)
        text += UrlEncode(values.at(u"{ovPid}"));
      return text + u"&f=" + UrlEncode(values.at(u"{ovHasFlash}")) + u"&s=beta%20site";
    };
    struct Case {
      const char* name;
      std::u16string address;
      bool identified;
    } cases[] = {
        {"the maker's host", u"https://shopping.orvella.com/s", true},
        // Installation ids go to the maker's hosts only.
        {"another host", u"https://photos.example/s", false},
        {"the maker's host over http", u"http://shopping.orvella.com/s", false},
    };
    // The fixture lets plain http count as the maker's. That is turned off here, which is what
    // makes the third case lose its ids on the same host name as the first.
    SetSettingOverride(kSiteHostsSettingsGroup, kTrustHttpKey, u"false");
    SetSettingOverride(kSiteHostsSettingsGroup, kTrustedHostsKey, u"orvella.com");
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      // Only the query differs from the input, so the expansion must leave the address before it
      // untouched.
      EXPECT_EQ(layouts()->ExpandKey({u"Shopping", c.address + fields}).address,
                c.address + filled(c.identified));
    }
    // The site was written to the shared local configuration, which the fixture does not clean up.
    SharedServiceMgr::Instance().localConfig->Remove(kPrefEnvSite, PropertyGroup::kChangeUser);
  });
}

// The search box.

TEST_F(LayoutManagerTest, ALayoutsSearchBoxDressesItsCategorysProvider) {
  OnApp([&] {
    SearchProvider* provider = layouts()->ProviderForCategory(u"Shopping");
    ASSERT_TRUE(provider) << "the registry's Shopping provider";
    SearchLayer& search = ui->GetHudLayer()->upperNav.searchLayer;
    // The provider's place in the search menu is found once and used to reach its entry below.
    const int32_t index = search.menu.IndexOf(provider);
    ASSERT_GE(index, 0);
    // The address and name are copied before the layout is applied, since the provider itself is
    // changed by it and the old values are needed after closing.
    const std::u16string configured = provider->GetUrl();
    const std::u16string name = provider->GetName();
    const BitmapPtr icon = Bitmap::CreateBlank(16, 16, 0);

    Layout layout;
    layout.category = u"Shopping";
    layout.address = u"https://shopping.orvella.com/box";
    layout.searchbox.text.title = u"Deals";
    layout.searchbox.icon.reg = icon;
    layout.searchbox.action.layout = u"https://shopping.orvella.com/find?q={searchTerms}";
    layouts()->SetCurrentKey(layout.key());
    layouts()->ApplyNewLayout(layout);
    // The provider takes the address of the box's layout action as written, with {searchTerms}
    // still in it to be filled in at search time.
    EXPECT_EQ(provider->GetUrl(), layout.searchbox.action.layout);
    EXPECT_EQ(provider->GetName(), name) << "feeds and the history find it by its name";
    const SearchMenuButton& entry = *search.menu.entries[static_cast<size_t>(index)];
    EXPECT_EQ(entry.labelText, u"Deals");
    EXPECT_EQ(entry.icon_image().bitmap, icon);
    // Applying the layout also selects its category's provider in the search menu; the test itself
    // never selects one.
    EXPECT_EQ(search.menu.GetSelectedProvider(), provider);
    EXPECT_EQ(search.providerIcon.image().bitmap, icon) << "the field shows the chosen look";

    // Closing gives the provider its own address and look back.
    layouts()->CloseLayout();
    // The same entry is read again after closing, so this shows that the change is undone in
    // place.
    EXPECT_EQ(provider->GetUrl(), configured);
    EXPECT_EQ(entry.labelText, name);
    EXPECT_NE(entry.icon_image().bitmap, icon);
  });
}

// Feeds that actions open.

TEST_F(LayoutManagerTest, AnActionsFeedTakesTheLayoutsBackgroundTitleAndFragment) {
  RouteFeed("/deals.xml");
  OnApp([&] {
    // Whether a feed counts as a search depends on this field's text and its chosen provider, so
    // each case sets both before opening one.
    SearchLayer& search = ui->GetHudLayer()->upperNav.searchLayer;
    SearchProvider* shopping = layouts()->ProviderForCategory(u"Shopping");
    ASSERT_TRUE(shopping);
    Layout layout;
    layout.category = u"Shopping";
    layout.address = u"https://shopping.orvella.com/deals";
    layout.background.image.url = u"https://shopping.orvella.com/bg.jpg";
    layout.list.subheaders.resize(1);
    layout.list.currentSubheader = 0;
    for (const char16_t* title : {u"Red", u"Blue"}) {
      LayoutItem item;
      item.text.title = title;
      layout.list.subheaders[0].items.push_back(item);
    }
    layouts()->SetCurrentKey(layout.key());
    layouts()->ApplyNewLayout(layout);

    // A feed counts as a search only with text in the field, the category's
    // provider chosen and the list's first item selected.
    struct Case {
      const char* name;
      std::u16string text;
      bool own_provider;
      int32_t item;
      bool search;
    } cases[] = {
        {"text, own provider, first item", u"red shoes", true, 0, true},
        {"no text", u"", true, 0, false},
        {"white space only", u"  ", true, 0, false},
        {"another provider", u"red shoes", false, 0, false},
        {"second item", u"red shoes", true, 1, false},
    };
    int n = 0;
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      // The selection is written straight into the layout on show. SelectItem would also log it
      // and could run the item's action.
      layouts()->GetCurrentLayout()->list.subheaders[0].defaultItem = c.item;
      search.SetSearchText(c.text);
      if (c.own_provider)
        search.SelectProvider(shopping->GetName());
      else
        search.menu.SelectProvider(SearchProviders::Instance().defaultProvider);
      // Each case opens its own address, ?n=0, ?n=1 and so on, so a feed left from the case before
      // cannot pass for the new one.
      const std::u16string address =
          Address("/deals.xml") + u"?n=" + Utf8ToWideString(std::to_string(n++));
      // The third argument does not become the feed's title: the check below expects the title of
      // the selected item, Red or Blue.
      layouts()->OpenFeed(address, u"&f=Shopping&c=deals", u"Finding deals");
      ContentFeedPtr shown = feeds()->GetCurrentFeed();
      ASSERT_TRUE(shown);
      ASSERT_EQ(shown->GetUrl(), address);
      EXPECT_EQ(feeds()->search_opened, c.search);
      // The text is kept as the feed's query only when it counts as a search; in the other cases
      // the query stays empty even with words in the field.
      EXPECT_EQ(shown->searchQuery, c.search ? c.text : u"");
      EXPECT_EQ(shown->title, c.item == 0 ? u"Red" : u"Blue");
      std::u16string background;
      ASSERT_TRUE(shown->GetPropertyGroup());
      // The layout's background travels with the feed as a property. The string is fresh in each
      // case, so an unset property shows up as empty.
      shown->GetPropertyGroup()->Get(u"com.orvella.gfx.background", background);
      EXPECT_EQ(background, layout.background.image.url);
      // Until the wall holds its items, the layout's fragment names it.
      EXPECT_EQ(shown->embedFragment, u"&f=Shopping&c=deals");
      EXPECT_EQ(feeds()->GetEmbedFragmentForFeed(), u"&f=Shopping&c=deals");
    }
    search.SetSearchText(u"");

    // Without a layout on show the feed is plain.
    layouts()->CloseLayout();
    // The layout was closed just before, so there is no background, no selected item and no
    // category to take anything from.
    layouts()->OpenFeed(Address("/deals.xml") + u"?plain", u"", u"");
    ASSERT_TRUE(feeds()->GetCurrentFeed());
    EXPECT_TRUE(feeds()->GetCurrentFeed()->title.empty());
    std::u16string background;
    feeds()->GetCurrentFeed()->GetPropertyGroup()->Get(u"com.orvella.gfx.background", background);
    EXPECT_TRUE(background.empty());
  });
}

TEST_F(LayoutManagerTest, AReloadTreatsALayoutsFragmentAsOutsideInput) {
  RouteFeed("/deals.xml");
  OnApp([&] {
    Layout layout;
    layout.category = u"Shopping";
    layout.address = u"https://shopping.orvella.com/deals";
    layouts()->SetCurrentKey(layout.key());
    layouts()->ApplyNewLayout(layout);
    // A service's layout cannot make a reload list a folder of this computer.
    layouts()->OpenFeed(Address("/deals.xml"), u"&f=Local&c=/etc", u"");
    // The fragment must really be in place first, or the reload below would have nothing to
    // refuse.
    ASSERT_EQ(feeds()->GetEmbedFragmentForFeed(), u"&f=Local&c=/etc");
    // Requests from applying the layout or opening the feed are dropped, so that one found below
    // could only come from the reload.
    ui->GetSidebarMenuController()->requests.clear();
    feeds()->Reload();
    // A reload that acted on the fragment would ask the side menu for the Local category at /etc.
    // No request at all may appear.
    EXPECT_TRUE(ui->GetSidebarMenuController()->requests.empty());
  });
}

}  // namespace
}  // namespace lumetra
