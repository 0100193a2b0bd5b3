/*
 * Drives an item's favourite mark and its share method through the delegate its feed points to,
 * and watches the item's property, the panels, the stats log and a count of edit requests. A
 * change made as the user's goes to the delegate, which acts on it when logged in. When logged out
 * it keeps the item pending, opens a panel, and replays the action once a login has passed through
 * authorising and the collections have arrived. The login and collection managers are shared
 * singletons, so the fixture puts the login state back after each test, and the work runs on the
 * application thread.
 */
#include "src/core/views/content_item_ui_delegate.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <atomic>

#include "src/core/account/attachment_manager.h"
#include "src/core/account/collection_manager.h"
#include "src/core/account/login_manager.h"
#include "src/core/app/http_request.h"
#include "src/core/app/method_invocation.h"
#include "src/core/app/storage.h"
#include "src/core/app/string_utils.h"
#include "src/core/feeds/content_feed.h"
#include "src/core/service/stats_log.h"
#include "src/core/views/sidebar/layout_manager.h"
#include "src/core/views/sidebar/panel_container.h"
#include "src/core/views/ui_controller.h"
#include "src/core/views/wall_layer.h"
#include "tests/support/app_thread.h"
#include "tests/support/fresh_profile.h"

namespace lumetra {
namespace {

// The favourites edits the collection manager sends to the data service,
// counted where requests are made; none leaves the machine.
std::atomic<int> edits_sent{0};
// The end of the address decides, so the host does not matter, and an address with a query after
// the last slash would not be counted.
bool CountEdits(const std::u16string& url, const LocalReadScope&) {
  if (EndsWith(url, u"/Collections/Edit/"))
    ++edits_sent;
  return false;
}

// One wall view with its delegate and a shown feed of one item, in a fresh
// profile, logged out.
class FavoriteFlow : public ::testing::Test {
 protected:
  // The controller and everything it reaches live on the application
  // thread, which its deferred deletions start.
  void SetUp() override {
    // The counter belongs to the file and keeps its value from test to test. It is cleared before
    // the watch is installed, and the watch is installed before Build so that it also sees
    // requests made while the view is being made.
    edits_sent = 0;
    SetHttpRequestWatchForTesting(&CountEdits);
    ovtest::RunOnAppThread([this] { Build(); });
  }
  void TearDown() override {
    // The logout comes first, while the delegate and the view can still react to it. The delegate
    // was created from a plain pointer to the controller, so it is released before owner.
    ovtest::RunOnAppThreadAndFlush([this] {
      LoginManager::Instance().SetState(kLoginStateNotLoggedIn);
      delegate.reset();
      item.reset();
      feed.reset();
      owner.reset();
    });
    // Removed after the flush, so that requests made while things are being torn down still meet
    // the watch.
    SetHttpRequestWatchForTesting(nullptr);
  }
  void Build() {
    profile.OpenSettings();
    owner.reset(UIController::Create());
    LoginManager::Instance().SetState(kLoginStateNotLoggedIn);
    // The panel positions the tests expect follow from this wall of 1000 by 800 and the selection
    // point at (100, 100) set below.
    owner->GetWallLayer()->bounds = LmRect{0, 0, 1000, 800};
    owner->GetWallLayer()->selectionPosition = PlanePoint{100, 100};
    delegate = ContentItemUIDelegate::Create(owner.get());
    feed = ContentFeed::CreateEmpty();
    // This pointer is what sends the item's favourite changes to the delegate. Without it the mark
    // is stored and nothing else happens.
    feed->itemDelegate = delegate.get();
    item = std::make_shared<ContentItem>(feed);
    item->guid = u"photo-1";
    item->link = u"http://photos.example/1";
    // A send panel attaches only items with a thumbnail to show.
    item->thumbnails.push_back(MediaContent{u"http://127.0.0.1:9/1.jpg", {}, {}, -1, -1});
    feed->AddItem(u"http://photos.example/feed", item, true);
  }

