// The layout manager against a layout service on the loopback: fetching,
// the per-category cache, refusing addresses of other hosts and answers that
// are not documents, and applying a layout to the wall, the side menu and
// the buttons of the heads-up layer and the lower bar.

#include "src/core/views/sidebar/layout_manager.h"

#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "src/core/app/localization_manager.h"
#include "src/core/app/settings_override.h"
#include "src/core/app/trust.h"
#include "src/core/app/url.h"
#include "src/core/app/utf.h"
#include "src/core/render/bitmap.h"
#include "src/core/service/stats_log.h"
#include "src/core/toolkit/uiparts/ui_parts.h"
#include "src/core/views/hud_layer.h"
#include "src/core/views/sidebar/fail_panel.h"
#include "src/core/views/sidebar/panel_container.h"
#include "src/core/views/sidebar/sidebar_menu.h"
#include "src/core/views/wall_layer.h"
#include "tests/support/test_data.h"
#include "tests/support/test_http_server.h"
#include "tests/support/test_resource_folder.h"
#include "tests/support/wait_deadline.h"
#include "tests/support/wall_view.h"

namespace lumetra {
namespace {

using ovtest::TestHttpServer;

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
      SetSettingOverride(kSiteHostsSettingsGroup, kTrustedHostsKey, u"127.0.0.1");
      UIParts::Instance().ResetPath();
      UIParts::Instance().Load();
    });
    server.Route("/shop", TestHttpServer::Response::Text(kLayoutBody, "text/xml"));
    server.Route("/shop2", TestHttpServer::Response::Text(kLayoutBody, "text/xml"));
    server.Route("/junk", TestHttpServer::Response::Text("<layout><unclosed>", "text/xml"));
    server.Route("/empty", TestHttpServer::Response::Text("", "text/xml"));
    Open();
  }
  void TearDown() override {
    OnApp([] { RemoveSettingOverrides(kSiteHostsSettingsGroup); });
    WallView::TearDown();
  }

  LayoutManager* layouts() const { return ui->GetLayoutManager(); }
  std::u16string Address(const std::string& path) const {
    return Utf8ToWideString(server.Url(path));
  }
  // Loads |key| and waits (within the deadline) until its request ended.
  void LoadAndWait(const LayoutBase::Params& key) {
    OnApp([&] { layouts()->LoadLayout(key); });
    WaitForRequest();
  }
  void WaitForRequest() {
    ovtest::WaitDeadline deadline("the layout request", nullptr);
    const auto limit = std::chrono::steady_clock::now() + ovtest::kWaitDeadline;
    for (;;) {
      bool pending = false;
      OnApp([&] { pending = layouts()->has_pending_request(); });
      if (!pending)
        return;
      ASSERT_LT(std::chrono::steady_clock::now(), limit) << "the layout request never ended";
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  SidebarMenu& menu() const { return ui->GetHudLayer()->sidebarMenu; }

  TestHttpServer server;
  ovtest::TestResourceFolder resources{Utf8ToWideString(OV_SOURCE_DIR "/data/")};
};

TEST_F(LayoutManagerTest, AFetchedLayoutIsCachedAndApplied) {
  const LayoutBase::Params key{u"Shopping", Address("/shop")};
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
  EXPECT_EQ(server.RequestsFor("/shop").size(), 1u);
  LoadAndWait({u"Shopping", Address("/shop2")});
  EXPECT_EQ(server.RequestsFor("/shop2").size(), 1u);
  LoadAndWait(key);
  EXPECT_EQ(server.RequestsFor("/shop").size(), 2u);

  // Leaving for Channels and coming back takes the cached layout.
  OnApp([&] {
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
    layouts()->LoadLayout({u"Shopping", Address("/shop2")});
    EXPECT_TRUE(menu().header(1).expanded);
  });
  WaitForRequest();
  // Channels closes Shopping first: its section empties before the
  // Channels layout arrives.
  server.Route("/channels", TestHttpServer::Response::Delayed(
                                TestHttpServer::Response::Text(kLayoutBody, "text/xml"), 200));
  OnApp([&] {
    layouts()->LoadLayout({u"Channels", Address("/channels")});
    EXPECT_FALSE(menu().header(1).expanded);
    EXPECT_TRUE(menu().section(1).IsEmpty());
    EXPECT_EQ(wall().rows, 0);
  });
  WaitForRequest();
  OnApp([&] {
    EXPECT_TRUE(layouts()->IsCurrentCategory(u"Channels"));
    EXPECT_EQ(menu().selectedIndex, 0);
  });
}

TEST_F(LayoutManagerTest, RestoringAndInvalidating) {
  LoadAndWait({u"Shopping", Address("/shop")});
  Layout kept;
  OnApp([&] {
    kept = *layouts()->GetCurrentLayout();
    kept.ClearAction();
    // The history's copy comes back without its default item chosen again.
    kept.list.subheaders[0].defaultItem = 1;
    layouts()->RestoreLayout(kept);
    EXPECT_TRUE(layouts()->IsCurrentCategory(u"Shopping"));
    EXPECT_EQ(menu().section(1).categoryMenu.selectedIndex, 1);
  });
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
    EXPECT_EQ(layouts()->current_category(), u"Local");
    EXPECT_FALSE(layouts()->has_pending_request());
  });
  EXPECT_EQ(server.Requests().size(), before);
}

