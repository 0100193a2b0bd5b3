/*
 * Switches the current feed and the selection, and signals each change to the listeners. SetFeed
 * detaches the old feed, attaches the new one and ends in HandleFeedUpdate, which emits the event
 * and then retries a pending item. Notices from the feed itself take that same last step through
 * feedUpdated.
 */
#include "src/core/ui/feed_controller.h"

#include "src/core/app/application_thread.h"
#include "src/core/render/window.h"
#include "src/core/service/active_feed_config.h"
#include "src/core/service/stats_log.h"
#include "src/core/ui/content_item_ui_delegate.h"
#include "src/core/ui/content_layer.h"
#include "src/core/ui/ui_controller.h"

namespace lumetra {

std::unique_ptr<FeedController> FeedController::Create(UIController* owner) {
  if (!owner)
    return nullptr;
  std::unique_ptr<FeedController> made(new FeedController(owner));
  // The constructor cannot report failure, so a missing delegate is caught here.
  if (!made->itemDelegate)
    return nullptr;
  return made;
}

FeedController::FeedController(UIController* owner)
    : owner(owner), itemDelegate(ContentItemUIDelegate::Create(owner)) {}

FeedController::~FeedController() {
  // The feed is shared and may outlive this controller, so its connection and its plain delegate
  // pointer are cut. The pointer is cleared only if it is still ours.
  if (currentFeed) {
    currentFeed->feedChanged.disconnect(this);
    if (currentFeed->itemDelegate == itemDelegate.get())
      currentFeed->itemDelegate = nullptr;
  }
}

bool FeedController::HasShownWindow() const {
  Window* window = owner->GetWindow();
  return window && window->IsShown();
}

void FeedController::SelectItem(const ContentItemPtr& item) {
  DCHECK_ON_APPLICATION_THREAD();
  // A request during the transition is dropped, not queued. DeselectAll has no such check.
  if (owner->GetContentLayer() && owner->GetContentLayer()->transition_state() ==
                                      ContentLayer::kTransitionRunning)
    return;
  if (item == selection)
    return;
  selection = item;
  changed(this, kSelectionChanged);
}

void FeedController::DeselectAll() {
  DCHECK_ON_APPLICATION_THREAD();
  if (!selection)
    return;
  selection.reset();
  changed(this, kSelectionChanged);
}

void FeedController::SelectItemById(const std::u16string& guid) {
  DCHECK_ON_APPLICATION_THREAD();
  // The id is kept until a feed holds the item, so it may be set before the feed has loaded.
  pending_item_id = guid;
  ApplyPendingItem(currentFeed);
}

void FeedController::ApplyPendingItem(const ContentFeedPtr& feed) {
  DCHECK_ON_APPLICATION_THREAD();
  if (!feed || pending_item_id.empty())
    return;
  if (ContentItemPtr item = feed->FindItemByGuid(pending_item_id)) {
    SelectItem(item);
    pending_item_id.clear();
  }
}

void FeedController::SetFeed(const ContentFeedPtr& feed) {
  DCHECK_ON_APPLICATION_THREAD();
  if (!HasShownWindow() || feed == currentFeed)
    return;
  const ContentFeedPtr old = currentFeed;
  // Deselecting comes before the switch: listeners hear kSelectionChanged while GetCurrentFeed
  // still returns the old feed.
  DeselectAll();
  if (old) {
    old->feedChanged.disconnect(this);
    if (old->itemDelegate == itemDelegate.get())
      old->itemDelegate = nullptr;
  }
  // A null feed skips the attaching only; the change is still announced below.
  if (feed) {
    feed->feedChanged.connect(this, &FeedController::feedUpdated);
    feed->itemDelegate = itemDelegate.get();
  }
  currentFeed = feed;
  if (old && owner->IsWallMode())
    owner->GetStatsLog()->HideAllItems();
  if (ActiveFeedConfig* config = owner->GetActiveFeedConfig())
    config->SelectForFeed(feed);
  const FeedEvent event = home_requested ? kFeedRedirected : kFeedChanged;
  // Reset before listeners run, so the request marks one change only.
  home_requested = false;
  HandleFeedUpdate(feed, event);
  if (feed)
    owner->GetStatsLog()->LogStartFeed(feed->GetUrl(), feed->origin);
}

void FeedController::HandleFeedUpdate(const ContentFeedPtr& feed, FeedEvent event) {
  DCHECK_ON_APPLICATION_THREAD();
  // Listeners learn of the feed first, and only then of a selection made in it.
  changed(this, event);
  ApplyPendingItem(feed);
}

void FeedController::feedUpdated(std::shared_ptr<ContentFeed> feed) {
  if (feed == currentFeed)
    HandleFeedUpdate(feed, kFeedUpdated);
}

void FeedController::OpenFeed(const ContentFeedPtr& feed) {
  DCHECK_ON_APPLICATION_THREAD();
  if (!HasShownWindow() || !feed)
    return;
  // Compares address and type, not pointers: a second object for the same feed changes nothing and
  // does not return to the wall either.
  if (currentFeed && currentFeed->GetUrl() == feed->GetUrl() && currentFeed->type == feed->type)
    return;
  SetFeed(feed);
  ReturnToWall(UserActivityLog_ViewModeChangeEvent_ChangeMode_kChangeContextualPivot);
}

void FeedController::ReturnToWall(int32_t /*change_mode*/) {
  DCHECK_ON_APPLICATION_THREAD();
  if (owner->IsWallMode())
    return;
  owner->ShowWall();
}

}  // namespace lumetra
