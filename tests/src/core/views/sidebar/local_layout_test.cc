// The Local category end to end in a wall view: the listing of the first
// place built on a worker thread and applied, a folder's pictures opened
// from it and remembered as the place to reopen, and stale results dropped.

#include "src/core/views/sidebar/local_layout.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "src/core/app/app_data.h"
#include "src/core/app/file_utils.h"
#include "src/core/app/local_read_scope.h"
#include "src/core/app/shared_service_mgr.h"
#include "src/core/app/stored_property_group.h"
#include "src/core/app/utf.h"
#include "src/core/toolkit/uiparts/ui_parts.h"
#include "src/core/views/feed_controller.h"
#include "src/core/views/hud_layer.h"
#include "src/core/views/sidebar/category_menu.h"
#include "src/core/views/sidebar/layout_manager.h"
#include "src/core/views/sidebar/sidebar_menu.h"
#include "tests/support/app_thread.h"
#include "tests/support/test_resource_folder.h"
#include "tests/support/wait_deadline.h"
#include "tests/support/wall_view.h"

namespace lumetra {
namespace {

namespace fs = std::filesystem;

void Touch(const fs::path& path) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << "x";
}

// Stands between the local layout and its listener, the sidebar, and counts
// what the worker threads hand back, so a test can wait for a result that
// must change nothing. Listings can be held and handed on in the order the
// test chooses, as threads that finish in that order would.
class CountingListener : public LocalLayout::Listener {
 public:
  void layoutReady(LocalLayout* source, const Layout& layout) override {
    if (hold_layouts)
      held.push_back(layout);
    else
      next->layoutReady(source, layout);
    ++layouts;
  }
  void HandOn(LocalLayout* source, const std::u16string& address) {
    for (const Layout& layout : held) {
      if (layout.address == address)
        next->layoutReady(source, layout);
    }
  }
  void willLoadFeed(LocalLayout* source, const LocalLayout::Params& key) override {
    ++feeds_asked;
    next->willLoadFeed(source, key);
  }
  void feedReady(LocalLayout* source, const ContentFeedPtr& feed,
                 const LocalLayout::Params& key) override {
    next->feedReady(source, feed, key);
    ++feeds;
  }

