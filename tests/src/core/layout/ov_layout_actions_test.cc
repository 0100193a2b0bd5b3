// The actions that layout buttons and text links fire, run by the layout
// layer against the wall controller: links open through it and are counted
// in the usage logs, property changes stop short of system properties.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "src/core/app/shared_service_mgr.h"
#include "src/core/app/stored_property_group.h"
#include "src/core/app/string_utils.h"
#include "src/core/feeds/content_feed.h"
#include "src/core/layout/ov_layout_element.h"
#include "src/core/layout/ov_layout_layer.h"
#include "src/core/service/stats_log.h"
#include "src/core/views/feed_controller.h"
#include "tests/support/stats_events.h"
#include "tests/support/wall_view.h"

namespace lumetra {
namespace {

using orvella_layout::LayoutAction;
using orvella_layout::LayoutActionList;

// Leaves scope and name at their defaults; the address travels in |value|.
LayoutAction Goto(const std::u16string& url) {
  LayoutAction action;
  action.kind = orvella_layout::kGotoUrl;
  action.value = url;
  return action;
}

LayoutAction SetProperty(orvella_layout::ActionScope scope, const std::u16string& name,
                         const std::u16string& value) {
  LayoutAction action;
  action.kind = orvella_layout::kSetProperty;
  action.scope = scope;
  action.name = name;
  action.value = value;
  return action;
}

// Sets up an open wall with three items and a layout layer bound to the middle one. That item is
// what the actions with item scope write to.
class LayoutActions : public ovtest::WallView {
 protected:
  void SetUp() override {
    WallView::SetUp();
    Open();
    OnApp([this] { feed = std::make_shared<ContentFeed>(0, u"http://photos.example/feed.xml"); });
    ShowItems(feed, 3, [](ContentItem&, int) {});
    OnApp([this] {
      item = feed->GetItems()[1];
      layer = std::make_unique<OvLayoutLayer>(ui.get());
      layer->SetPropertyGroup(item);
    });
  }
  void TearDown() override {
    // The layer was built with a plain pointer to the controller, so it goes before the controller
    // is closed. The feed is let go after that, and the base class is torn down last.
    OnApp([this] {
      layer.reset();
      item.reset();
      ui->close();
      feed.reset();
    });
    WallView::TearDown();
  }
  int Count(StatsLog::EventKind kind, int32_t id) {
    return ovtest::CountEvents(*ui->GetStatsLog(), kind, id);
  }

