// The search field and its provider menu in a wall view, over a registry
// of three loopback providers: choosing with the arrows, submitting,
// picking a provider, focus and typing through the window, the hint and
// the icon's size.

#include "src/core/views/sidebar/search_layer.h"

#include <string>

#include <gtest/gtest.h>

#include "src/core/app/utf.h"
#include "src/core/feeds/search_providers.h"
#include "src/core/service/stats_log.h"
#include "src/core/toolkit/focus_chain.h"
#include "src/core/toolkit/uiparts/ui_parts.h"
#include "src/core/views/feed_controller.h"
#include "src/core/views/hud_layer.h"
#include "tests/support/app_thread.h"
#include "tests/support/test_resource_folder.h"
#include "tests/support/wall_view.h"

namespace lumetra {
namespace {

// The view is opened on a registry filled beforehand with Alpha, Beta and Gamma, so indices 0 to 2
// in the tests stand for them in that order.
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
        // {searchTerms} is replaced by the percent-encoded query; the provider's name in the path
        // shows in the feed address which provider was used.
        entry->set_url(std::string("http://127.0.0.1:9/") + name + "?q={searchTerms}");
        // With an icon address the template is used as it is, without a
        // description to download.
        entry->set_icon_url("http://127.0.0.1:9/icon.png");
      }
      // Done before the view is set up, so the menu is built from these three providers.
      SearchProviders::Instance().UpdateProvidersFrom(config);
    });
    WallView::SetUp();
    Open();
    // The menu's entries are made on the next turn of the queue.
    Tick(0);
  }
  void TearDown() override {
    WallView::TearDown();
    // The registry is shared and outlives the view, so it is updated again once the view is gone.
    ovtest::RunOnAppThread([] { SearchProviders::Instance().UpdateProviders(); });
  }
  // Looked up through the open view at each call; the reference must not be kept past TearDown.
  SearchLayer& field() const { return ui->GetHudLayer()->upperNav.searchLayer; }

  ovtest::TestResourceFolder resources{Utf8ToWideString(OV_SOURCE_DIR "/data/")};
};

// The index wraps round the three entries and counts from -1 when nothing is selected. Up from -1
// gives -2, which wraps to 1; Down from -1 gives 0; Up from 0 gives -1, which wraps to 2.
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
    // The selected flag and the visible mark must move together, and an entry that is not chosen
    // keeps its mark hidden.
    EXPECT_TRUE(field().menu.entries[2]->selected);
    EXPECT_FALSE(field().menu.entries[2]->mark.hidden);
    EXPECT_TRUE(field().menu.entries[0]->mark.hidden);
    // Other keys go on to the parents.
    EXPECT_FALSE(field().keyDown(ovtest::KeyDown('a')));
    // The field was empty: choosing searched for nothing.
    EXPECT_FALSE(ui->GetFeedController()->GetCurrentFeed());
  });
}

// The query is trimmed before use. A text of nothing but spaces is therefore empty: no feed is
// made and the menu stays open. The text "  red cats " searches for "red cats" and keeps its inner
// space, sent as %20.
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
    // Closing is a fade, so right after Enter the menu may not be hidden yet; both states count as
    // closed.
    EXPECT_TRUE(field().menu.hidden || field().menu.IsFadingOut()) << "closing";

    // Picking another provider searches again at once with the text.
    field().menu.ChooseIndex(2);
    EXPECT_EQ(ui->GetFeedController()->GetCurrentFeed()->searchProvider, u"Gamma");
    int selections = 0;
    for (const StatsLog::Event& e : ui->GetStatsLog()->events())
      selections += e.kind == StatsLog::kMenuSelection && e.menu == u"Search";
    // The one event comes from ChooseIndex. Setting the index directly and submitting with Enter
    // file no menu selection.
    EXPECT_EQ(selections, 1);
  });
}

