// The side menu in a whole wall view: sections opening and closing on the
// manual clock, header clicks, rows of the category menu running their
// items' actions, Places asking for a login, and layout buttons.

#include "src/core/views/sidebar/sidebar_menu.h"

#include <string>

#include <gtest/gtest.h>

#include "src/core/account/collection_manager.h"
#include "src/core/account/login_manager.h"
#include "src/core/app/in_memory_property_group.h"
#include "src/core/app/shared_service_mgr.h"
#include "src/core/app/utf.h"
#include "src/core/feeds/content_feed.h"
#include "src/core/service/stats_log.h"
#include "src/core/toolkit/button.h"
#include "src/core/toolkit/uiparts/ui_parts.h"
#include "src/core/views/feed_controller.h"
#include "src/core/views/hud_layer.h"
#include "src/core/views/sidebar/layout_button.h"
#include "src/core/views/sidebar/layout_manager.h"
#include "src/core/views/sidebar/panel_container.h"
#include "src/core/views/sidebar/sidebar_menu_section.h"
#include "src/core/views/wall_layer.h"
#include "tests/support/app_thread.h"
#include "tests/support/stats_events.h"
#include "tests/support/test_resource_folder.h"
#include "tests/support/wall_view.h"

namespace lumetra {
namespace {

// A Channels layout: a list header, a row subheader and a subheader with
// three items, the second the default, the third opening a page.
Layout ChannelsLayout() {
  Layout layout;
  layout.category = u"Channels";
  layout.address = u"https://discover.orvella.com/set";
  layout.list.header.text.title = u"Top";
  layout.list.subheaders.resize(2);
  layout.list.subheaders[0].id = u"intro";
  layout.list.subheaders[0].text.title = u"Featured";
  LayoutSubheader& sub = layout.list.subheaders[1];
  sub.id = u"sets";
  sub.text.title = u"Sets";
  for (const char16_t* title : {u"Sunsets", u"Cities", u"Forests"}) {
    LayoutItem item;
    item.parentId = sub.id;
    item.id = title;
    item.text.title = title;
    item.text.count = 3;
    sub.items.push_back(item);
  }
  sub.items[2].action.url = u"http://photos.example/forests";
  sub.defaultItem = 1;
  layout.list.currentSubheader = 1;
  return layout;
}

class SidebarMenuTest : public ovtest::WallView {
 protected:
  void SetUp() override {
    // The atlas is loaded before any part of the interface is made, as at
    // start-up.
    ovtest::RunOnAppThread([] {
      UIParts::Instance().ResetPath();
      UIParts::Instance().Load();
    });
    WallView::SetUp();
    Open();
  }
  void TearDown() override {
    // Logging out empties the managers.
    OnApp([] { LoginManager::Instance().SetState(kLoginStateNotLoggedIn); });
    WallView::TearDown();
  }
  SidebarMenu& menu() const { return ui->GetHudLayer()->sidebarMenu; }
  LayoutManager* layouts() const { return ui->GetLayoutManager(); }
  void Show(const Layout& layout) {
    OnApp([&] {
      layouts()->SetCurrentKey(layout.key());
      layouts()->ApplyNewLayout(layout);
    });
  }
  float SectionHeight(int index) {
    float value = 0;
    OnApp([&] { value = menu().sectionHeights[index].Value(); });
    return value;
  }