TEST_F(LayoutManagerTest, AFailedLayoutSaysWhyAndLeavesTheWallAsItWas) {
  server.Route("/down", TestHttpServer::Response::Status(503, "busy"));
  OnApp([] {
    SetSettingOverride(u"Localization", u"File", Utf8ToWideString(OV_SOURCE_DIR "/data/strings.xml"));
    ASSERT_TRUE(LocalizationManager::Instance()->Init());
  });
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
  OnApp([&] { feed = std::make_shared<ovtest::RangeFeed>(); });
  ShowItems(feed, 3, [](ContentItem&, int) {});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const LayoutBase::Params key{u"Places", c.address};
    LoadAndWait(key);
    OnApp([&] {
      // Nothing is on show, so choosing the category again fetches again.
      EXPECT_TRUE(layouts()->current_key().empty());
      EXPECT_FALSE(layouts()->GetCurrentLayout());
      EXPECT_EQ(menu().selectedIndex, SidebarMenuController::kNoCategory);
      const StatusPanel& status = ui->GetHudLayer()->statusPanel;
      EXPECT_TRUE(status.hidden || status.IsFadingOut()) << "no loading status stays";
      FailPanel& fail = *ui->GetPanelContainer()->failPanel;
      EXPECT_FALSE(fail.hidden) << "the failure panel says why";
      EXPECT_EQ(fail.shown_text(), c.says);
      EXPECT_EQ(feeds()->GetCurrentFeed(), feed) << "the wall keeps its feed";
    });
    // Retry asks again for the same layout; cancel closes the panel and
    // keeps the wall.
    const size_t asked = server.Requests().size();
    OnApp([&] { ui->GetPanelContainer()->failPanel->RetryClicked(); });
    WaitForRequest();
    if (c.address.find(Utf8ToWideString(server.Url("/"))) == 0)
      EXPECT_EQ(server.Requests().size(), asked + 1);
    OnApp([&] {
      ui->GetPanelContainer()->failPanel->CancelClicked();
      EXPECT_EQ(feeds()->GetCurrentFeed(), feed);
    });
  }
}

TEST_F(LayoutManagerTest, TemplateFieldsAreFilledAndLayoutStateKept) {
  OnApp([&] {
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
    layouts()->SetCurrentKey(shown.key());
    layouts()->ApplyNewLayout(shown);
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
    sub.items[2].action.url = u"http://photos.example/page";
    layouts()->SetCurrentKey(layout.key());
    layouts()->ApplyNewLayout(layout);
    layouts()->SelectItem(1, false);
    EXPECT_EQ(layouts()->GetCurrentLayout()->list.subheaders[0].defaultItem, 1);
    host.opened.clear();
    layouts()->SelectItem(2, false);  // opens the page, keeps the selection
    EXPECT_EQ(layouts()->GetCurrentLayout()->list.subheaders[0].defaultItem, 1);
    ASSERT_EQ(host.opened.size(), 1u);
    EXPECT_EQ(host.opened[0].url, u"http://photos.example/page");
    layouts()->SelectItem(3, false);  // one past the end
    layouts()->SelectItem(-1, false);
    EXPECT_EQ(layouts()->GetCurrentLayout()->list.subheaders[0].defaultItem, 1);
    int logged = 0;
    for (const StatsLog::Event& e : ui->GetStatsLog()->events())
      logged += e.kind == StatsLog::kMenuSelection && e.menu == u"Channels" && e.section == u"top";
    EXPECT_EQ(logged, 2);
  });
}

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
    ASSERT_EQ(hud->lowerNav.extraButtons.size(), 1u);
    Button* zero = hud->lowerNav.extraButtons[0].get();
    EXPECT_EQ(zero->parent, &hud->lowerNav);
    EXPECT_TRUE(zero->normal_image().bitmap);

    host.opened.clear();
    spare.click_action();
    tile.arrow_button.click_action();
    zero->click_action();
    ASSERT_EQ(host.opened.size(), 3u);
    EXPECT_EQ(host.opened[0].url, u"http://photos.example/deals");
    EXPECT_EQ(host.opened[1].url, u"http://photos.example/badge");
    EXPECT_EQ(host.opened[2].url, u"http://photos.example/zero");
    std::vector<std::u16string> names;
    for (const StatsLog::Event& e : ui->GetStatsLog()->events()) {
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
    layouts()->ApplyNewLayout(update);
    EXPECT_TRUE(spare.normal_image().bitmap);
    EXPECT_EQ(tile.badge.bitmap, badge_bitmap);
    ASSERT_EQ(hud->lowerNav.extraButtons.size(), 2u);
    hud->lowerNav.layout();
    EXPECT_EQ(hud->lowerNav.extraButtons[1]->position_x,
              hud->lowerNav.extraButtons[0]->bounds.width) << "left to right";

    // Closing takes all of it back.
    layouts()->CloseLayout();
    EXPECT_FALSE(spare.normal_image().bitmap);
    EXPECT_TRUE(hud->lowerNav.extraButtons.empty());
    EXPECT_NE(tile.badge.bitmap, badge_bitmap);
    EXPECT_EQ(tile.badge.bitmap, UIParts::Instance().GetPart("sa.orvella").bitmap);
    host.opened.clear();
    tile.arrow_button.click_action();
    EXPECT_TRUE(host.opened.empty()) << "the badge opens the about panel again";
  });
}

}  // namespace
}  // namespace lumetra