// Follows one visit to the field through the window's own event handling: click, type, choose,
// search, then a press on the wall. One gain and one loss of focus must be logged for all of it.
TEST_F(SearchField, AClickFocusesTheTextTypingSearchesOnEnterAndAClickElsewhereEndsIt) {
  OnApp([&] {
    field().menu.SetSelectedIndex(0);
    field().SetSearchText(u"old");
    // The press reaches the field itself, which passes the focus on to its text layer.
    EXPECT_TRUE(field().mouseDown(InputEvent{}));
    EXPECT_EQ(window()->focused_layer, &field().text);
    EXPECT_FALSE(field().menu.hidden) << "focus opens the menu";
    EXPECT_EQ(field().text.selection_start(), 0);
    // "old" is 3 characters long, so the selection from 0 to 3 covers it and the first typed
    // character replaces it.
    EXPECT_EQ(field().text.selection_end(), 3) << "the whole query is selected";
    // Typing replaces the selection; the arrows choose without searching.
    for (char16_t c : std::u16string(u"blue boats"))
      window()->HandleChar(NativeEvent{}, c);
    EXPECT_EQ(field().GetSearchText(), u"blue boats");
    // The key goes in through the window while the text has the focus and still moves the menu
    // from 0 to 1. Although the field holds text, no search starts until Enter, unlike picking an
    // entry with ChooseIndex.
    window()->HandleKey(NativeEvent{}, kKeyDownArrow, true, 0);
    EXPECT_EQ(field().menu.selectedIndex, 1);
    EXPECT_FALSE(ui->GetFeedController()->GetCurrentFeed());
    window()->HandleKey(NativeEvent{}, kKeyEnter, true, 0);
    const ContentFeedPtr& feed = ui->GetFeedController()->GetCurrentFeed();
    ASSERT_TRUE(feed);
    EXPECT_EQ(feed->searchQuery, u"blue boats");
    EXPECT_EQ(feed->searchProvider, u"Beta");
    EXPECT_EQ(window()->focused_layer, &field().text) << "the search keeps the focus";
  });
  // A press on the wall takes the focus away and closes the menu.
  OnApp([&] {
    // The search has just closed the menu, so it is opened again to show that losing the focus
    // closes it.
    field().OpenMenu();
    window()->HandleMouseButton(NativeEvent{}, true, 0, 1, 0, window()->bounds.width / 2,
                                window()->bounds.height / 2);
  });
  // Lets a frame pass between press and release, as with a real click.
  Tick(0.016);
  OnApp([&] {
    window()->HandleMouseButton(NativeEvent{}, false, 0, 1, 0, window()->bounds.width / 2,
                                window()->bounds.height / 2);
    EXPECT_NE(window()->focused_layer, &field().text);
    EXPECT_TRUE(field().menu.hidden || field().menu.IsFadingOut());
    int gained = 0, lost = 0;
    for (const StatsLog::Event& e : ui->GetStatsLog()->events()) {
      gained += e.kind == StatsLog::kBackground &&
                e.id == UserActivityLog_BackgroundEvent_BackgroundEventType_kBackgroundSearchGainFocus;
      lost += e.kind == StatsLog::kBackground &&
              e.id == UserActivityLog_BackgroundEvent_BackgroundEventType_kBackgroundSearchLoseFocus;
    }
    // Stays at 1 because the search on Enter kept the focus, so nothing was lost or regained in
    // the middle.
    EXPECT_EQ(gained, 1);
    EXPECT_EQ(lost, 1);
  });
}

// The hint depends on whether the field holds text and not on the focus: it disappears with the
// first character and returns when Backspace removes it, with the focus unchanged.
TEST_F(SearchField, TypingHidesTheHintAndIconsFitTheirBox) {
  OnApp([&] {
    field().SetBounds(LmRect{0, 0, 260, 24});
    field().SetSearchText(u"");
    field().layout();
    EXPECT_FALSE(field().hint.hidden);
    // Without the focus on the text layer, the characters sent to the window would not reach it.
    ASSERT_TRUE(ui->GetFocusChain()->SetFocus(&field().text));
    window()->HandleChar(NativeEvent{}, u'x');
    EXPECT_EQ(field().GetSearchText(), u"x");
    EXPECT_TRUE(field().hint.hidden);
    window()->HandleKey(NativeEvent{}, kKeyBackspace, true, 0);
    EXPECT_TRUE(field().GetSearchText().empty());
    EXPECT_FALSE(field().hint.hidden);
    // Gives up the focus before the icon checks, which need no typing.
    ui->GetFocusChain()->SetFocus(nullptr);

    struct Case {
      // Icons are scaled down to fit a 20 x 20 box with their proportions kept, and never
      // enlarged. 40 x 10 is halved to 20 x 5 and 20 x 40 to 10 x 20, while 10 x 10 stays as it
      // is.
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