  ovtest::TestResourceFolder resources{Utf8ToWideString(OV_SOURCE_DIR "/data/")};
};

TEST_F(SidebarMenuTest, ASectionOpensAndClosesOverThreeTenthsOfASecond) {
  Show(ChannelsLayout());
  Tick(0);
  float full = 0;
  OnApp([&] {
    EXPECT_EQ(menu().selectedIndex, 0);
    EXPECT_TRUE(menu().header(0).expanded);
    EXPECT_TRUE(menu().header(0).highlighted);
    EXPECT_TRUE(menu().header(0).subtitle);
    EXPECT_EQ(menu().section(0).rows.size(), 2u);
    EXPECT_EQ(menu().section(0).categoryMenu.items.size(), 3u);
    EXPECT_EQ(menu().section(0).categoryMenu.selectedIndex, 1);
    full = menu().sectionHeights[0].to;
  });
  ASSERT_GT(full, 0);
  Tick(0.15);
  const float halfway = SectionHeight(0);
  EXPECT_GT(halfway, 0);
  EXPECT_LT(halfway, full);
  Tick(0.16);
  EXPECT_FLOAT_EQ(SectionHeight(0), full);
  float width = 0;
  OnApp([&] {
    width = menu().bounds.width;
    std::u16string published;
    SharedServiceMgr::Instance().systemProperties->Get(SidebarMenu::kWidthProperty, published);
    EXPECT_FALSE(published.empty());
  });
  EXPECT_GT(width, 0);

  // The header of the category on show only folds its section.
  ClickOn(menu().header(0));
  OnApp([&] { EXPECT_FALSE(menu().header(0).expanded); });
  // The next frame lays the menu out and starts the fold.
  Tick(0);
  Tick(0.31);
  EXPECT_FLOAT_EQ(SectionHeight(0), 0);
  ClickOn(menu().header(0));
  Tick(0);
  Tick(0.31);
  EXPECT_FLOAT_EQ(SectionHeight(0), full);
  OnApp([&] {
    EXPECT_EQ(
        ovtest::CountEvents(*ui->GetStatsLog(), StatsLog::kButtonClick, kButtonHudDiscovery), 2);
    EXPECT_EQ(layouts()->current_category(), u"Channels");  // nothing was loaded
  });

  // Closing the layout returns every header to idle.
  OnApp([&] { layouts()->CloseLayout(); });
  Tick(0);
  Tick(0.31);
  OnApp([&] {
    for (int i = 0; i < SidebarMenu::kHeaderCount; ++i) {
      EXPECT_FALSE(menu().header(i).expanded);
      EXPECT_FALSE(menu().header(i).highlighted);
    }
    EXPECT_TRUE(menu().section(0).IsEmpty());
  });
  EXPECT_FLOAT_EQ(SectionHeight(0), 0);
}

TEST_F(SidebarMenuTest, TheWallFollowsTheMenusWidthWhileItChanges) {
  std::shared_ptr<ovtest::RangeFeed> feed;
  OnApp([&] { feed = std::make_shared<ovtest::RangeFeed>(); });
  ShowItems(feed, 30, [](ContentItem&, int) {});
  OnApp([&] { ui->GetFeedController()->SelectItem(wall().cell(0)->item); });
  Tick(0.016);
  // The left edge of the space the wall aims its selection into, as it
  // stands now and as the menu leaves it.
  auto held_left = [&] { return wall().contentArea.x; };
  auto free_left = [&] {
    return ui->GetHudLayer()->GetContentArea(true).x - wall().layoutWindowWidth * 0.5f;
  };
  float before = 0;
  OnApp([&] {
    before = held_left();
    EXPECT_FLOAT_EQ(before, free_left());
  });
  // Opening the section widens the menu over 0.3 s; every step moves the
  // wall's space with it.
  Show(ChannelsLayout());
  for (int frame = 0; frame < 8; ++frame) {
    SCOPED_TRACE(frame);
    Tick(0.05);
    OnApp([&] { EXPECT_FLOAT_EQ(held_left(), free_left()); });
  }
  OnApp([&] {
    EXPECT_GT(held_left(), before) << "the menu grew";
    ui->GetFeedController()->ClearFeed();
    feed.reset();
  });
}

TEST_F(SidebarMenuTest, RowsRunTheirItemsOnReleaseOnly) {
  Show(ChannelsLayout());
  Tick(0);
  Tick(0.4);
  CategoryMenu& rows = menu().section(0).categoryMenu;
  float row_height = 0;
  OnApp([&] { row_height = rows.RowHeight(); });
  ASSERT_GT(row_height, 0);
  // The selected row again: nothing happens.
  ClickOn(rows, 5, row_height * 1.5f);
  OnApp([&] { EXPECT_EQ(rows.selectedIndex, 1); });
  // The first row: the selection moves and the manager follows it.
  ClickOn(rows, 5, row_height * 0.5f);
  OnApp([&] {
    EXPECT_EQ(rows.selectedIndex, 0);
    EXPECT_EQ(layouts()->GetCurrentLayout()->list.subheaders[1].defaultItem, 0);
  });
  // The row that opens a page opens it and keeps the manager's selection.
  ClickOn(rows, 5, row_height * 2.5f);
  OnApp([&] {
    ASSERT_EQ(host.opened.size(), 1u);
    EXPECT_EQ(host.opened[0].url, u"http://photos.example/forests");
    EXPECT_EQ(layouts()->GetCurrentLayout()->list.subheaders[1].defaultItem, 0);
  });
  // The highlight slides to the row at a rate of its own, whatever the
  // frame rate.
  Tick(0.05);
  float y = 0;
  OnApp([&] { y = rows.highlightY; });
  EXPECT_GT(y, 0);
  EXPECT_LT(y, row_height * 2);
  Tick(1);
  Tick(1);
  OnApp([&] { EXPECT_NEAR(rows.highlightY, row_height * 2, 0.01f); });
}

TEST_F(SidebarMenuTest, ACategoryMenuTallerThanItsRoomScrollsByTheWheel) {
  Layout layout = ChannelsLayout();
  LayoutSubheader& sub = layout.list.subheaders[1];
  sub.items.clear();
  for (int i = 0; i < 90; ++i) {
    LayoutItem item;
    item.parentId = sub.id;
    item.id = u"set" + Utf8ToWideString(std::to_string(i));
    item.text.title = u"Set " + Utf8ToWideString(std::to_string(i));
    sub.items.push_back(item);
  }
  sub.defaultItem = 0;
  Show(layout);
  Tick(0);
  Tick(0.4);
  SidebarMenuSection& section = menu().section(0);
  CategoryMenu& rows = section.categoryMenu;
  float row_height = 0;
  OnApp([&] {
    row_height = rows.RowHeight();
    EXPECT_EQ(rows.parent, &section.scroller);
    EXPECT_GT(section.scroller.MaxOffset(), 0) << "90 rows do not fit";
    EXPECT_LT(section.scroller.bounds.height, rows.bounds.height);
    EXPECT_FALSE(section.scroller.scroll_bar.hidden);
    EXPECT_LE(menu().bounds.height, menu().maxHeight);
    EXPECT_EQ(rows.bounds.y, 0) << "a new list starts at the top";
    // The wheel over the rows scrolls them.
    const PlanePoint p = rows.ConvertToWindow(20, row_height * 2);
    window()->HandleMouseMove(NativeEvent{}, 0, p.x, p.y);
  });
  Tick(0);
  OnApp([&] { window()->HandleScrollWheel(NativeEvent{}, 0, 0, -5); });
  for (int i = 0; i < 60; ++i)
    Tick(0.05);
  float offset = 0;
  OnApp([&] { offset = rows.bounds.y; });
  ASSERT_GT(offset, row_height) << "scrolled past the first row";
  // A click picks the row under the pointer, wherever the rows stand.
  const int expected = static_cast<int>((offset + row_height * 0.5f) / row_height);
  // ClickOn counts from the bounds' origin, the scroll offset.
  ClickOn(rows, 5, row_height * 0.5f);
  OnApp([&] {
    EXPECT_EQ(rows.selectedIndex, expected);
    EXPECT_EQ(layouts()->GetCurrentLayout()->list.subheaders[1].defaultItem, expected);
  });
}

TEST_F(SidebarMenuTest, PlacesAsksForALoginFirstAndOpensAfterIt) {
  OnApp([] { LoginManager::Instance().SetState(kLoginStateNotLoggedIn); });
  ClickOn(menu().header(2));
  OnApp([&] {
    SidebarMenuController* controller = ui->GetSidebarMenuController();
    EXPECT_TRUE(controller->pending_places);
    EXPECT_TRUE(layouts()->current_key().empty());
    EXPECT_FALSE(menu().header(2).highlighted);
    PanelContainer* panels = ui->GetPanelContainer();
    EXPECT_TRUE(!panels->loginPanel.hidden || !panels->registrationPanel.hidden);
    // A failed login keeps the request; a good one opens Places.
    LoginManager::Instance().SetState(kLoginStateLoginFailed);
    EXPECT_TRUE(controller->pending_places);
    LoginManager::Instance().SetState(kLoginStateLoggedIn);
    EXPECT_FALSE(controller->pending_places);
    EXPECT_EQ(layouts()->current_category(), u"Places");
  });
}

TEST_F(SidebarMenuTest, PlacesTakesDroppedItemsOnceAndAfterALogin) {
  OnApp([&] {
    ContentFeedPtr feed = ContentFeed::CreateEmpty();
    auto item = std::make_shared<ContentItem>(feed);
    item->guid = u"g1";
    item->link = u"http://photos.example/1";
    auto local_item = std::make_shared<ContentItem>(feed);
    local_item->collectable = false;
    auto drag_of = [](const ContentItemPtr& carried) {
      DragInfo info;
      info.attachments[kDragTypeContentItem] =
          std::make_shared<DragAttachmentT<ContentItemPtr>>(carried);
      return info;
    };
    SidebarMenuHeader& places = menu().header(2);
    SidebarMenuHeader& channels = menu().header(0);
    EXPECT_EQ(places.dragUpdate(drag_of(item)), SidebarMenuHeader::kDropAccepted);
    EXPECT_TRUE(places.dropHover);
    places.dragExit();
    EXPECT_FALSE(places.dropHover);
    // An item of a local folder, a drag without an item, another header.
    EXPECT_EQ(places.dragUpdate(drag_of(local_item)), SidebarMenuHeader::kDropNone);
    EXPECT_EQ(places.dragUpdate(DragInfo()), SidebarMenuHeader::kDropNone);
    EXPECT_EQ(channels.dragUpdate(drag_of(item)), SidebarMenuHeader::kDropNone);

    // Logged out: the drop asks for a login and waits for it.
    LoginManager::Instance().SetState(kLoginStateNotLoggedIn);
    const auto starred = [&] {
      return ovtest::CountEvents(*ui->GetStatsLog(), StatsLog::kItemEvent, kItemStar);
    };
    EXPECT_FALSE(places.dragDrop(drag_of(item)));
    EXPECT_EQ(starred(), 0);
    SidebarMenuController* controller = ui->GetSidebarMenuController();
    EXPECT_EQ(controller->pending_item, item);
    LoginManager::Instance().SetState(kLoginStateLoggedIn);
    // The first change notice after the login completes the drop.
    CollectionManager::Instance().ChangedSignal(DsObjectManager::NotificationList());
    EXPECT_EQ(starred(), 1);
    EXPECT_FALSE(controller->pending_item);
  });
}

TEST_F(SidebarMenuTest, LoggingOutWhilePlacesIsShownEmptiesTheWall) {
  Layout places;
  places.category = u"Places";
  places.address = u"https://places.orvella.com/placesLayout.php";
  places.list.header.text.title = u"Favourites";
  OnApp([&] { LoginManager::Instance().SetState(kLoginStateLoggedIn); });
  Show(places);
  OnApp([&] {
    ContentFeedPtr feed = ContentFeed::CreateEmpty();
    feed->SetUrl(u"http://127.0.0.1:9/favourites.xml");
    ui->GetFeedController()->SetFeed(feed);
    ASSERT_TRUE(layouts()->IsCurrentCategory(u"Places"));
    LoginManager::Instance().SetState(kLoginStateNotLoggedIn);
    EXPECT_FALSE(ui->GetFeedController()->GetCurrentFeed());
    EXPECT_TRUE(ui->IsWallMode());
    StatsLog* log = ui->GetStatsLog();
    EXPECT_EQ(log->pending_change_mode,
              UserActivityLog_ViewModeChangeEvent_ChangeMode_kChangeLogoutInFavoritesFeed);
    // The cached Places layout is gone; Places loads afresh.
    EXPECT_FALSE(layouts()->GetCurrentLayout());
    EXPECT_EQ(layouts()->current_category(), u"Places");
  });
}

TEST_F(SidebarMenuTest, CategoryNamesOutsideTheTableSelectNoHeader) {
  Show(ChannelsLayout());
  Layout home = ChannelsLayout();
  home.category = u"Home";
  OnApp([&] {
    EXPECT_EQ(SidebarMenuController::CategoryIndex(u"Home"), SidebarMenuController::kNoCategory);
    EXPECT_EQ(SidebarMenuController::CategoryIndex(u"channels"),
              SidebarMenuController::kNoCategory);
    menu().SetLayout(home);
    EXPECT_EQ(menu().selectedIndex, SidebarMenuController::kNoCategory);
    EXPECT_FALSE(menu().header(0).expanded);  // the one before collapses
  });
}

TEST_F(SidebarMenuTest, LayoutButtonsTakeTheFirstSourceThatGivesALook) {
  OnApp([&] {
    const BitmapImage part = UIParts::Instance().GetPart("sidebar.item.folder");
    ASSERT_TRUE(part.bitmap);
    LayoutText titled;
    titled.title = u"Go";
    titled.tooltip = u"Go there";
    titled.downColor.baseColor = Color{0, 0, 1, 1};
    LayoutResource resource;
    resource.reg = part;
    LayoutAction action;
    action.url = u"http://photos.example/go";

    // A resource without its pressed state: the title in the pressed colour.
    Button with_resource;
    with_resource.hidden = true;
    ApplyLayoutButton(&with_resource, titled, LayoutIcon(), resource, LayoutFilledRect(), action,
                      u"go", layouts());
    EXPECT_FALSE(with_resource.hidden);
    EXPECT_EQ(with_resource.normal_image().bitmap, part.bitmap);
    ASSERT_TRUE(with_resource.pressed_image().bitmap);
    EXPECT_NE(with_resource.pressed_image().bitmap, part.bitmap);
    EXPECT_EQ(with_resource.tooltip, u"Go there");
    ASSERT_TRUE(with_resource.click_action);
    with_resource.click_action();
    ASSERT_EQ(host.opened.size(), 1u);
    bool named = false;
    for (const StatsLog::Event& e : ui->GetStatsLog()->events())
      named = named || (e.kind == StatsLog::kButtonClick && e.button_name == u"go");
    EXPECT_TRUE(named);

    // Only a title: two text looks.
    Button text_only;
    ApplyLayoutButton(&text_only, titled, LayoutIcon(), LayoutResource(), LayoutFilledRect(),
                      LayoutAction(), u"t", layouts());
    ASSERT_TRUE(text_only.normal_image().bitmap);
    ASSERT_TRUE(text_only.pressed_image().bitmap);
    EXPECT_NE(text_only.normal_image().bitmap, text_only.pressed_image().bitmap);
    EXPECT_FALSE(text_only.click_action);  // an empty action binds nothing

    // A filled rectangle: one bitmap for both.
    LayoutFilledRect filled;
    filled.rect.width = 2;
    filled.rect.height = 1;
    Button line;
    ApplyLayoutButton(&line, LayoutText(), LayoutIcon(), LayoutResource(), filled, LayoutAction(),
                      u"l", layouts());
    ASSERT_TRUE(line.normal_image().bitmap);
    EXPECT_EQ(line.normal_image().bitmap, line.pressed_image().bitmap);
    EXPECT_FLOAT_EQ(line.bounds.width, 2);

    // Nothing to show: the button stays as it was.
    Button untouched;
    untouched.hidden = true;
    ApplyLayoutButton(&untouched, LayoutText(), LayoutIcon(), LayoutResource(), LayoutFilledRect(),
                      action, u"n", layouts());
    EXPECT_TRUE(untouched.hidden);
    EXPECT_FALSE(untouched.click_action);
    ApplyLayoutButton(nullptr, titled, LayoutIcon(), resource, filled, action, u"x", layouts());
  });
}

TEST_F(SidebarMenuTest, ActionsFollowTheirPrecedence) {
  OnApp([&] {
    layouts()->SetCurrentKey({u"Channels", u"https://discover.orvella.com/set"});
    struct Case {
      const char* name;
      LayoutAction action;
      bool callback;
    } cases[] = {
        {"none", [] { LayoutAction a; a.none = true; a.url = u"http://x.example/"; return a; }(),
         false},
        {"fragment only", [] { LayoutAction a; a.embedFragment = u"&f=Home"; return a; }(), false},
        {"page", [] { LayoutAction a; a.url = u"https://x.example/"; return a; }(), true},
        {"no local files", [] { LayoutAction a; a.url = u"file:///etc/passwd"; return a; }(),
         false},
        {"no script", [] { LayoutAction a; a.url = u"javascript:alert(1)"; return a; }(), false},
        {"status", [] { LayoutAction a; a.statusMsg = u"Down"; return a; }(), true},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      EXPECT_EQ(static_cast<bool>(c.action.MakeCallback(layouts())), c.callback);
    }
    // The layout wins over the address; the panel over the status message.
    LayoutAction both;
    both.layout = u"https://discover.orvella.com/other";
    both.url = u"http://photos.example/";
    host.opened.clear();
    both.MakeCallback(layouts())();
    EXPECT_TRUE(host.opened.empty());
    EXPECT_EQ(layouts()->current_address(), u"https://discover.orvella.com/other");
    LayoutAction panel;
    panel.launchRegistrationPanel = true;
    panel.statusMsg = u"Down";
    panel.MakeCallback(layouts())();
    PanelContainer* panels = ui->GetPanelContainer();
    EXPECT_TRUE(!panels->loginPanel.hidden || !panels->registrationPanel.hidden);
    EXPECT_NE(panels->notificationPanel->notice, u"Down");

    // Re-authenticating restores the stored session, before a status message.
    LoginManager& login = LoginManager::Instance();
    LayoutAction again;
    again.reauthenticate = true;
    again.statusMsg = u"Signed out";
    const int32_t restores = login.restore_count();
    std::function<void()> run = again.MakeCallback(layouts());
    ASSERT_TRUE(run);
    run();
    EXPECT_EQ(login.restore_count(), restores + 1);
    EXPECT_NE(panels->notificationPanel->notice, u"Signed out");
  });
}

}  // namespace
}  // namespace lumetra