  std::u16string Favorite(ContentItem& of) {
    std::u16string value;
    // An absent property reads as "(none)", which keeps it apart from a stored "false".
    return of.Get(kItemFavoriteKey, value) ? value : u"(none)";
  }
  // The ids come in the order of the log, so a comparison checks the sequence and the number of
  // events at once.
  std::vector<int32_t> Logged(StatsLog::EventKind kind) {
    std::vector<int32_t> ids;
    for (const auto& event : owner->GetStatsLog()->events()) {
      if (event.kind == kind)
        ids.push_back(event.id);
    }
    return ids;
  }
  // The user's favourites arrive with the login.
  void LogIn() {
    // Passing through this state arms the replay. Going straight to logged in would replay
    // nothing, as FailedLoginCancelsTheReplay shows.
    LoginManager::Instance().SetState(kLoginStateAuthorizing);
    LoginManager::Instance().SetState(kLoginStateLoggedIn);
    // The collection is in place, still empty, before the signal tells the listeners to look at
    // it.
    CollectionManager::Instance().Apply({Favorites({})}, false);
    CollectionManager::Instance().ChangedSignal.emit({});
  }
  // The id and revision are the same on each call, so the results stand for one collection with
  // different contents: empty at login, holding attachment 40 once the service has answered.
  static CollectionPtr Favorites(std::vector<int64_t> ids) {
    auto favorites = std::make_shared<Collection>();
    favorites->set_id(20);
    favorites->set_revision(1);
    favorites->access = kPrivateAccess;
    favorites->attachmentIds = std::move(ids);
    return favorites;
  }
  // The service's answer to an added favourite: the item is in the
  // favourites as attachment 40.
  void ServiceAddsTheItem() {
    auto attachment = std::make_shared<Attachment>();
    attachment->set_id(40);
    attachment->set_revision(1);
    attachment->contentItem->guid = item->guid;
    attachment->contentItem->link = item->link;
    // The attachment and the collection that names it by id 40 arrive in one batch. The
    // attachment's content item is a different object from the test's item and shares just its
    // guid and link.
    DsObjectManager::HandleDsObjects({attachment, Favorites({40})}, false, false);
  }
  void Star(const std::u16string& value) {
    // kChangeUser marks the change as the person's own. The copied and program modes set the same
    // property without touching the collection.
    item->Set(kItemFavoriteKey, value, PropertyGroup::kChangeUser);
  }
  PanelContainer& panels() { return *owner->GetPanelContainer(); }
  // A layout of |category| on show, as a received one is applied.
  void ShowCategory(const std::u16string& category) {
    LayoutManager* layouts = owner->GetLayoutManager();
    layouts->SetCurrentKey({category, u"https://layouts.orvella.com/" + category});
    Layout layout;
    layout.category = category;
    // The address is read back after the key is set, so that the layout matches the key that is
    // current when it is applied.
    layout.address = layouts->current_address();
    layouts->ApplyNewLayout(layout);
  }