  std::shared_ptr<ContentFeed> feed;
  ContentItemPtr item;
  std::unique_ptr<OvLayoutLayer> layer;
};

TEST_F(LayoutActions, ALayoutLinkFromAButtonIsLoggedByNameWithoutLinkOut) {
  // The shared log outlives a single test, so the count is compared with its value beforehand
  // rather than with zero.
  const int32_t linkouts = SharedStatsLog::Instance().GetFeatureUseCount(kFeatureAdLink);
  OnApp([&] {
    // Firing merely queues the run. The actions happen once this block has returned, which is why
    // their effects are checked in a second OnApp.
    layer->FireActions("close-button", OvLayoutElement::kTypeButton,
                       {Goto(u"layout:about")});
    EXPECT_EQ(Count(StatsLog::kButtonClick, -1), 0) << "nothing runs inside the click";
  });
  OnApp([&] {
    const auto& events = ui->GetStatsLog()->events();
    // Counted by hand because the helper matches on an event's id, while a layout button is told
    // apart by its name.
    int named = 0;
    for (const auto& e : events)
      named += e.kind == StatsLog::kButtonClick && e.button_name == u"close-button";
    EXPECT_EQ(named, 1);
    EXPECT_EQ(SharedStatsLog::Instance().GetFeatureUseCount(kFeatureAdLink), linkouts);
    EXPECT_TRUE(host.opened.empty()) << "a layout address stays inside the wall";
  });
}

TEST_F(LayoutActions, AWebLinkFromATextLinkOpensAndCountsTheLinkOut) {
  const int32_t linkouts = SharedStatsLog::Instance().GetFeatureUseCount(kFeatureAdLink);
  OnApp([&] {
    feeds()->SelectItem(item);
    layer->FireActions("title", OvLayoutElement::kTypeText, {Goto(u"http://pages.example/story")});
  });
  OnApp([&] {
    // An assertion, because the next line reads the first entry.
    ASSERT_EQ(host.opened.size(), 1u);
    EXPECT_EQ(host.opened[0].url, u"http://pages.example/story");
    // The same action list fired from a button would be logged as a click; the element type passed
    // to FireActions makes the difference.
    EXPECT_EQ(Count(StatsLog::kButtonClick, -1), 0) << "a text link is no button";
    EXPECT_EQ(Count(StatsLog::kItemEvent, kItemFollowLink), 1);
    EXPECT_EQ(SharedStatsLog::Instance().GetFeatureUseCount(kFeatureAdLink), linkouts + 1);
    EXPECT_EQ(ui->GetStatsLog()->pending_close_mode,
              UserActivityLog_OrvellaCloseEvent_CloseMode_kCloseAttribution);
  });
}

TEST_F(LayoutActions, ARunStopsAtASystemPropertyOrAMissingFeed) {
  OnApp([&] {
    // The first action writes to the item, the second names a system property and ends the run, so
    // the third never writes. Ending differs from skipping: "third" would be set if just the
    // refused action were left out.
    layer->FireActions("b", OvLayoutElement::kTypeButton,
                       {SetProperty(orvella_layout::kScopeItem, u"com.orvella.test.first", u"1"),
                        SetProperty(orvella_layout::kScopeUser, u"sys.locale", u"xx"),
                        SetProperty(orvella_layout::kScopeItem, u"com.orvella.test.third", u"3")});
    // An item without a feed: the user property is written, the feed scope finds nothing to write
    // to, and the run ends before "after".
    auto lone = std::make_shared<ContentItem>();
    layer->SetPropertyGroup(lone);
    layer->FireActions("b", OvLayoutElement::kTypeButton,
                       {SetProperty(orvella_layout::kScopeUser, u"com.orvella.test.user", u"u"),
                        SetProperty(orvella_layout::kScopeFeed, u"com.orvella.test.feed", u"f"),
                        SetProperty(orvella_layout::kScopeUser, u"com.orvella.test.after", u"a")});
    // Both runs are still waiting when the layer returns to |item|. Each must therefore work on
    // the group that was set when it was fired; otherwise the second run would find a feed and go
    // on.
    layer->SetPropertyGroup(item);
  });
  OnApp([&] {
    std::u16string value;
    EXPECT_TRUE(item->Get(u"com.orvella.test.first", value));
    EXPECT_FALSE(item->Get(u"com.orvella.test.third", value)) << "ended at sys.locale";
    PropertyGroup& user = *SharedServiceMgr::Instance().localConfig;
    EXPECT_TRUE(user.Get(u"com.orvella.test.user", value)) << "the action before the feed ran";
    EXPECT_FALSE(user.Get(u"com.orvella.test.after", value)) << "no feed ended the run";
    // The locale may well have a value of its own; what counts is that it is not the one the
    // action carried.
    EXPECT_FALSE(user.Get(u"sys.locale", value) && value == u"xx");
  });
}

TEST_F(LayoutActions, AClickWhoseLayerWentDoesNothing) {
  OnApp([&] {
    layer->FireActions("title", OvLayoutElement::kTypeText, {Goto(u"http://pages.example/gone")});
    // Destroyed in the same block as the click, so the layer is gone by the time the queued run
    // gets its turn. The run has to notice that instead of using the layer.
    layer.reset();
  });
  OnApp([&] { EXPECT_TRUE(host.opened.empty()); });
}

}  // namespace
}  // namespace lumetra
