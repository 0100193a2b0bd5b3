// The search field and its provider menu in a wall view, over a registry
// of three loopback providers: choosing with the arrows, submitting,
// picking a provider, the hint and the icon's size.

#include "src/core/ui/sidebar/search_layer.h"

#include <string>

#include <gtest/gtest.h>

#include "src/core/app/utf.h"
#include "src/core/feeds/search_providers.h"
#include "src/core/service/stats_log.h"
#include "src/core/ui/feed_controller.h"
#include "src/core/ui/hud_layer.h"
#include "src/core/ui/uiparts/ui_parts.h"
#include "tests/src/core/ui/wall_view.h"
#include "tests/support/app_thread.h"
#include "tests/support/test_resource_folder.h"

namespace lumetra {
namespace {

class SearchField : public ovtest::WallView {
 protected:
  void SetUp() override {
    ovtest::RunOnAppThread([] {
      UIParts::Instance().ResetPath();
      UIParts::Instance().Load();
      ClientConfig config;
      for (const char* name : {"Alpha", "Beta", "Gamma"}) {
        ClientConfig::SearchProviderConfig* entry = config.add_search_provider_config();
        entry->set_name(name);
        entry->set_type(ClientConfig_SearchProviderConfig_SearchProviderType_kTypeOpensearch);
        entry->set_url(std::string("http://127.0.0.1:9/") + name + "?q={searchTerms}");
        // With an icon address the template is used as it is, without a
        // description to download.
        entry->set_icon_url("http://127.0.0.1:9/icon.png");
      }
      SearchProviders::Instance().UpdateProvidersFrom(config);
    });
    WallView::SetUp();
    Open();
    // The menu's entries are made on the next turn of the queue.
    Tick(0);
  }
  void TearDown() override {
    WallView::TearDown();
    ovtest::RunOnAppThread([] { SearchProviders::Instance().UpdateProviders(); });
  }
  SearchLayer& field() const { return ui->GetHudLayer()->upperNav.searchLayer; }

  ovtest::TestResourceFolder resources{Utf8ToWideString(OV_SOURCE_DIR "/data/")};
};

TEST_F(SearchField, TheArrowsChooseProvidersRoundTheMenu) {
  OnApp([&] {
    ASSERT_EQ(field().menu.entries.size(), 3u);
    EXPECT_EQ(field().menu.bounds.height, 3 * SearchMenuButton::kHeight);
    field().menu.SetSelectedIndex(-1);
    EXPECT_TRUE(field().keyDown(ovtest::KeyDown(kKeyUpArrow)));
    EXPECT_EQ(field().menu.selectedIndex, 1);
    field().menu.SetSelectedIndex(-1);
    field().keyDown(ovtest::KeyDown(kKeyDownArrow));
    EXPECT_EQ(field().menu.selectedIndex, 0);
    field().keyDown(ovtest::KeyDown(kKeyUpArrow));
    EXPECT_EQ(field().menu.selectedIndex, 2);
    EXPECT_EQ(field().GetSelectedProvider()->GetName(), u"Gamma");
    EXPECT_TRUE(field().menu.entries[2]->selected);
    EXPECT_FALSE(field().menu.entries[2]->mark.hidden);
    EXPECT_TRUE(field().menu.entries[0]->mark.hidden);
    // Other keys go on to the parents.
    EXPECT_FALSE(field().keyDown(ovtest::KeyDown('a')));
    // The field was empty: choosing searched for nothing.
    EXPECT_FALSE(ui->GetFeedController()->GetCurrentFeed());
  });
}

TEST_F(SearchField, SubmittingSearchesWithTheSelectedProvider) {
  OnApp([&] {
    field().menu.SetSelectedIndex(1);
    field().SetSearchText(u"   ");
    field().OpenMenu();
    field().Submit();
    EXPECT_FALSE(ui->GetFeedController()->GetCurrentFeed());
    EXPECT_FALSE(field().menu.hidden);  // white space changes nothing

    field().SetSearchText(u"  red cats ");
    EXPECT_TRUE(field().keyDown(ovtest::KeyDown(kKeyEnter)));
    const ContentFeedPtr& feed = ui->GetFeedController()->GetCurrentFeed();
    ASSERT_TRUE(feed);
    EXPECT_EQ(feed->searchQuery, u"red cats");
    EXPECT_EQ(feed->searchProvider, u"Beta");
    EXPECT_EQ(feed->GetUrl(), u"http://127.0.0.1:9/Beta?q=red%20cats");
    EXPECT_TRUE(field().menu.hidden || field().menu.IsFadingOut()) << "closing";

    // Picking another provider searches again at once with the text.
    field().menu.ChooseIndex(2);
    EXPECT_EQ(ui->GetFeedController()->GetCurrentFeed()->searchProvider, u"Gamma");
    int selections = 0;
    for (const StatsLog::Event& e : ui->GetStatsLog()->events())
      selections += e.kind == StatsLog::kMenuSelection && e.menu == u"Search";
    EXPECT_EQ(selections, 1);
  });
}

TEST_F(SearchField, TypingHidesTheHintAndIconsFitTheirBox) {
  OnApp([&] {
    field().SetBounds(LmRect{0, 0, 260, 24});
    field().layout();
    EXPECT_FALSE(field().hint.hidden);
    InputEvent c;
    c.type = kEventKey;
    c.key = 'x';
    field().keyChar(c);
    EXPECT_EQ(field().GetSearchText(), u"x");
    EXPECT_TRUE(field().hint.hidden);
    c.key = kKeyBackspace;
    field().keyChar(c);
    EXPECT_TRUE(field().GetSearchText().empty());
    EXPECT_FALSE(field().hint.hidden);

    struct Case {
      float w, h, shown_w, shown_h;
    } cases[] = {{40, 10, 20, 5}, {10, 10, 10, 10}, {20, 40, 10, 20}};
    for (const Case& k : cases) {
      SCOPED_TRACE(k.w);
      BitmapImage image(Bitmap::CreateBlank(k.w, k.h, 0));
      field().SetProviderIcon(image);
      EXPECT_FLOAT_EQ(field().providerIcon.bounds.width, k.shown_w);
      EXPECT_FLOAT_EQ(field().providerIcon.bounds.height, k.shown_h);
    }
  });
}

}  // namespace
}  // namespace lumetra