  LocalLayout::Listener* next = nullptr;
  bool hold_layouts = false;
  std::vector<Layout> held;
  int layouts = 0;
  int feeds_asked = 0;
  int feeds = 0;
};

class LocalCategory : public ovtest::WallView {
 protected:
  void SetUp() override {
    pictures = profile.home() / "Pictures";
    Touch(pictures / "a.jpg");
    Touch(pictures / "Flat" / "b.jpg");
    Touch(pictures / "Flat" / "c.png");
    Touch(pictures / "Trips" / "2019" / "d.jpg");
    ovtest::RunOnAppThread([] {
      AppData::ResetForTesting();
      UIParts::Instance().ResetPath();
      UIParts::Instance().Load();
    });
    WallView::SetUp();
    Open();
    OnApp([&] {
      LocalLayout& local = *controller()->local_layout;
      counted.next = local.get_listener();
      local.set_listener(&counted);
    });
  }
  LayoutManager* layouts() const { return ui->GetLayoutManager(); }
  SidebarMenuController* controller() const { return ui->GetSidebarMenuController(); }
  // Runs the application thread until |done| holds there, within the
  // deadline; the worker threads post their results to it.
  void WaitUntil(const std::function<bool()>& done, const char* what) {
    ovtest::WaitDeadline deadline(what, nullptr);
    const auto limit = std::chrono::steady_clock::now() + ovtest::kWaitDeadline;
    for (;;) {
      bool ok = false;
      OnApp([&] { ok = done(); });
      if (ok)
        return;
      ASSERT_LT(std::chrono::steady_clock::now(), limit) << what;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  std::u16string PicturesAddress() const {
    const std::u16string root = Utf8ToWideString(pictures.string());
    return u"local:dir-" + root + u":" + root;
  }
  std::u16string StoredAddress() {
    std::u16string stored;
    OnApp([&] { SharedServiceMgr::Instance().localConfig->Get(kLastLocalLayoutKey, stored); });
    return stored;
  }

  fs::path pictures;
  CountingListener counted;
  ovtest::TestResourceFolder resources{Utf8ToWideString(OV_SOURCE_DIR "/data/")};
};

TEST_F(LocalCategory, TheFirstPlaceIsListedAndAFolderOpensOnTheWall) {
  OnApp([&] {
    controller()->ShowLocal();
    EXPECT_EQ(layouts()->current_key(),
              (LayoutBase::Params{u"Local", PicturesAddress()}));
    EXPECT_FALSE(layouts()->has_pending_request());  // no HTTP for Local
    EXPECT_FALSE(ui->GetHudLayer()->statusPanel.hidden);
  });
  WaitUntil([&] { return layouts()->GetCurrentLayout() != nullptr; }, "the Local listing");
  int flat = -1;
  OnApp([&] {
    const PanelLayer& status = ui->GetHudLayer()->statusPanel;
    EXPECT_TRUE(status.hidden || status.IsFadingOut()) << "going";
    const Layout* shown = layouts()->GetCurrentLayout();
    const LayoutList& list = shown->list;
    // Pictures, home and volumes, the separator and the listing.
    ASSERT_EQ(list.subheaders.size(), 5u);
    EXPECT_EQ(list.currentSubheader, 4);
    const LayoutSubheader& content = list.subheaders[4];
    for (size_t i = 0; i < content.items.size(); ++i)
      if (content.items[i].text.title == u"    Flat")
        flat = static_cast<int>(i);
    SidebarMenu& menu = ui->GetHudLayer()->sidebarMenu;
    EXPECT_EQ(menu.selectedIndex, 3);
    EXPECT_TRUE(menu.header(3).expanded);
    EXPECT_EQ(menu.section(3).rows.size(), 5u);
    EXPECT_EQ(menu.section(3).categoryMenu.items.size(), content.items.size());
    EXPECT_EQ(menu.section(3).categoryMenu.selectedIndex, content.defaultItem);
  });
  ASSERT_GE(flat, 0);

  // The folder without subfolders opens its pictures on the wall.
  const std::u16string flat_address =
      u"local:dir-" + Utf8ToWideString(pictures.string()) + u":" +
      Utf8ToWideString((pictures / "Flat").string());
  OnApp([&] {
    layouts()->SelectItem(flat, false);
    EXPECT_EQ(layouts()->current_address(), flat_address);  // at once
  });
  WaitUntil([&] { return ui->GetFeedController()->GetCurrentFeed() != nullptr; },
            "the folder's feed");
  OnApp([&] {
    const ContentFeedPtr& feed = ui->GetFeedController()->GetCurrentFeed();
    EXPECT_EQ(feed->type, ContentSources::kLocalFile);
    EXPECT_EQ(FileUrlToPath(feed->GetUrl()), Utf8ToWideString((pictures / "Flat").string()));
  });
  EXPECT_EQ(StoredAddress(), flat_address);
  // The next Local open lists that folder again.
  OnApp([&] {
    EXPECT_EQ(controller()->ResolveCategoryUri({u"Local", u""}).address, flat_address);
  });
}

TEST_F(LocalCategory, ChoosingTheFolderOnShowOpensItsPictures) {
  OnApp([&] { controller()->ShowLocal(); });
  WaitUntil([&] { return layouts()->GetCurrentLayout() != nullptr; }, "the Local listing");
  int current = -1;
  LayoutAction icon;
  OnApp([&] {
    const LayoutSubheader& content = layouts()->GetCurrentLayout()->list.subheaders.back();
    current = content.defaultItem;
    ASSERT_GE(current, 0);
    EXPECT_EQ(content.items[current].text.title, u"Pictures");
    EXPECT_EQ(content.items[current].action.layout, PicturesAddress());
    const auto group = content.items[current].buttons.find(u"il");
    ASSERT_NE(group, content.items[current].buttons.end());
    icon = group->second.buttons.at(0).action;
    // Its listing came up with it chosen; the wall stays as it was.
    EXPECT_FALSE(ui->GetFeedController()->GetCurrentFeed());
  });
  ASSERT_GE(current, 0);
  // Its section opens.
  Tick(0);
  Tick(0.4);
  CategoryMenu& rows = ui->GetHudLayer()->sidebarMenu.section(3).categoryMenu;
  float row_height = 0;
  OnApp([&] {
    row_height = rows.RowHeight();
    EXPECT_EQ(rows.selectedIndex, current);
  });
  ASSERT_GT(row_height, 0);
  // The person chooses it: a click on its row, which is the one selected;
  // its row chosen after another; its folder icon.
  const struct {
    const char* name;
    std::function<void()> choose;
  } ways[] = {
      {"a click on its row", [&] { ClickOn(rows, 5, row_height * (current + 0.5f)); }},
      {"its row chosen", [&] { OnApp([&] { layouts()->SelectItem(current, false); }); }},
      {"its icon", [&] { OnApp([&] { icon.MakeCallback(layouts())(); }); }},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.name);
    OnApp([&] { ui->GetFeedController()->ClearFeed(); });
    way.choose();
    WaitUntil([&] { return ui->GetFeedController()->GetCurrentFeed() != nullptr; },
              "the folder's feed");
    OnApp([&] {
      const ContentFeedPtr& feed = ui->GetFeedController()->GetCurrentFeed();
      EXPECT_EQ(feed->type, ContentSources::kLocalFile);
      EXPECT_EQ(FileUrlToPath(feed->GetUrl()), Utf8ToWideString(pictures.string()));
      EXPECT_EQ(feed->GetLocalReadScope(), LocalReadScope::ForFolder(feed->GetUrl()));
      // The listing stays on show.
      EXPECT_EQ(layouts()->current_key(), (LayoutBase::Params{u"Local", PicturesAddress()}));
    });
  }
}

TEST_F(LocalCategory, AResultForAnEarlierKeyIsDropped) {
  const std::u16string trips = u"local:dir-" + Utf8ToWideString(pictures.string()) + u":" +
                               Utf8ToWideString((pictures / "Trips").string());
  // Pictures is asked for first, then Trips; their threads may finish in
  // either order.
  const struct {
    const char* name;
    std::u16string first, second;
  } orders[] = {
      {"the earlier listing comes last", trips, PicturesAddress()},
      {"the earlier listing comes first", PicturesAddress(), trips},
  };
  for (const auto& order : orders) {
    SCOPED_TRACE(order.name);
    OnApp([&] {
      counted.hold_layouts = true;
      counted.held.clear();
      counted.layouts = 0;
      layouts()->LoadLayout({u"Local", PicturesAddress()});
      layouts()->LoadLayout({u"Local", trips});
    });
    WaitUntil([&] { return counted.layouts == 2; }, "both Local listings");
    OnApp([&] {
      counted.hold_layouts = false;
      LocalLayout* local = controller()->local_layout.get();
      counted.HandOn(local, order.first);
      counted.HandOn(local, order.second);
      const Layout* shown = layouts()->GetCurrentLayout();
      ASSERT_TRUE(shown);
      EXPECT_EQ(shown->address, trips);
      EXPECT_EQ(layouts()->current_address(), trips);
      const LayoutSubheader& content = shown->list.subheaders.back();
      EXPECT_EQ(content.items.at(1).text.title, u"Trips");
    });
  }
}

TEST_F(LocalCategory, PagesAndServicesCannotOpenLocalFolders) {
  OnApp([&] {
    layouts()->SetCurrentKey({u"Channels", u"https://discover.orvella.com/set"});
    // A service layout's feed action naming a folder opens nothing.
    layouts()->OpenFeed(u"local:volume:" + Utf8ToWideString(pictures.string()), u"", u"");
    EXPECT_EQ(layouts()->current_category(), u"Channels");
    // A page's "layout:" link cannot list a folder, even in Local.
    layouts()->SetCurrentKey({u"Local", PicturesAddress()});
    layouts()->OpenLayoutUri(u"layout:local:volume:/");
    EXPECT_EQ(layouts()->current_address(), PicturesAddress());
  });
  // A folder's feed, had one been asked for, comes from a thread of its own.
  WaitUntil([&] { return counted.feeds == counted.feeds_asked; }, "the feeds asked for");
  OnApp([&] { EXPECT_FALSE(ui->GetFeedController()->GetCurrentFeed()); });
}

}  // namespace
}  // namespace lumetra