  ovtest::FreshProfile profile;
  std::unique_ptr<UIController> owner;
  std::unique_ptr<ContentItemUIDelegate> delegate;
  ContentFeedPtr feed;
  ContentItemPtr item;
};

TEST_F(FavoriteFlow, StarWhileLoggedOutAsksToRegisterAndReplaysAfterLogin) {
  ovtest::RunOnAppThread([&] {
    Star(u"true");
    // The delegate refuses the value while nobody is logged in, so the property stays absent and
    // the item is remembered for later.
    EXPECT_EQ(Favorite(*item), u"(none)");
    EXPECT_EQ(delegate->pending_favorite(), item);
    EXPECT_FALSE(panels().registrationPanel.hidden);
    EXPECT_TRUE(panels().loginPanel.hidden);
    EXPECT_FLOAT_EQ(panels().registrationPanel.position_x, 100);
    EXPECT_EQ(Logged(StatsLog::kButtonClick),
              std::vector<int32_t>{kButtonMetadataShowRegistrationOrLoginPopup});
    EXPECT_EQ(edits_sent, 0);

    // The shared log outlives a test, so the count is compared with its value just before the
    // login, not with a fixed number.
    const int32_t uses = SharedStatsLog::Instance().GetFeatureUseCount(kFeatureStar);
    LogIn();
    EXPECT_EQ(Favorite(*item), u"true");
    EXPECT_EQ(delegate->pending_favorite(), nullptr);
    // The replay disarms itself, so a later change of the collections does not repeat it. One edit
    // and one star event confirm that it ran once.
    EXPECT_FALSE(delegate->login_replay_armed());
    EXPECT_EQ(edits_sent, 1);
    EXPECT_EQ(Logged(StatsLog::kItemEvent), std::vector<int32_t>{kItemStar});
    EXPECT_EQ(SharedStatsLog::Instance().GetFeatureUseCount(kFeatureStar), uses + 1);
  });
}

TEST_F(FavoriteFlow, ReturningUserGetsTheLoginPanel) {
  ovtest::RunOnAppThread([&] {
    // This stored preference decides between the two panels. A fresh profile lacks it, which is
    // why the test above gets the registration panel.
    ASSERT_TRUE(Storage::Instance().Set(Storage::kPrefs, u"Misc", u"LoggedInAtLeastOnce", u"true"));
    Star(u"true");
    EXPECT_FALSE(panels().loginPanel.hidden);
    EXPECT_TRUE(panels().registrationPanel.hidden);
  });
}

TEST_F(FavoriteFlow, FailedLoginCancelsTheReplay) {
  ovtest::RunOnAppThread([&] {
    Star(u"true");
    LoginManager::Instance().SetState(kLoginStateAuthorizing);
    EXPECT_TRUE(delegate->login_replay_armed());
    LoginManager::Instance().SetState(kLoginStateLoginFailed);
    EXPECT_FALSE(delegate->login_replay_armed());
    // Collections that change after the failure must not bring the star back, since the failed
    // login disarmed the replay.
    CollectionManager::Instance().ChangedSignal.emit({});
    EXPECT_EQ(Favorite(*item), u"(none)");
    EXPECT_EQ(edits_sent, 0);
    // Collections that arrive without a login being authorised replay nothing.
    LoginManager::Instance().SetState(kLoginStateLoggedIn);
    CollectionManager::Instance().ChangedSignal.emit({});
    EXPECT_EQ(Favorite(*item), u"(none)");
  });
}

TEST_F(FavoriteFlow, AuthorizingAnswersNoAndOpensNothing) {
  ovtest::RunOnAppThread([&] {
    LoginManager::Instance().SetState(kLoginStateAuthorizing);
    // A login already under way gives a no without a panel or a logged click, as there is nothing
    // to ask the person for.
    EXPECT_FALSE(delegate->EnsureLoggedIn());
    EXPECT_TRUE(panels().loginPanel.hidden);
    EXPECT_TRUE(panels().registrationPanel.hidden);
    EXPECT_TRUE(Logged(StatsLog::kButtonClick).empty());
    LoginManager::Instance().SetState(kLoginStateCreatingAnonymous);
    // While an anonymous account is being created the answer is yes, unlike in the authorising
    // state.
    EXPECT_TRUE(delegate->EnsureLoggedIn());
  });
}

TEST_F(FavoriteFlow, StarAndUnstarWhileLoggedIn) {
  ovtest::RunOnAppThread([&] {
    LogIn();
    ShowCategory(u"Places");
    WallCell* cell = owner->GetWallLayer()->AddCell(item);

    Star(u"true");
    EXPECT_EQ(Favorite(*item), u"true");
    EXPECT_EQ(edits_sent, 1);
    EXPECT_FALSE(cell->is_highlighted());
    Star(u"true");  // no change, no second edit
    EXPECT_EQ(edits_sent, 1);
    ServiceAddsTheItem();
    // Known as a favourite now: starring again sends nothing.
    item->Remove(kItemFavoriteKey, PropertyGroup::kChangeProgram);
    // The mark was just taken off as a program change, so this is a real change of value again.
    // The edit is held back because the collection already contains the item as attachment 40.
    Star(u"true");
    EXPECT_EQ(edits_sent, 1);

    Star(u"false");
    EXPECT_EQ(edits_sent, 2);
    EXPECT_TRUE(cell->is_highlighted());  // a removed favourite stays marked in Places
    // Four calls to Star gave three events but two edits: an event can be logged for a star that
    // sends nothing.
    EXPECT_EQ(Logged(StatsLog::kItemEvent), (std::vector<int32_t>{kItemStar, kItemStar, kItemUnstar}));
    EXPECT_EQ(Logged(StatsLog::kButtonClick),
              (std::vector<int32_t>{kButtonMetadataStar, kButtonMetadataStar, kButtonMetadataStar}));

    // Removing the mark removes the favourite too.
    Star(u"true");
    item->Remove(kItemFavoriteKey, PropertyGroup::kChangeUser);
    // A star and a removal together raise the count from 2 to 3, so one of them sent nothing. No
    // answer to the earlier unstar has been handed in, and the last collection received still
    // lists attachment 40.
    EXPECT_EQ(edits_sent, 3);

    // Outside Places no cell changes.
    ShowCategory(u"Channels");
    // The highlight from the unstar in Places is still on. It is cleared by hand, or the last
    // check would see the old mark.
    cell->SetHighlight(false);
    Star(u"false");
    EXPECT_FALSE(cell->is_highlighted());
  });
}

TEST_F(FavoriteFlow, ProgramChangesNeverTouchTheCollection) {
  ovtest::RunOnAppThread([&] {
    LogIn();
    for (auto mode : {PropertyGroup::kChangeCopied, PropertyGroup::kChangeProgram}) {
      SCOPED_TRACE(mode);
      item->Set(kItemFavoriteKey, u"true", mode);
      EXPECT_EQ(Favorite(*item), u"true");
      EXPECT_EQ(edits_sent, 0);
      // Taking the mark off makes the second pass a real change instead of setting a value that is
      // already there.
      item->Remove(kItemFavoriteKey, mode);
    }
    EXPECT_TRUE(Logged(StatsLog::kItemEvent).empty());
  });
}

TEST_F(FavoriteFlow, KnownFavouritesAreMarkedAndLogOutClearsTheMarks) {
  ovtest::RunOnAppThread([&] {
    LogIn();
    Star(u"true");
    ServiceAddsTheItem();
    // Another copy of the same item, first used after it was starred.
    auto copy = std::make_shared<ContentItem>(feed);
    copy->guid = item->guid;
    copy->link = item->link;
    // Nothing set the property on this object. Its mark comes from the favourites, whose
    // attachment has the same guid and link.
    EXPECT_EQ(Favorite(*copy), u"true");

    LoginManager::Instance().SetState(kLoginStateNotLoggedIn);
    // The logout clears the mark on the item that was starred and on the copy alike, so no object
    // keeps a mark of the former user.
    EXPECT_EQ(Favorite(*item), u"(none)");
    EXPECT_EQ(Favorite(*copy), u"(none)");
  });
}

TEST_F(FavoriteFlow, ShareOpensASendPanelWithTheItem) {
  ovtest::RunOnAppThread([&] {
    LogIn();
    bool finished = false;
    auto* call = new MethodInvocation;
    call->method = kShareItemMethod;
    call->done = [&finished](const MethodArguments*) { finished = true; };
    item->InvokeMethod(call);
    // The done callback has run by the time InvokeMethod returns. It writes to a local variable,
    // so a later call would find that variable gone.
    EXPECT_TRUE(finished);
    ASSERT_EQ(panels().send_panel_count(), 1u);
    SendPanel* panel = panels().send_panel(0);
    EXPECT_EQ(panel->message.grid.GetItems(), ContentItemList{item});
    // The first panel stands 5 to the right of and 5 below the selection point: 100 + 5 = 105.
    EXPECT_FLOAT_EQ(panel->position_x, 105);
    EXPECT_FLOAT_EQ(panel->position_y, 105);
    EXPECT_EQ(Logged(StatsLog::kButtonClick), std::vector<int32_t>{kButtonMetadataStartMessage});

    // Eleven more requests make twelve, which is over the limit, so the count stops at
    // kMaxSendPanels. Each panel moves 5 further: the one at index 9 is at 100 + 10 * 5 = 150.
    for (int i = 1; i < 12; ++i)
      delegate->ShareItem(item);
    EXPECT_EQ(panels().send_panel_count(), PanelContainer::kMaxSendPanels);
    EXPECT_FLOAT_EQ(panels().send_panel(9)->position_x, 150);
  });
}

TEST_F(FavoriteFlow, ShareWhileLoggedOutIsReplayed) {
  ovtest::RunOnAppThread([&] {
    delegate->ShareItem(item);
    EXPECT_EQ(panels().send_panel_count(), 0u);
    // A share is kept apart from a pending favourite but replayed by the same login.
    EXPECT_EQ(delegate->pending_share(), item);
    LogIn();
    EXPECT_EQ(panels().send_panel_count(), 1u);
    EXPECT_EQ(delegate->pending_share(), nullptr);
  });
}

TEST_F(FavoriteFlow, PanelsStayInsideTheWall) {
  ovtest::RunOnAppThread([&] {
    struct Case {
      PlanePoint selection, offset;
      float width, height;
      PlanePoint expected;
    };
    // The far limit leaves 20 free: 1000 - 300 - 20 = 680 and 800 - 200 - 20 = 580 in the fourth
    // row. In the last, 990 + 5 = 995 is brought back to 1000 - 10 - 20 = 970. A negative
    // coordinate becomes 20, yet 10 + 5 = 15 stays 15, so 20 is not a lower limit for small
    // positive values.
    const Case cases[] = {
        {{100, 100}, {0, 0}, 300, 200, {100, 100}},
        {{100, 100}, {10, 20}, 300, 200, {110, 120}},
        {{-50, -1}, {0, 0}, 300, 200, {20, 20}},
        {{900, 700}, {0, 0}, 300, 200, {680, 580}},
        {{990, 10}, {5, 5}, 10, 10, {970, 15}},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.selection.x);
      owner->GetWallLayer()->selectionPosition = c.selection;
      PlanePoint at = delegate->GetPanelPoint(c.offset, c.width, c.height);
      EXPECT_FLOAT_EQ(at.x, c.expected.x);
      EXPECT_FLOAT_EQ(at.y, c.expected.y);
    }
    // Without a view the offset is used as it is.
    std::unique_ptr<ContentItemUIDelegate> viewless = ContentItemUIDelegate::Create(nullptr);
    PlanePoint at = viewless->GetPanelPoint({7, 8}, 100, 100);
    EXPECT_EQ(at.x, 7);
    EXPECT_EQ(at.y, 8);
  });
}

TEST_F(FavoriteFlow, WithoutDelegateTheMarkIsAPlainProperty) {
  ovtest::RunOnAppThread([&] {
    feed->itemDelegate = nullptr;
    Star(u"true");
    // The person is logged out here, and the mark is still stored, because the refusal comes from
    // the delegate and not from the item.
    EXPECT_EQ(Favorite(*item), u"true");
    EXPECT_EQ(edits_sent, 0);
    EXPECT_TRUE(owner->GetStatsLog()->events().empty());
  });
}

}  // namespace
}  // namespace lumetra
