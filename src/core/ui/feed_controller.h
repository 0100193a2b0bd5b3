#pragma once

// The one owner of the feed a wall view shows and of its selected item.
// Every change of either goes through here and is announced on |changed|
// with the event of the change; the content layer, the bars and the host's
// control listen.
//
// A first form: it switches the feed (keeping the item delegate on the
// current feed), follows the feed's own change notices, keeps the
// selection (at most one item), selects a pending item once the feed holds
// it, opens a feed from an address and returns to the wall. The history,
// the statistics of each change and the status panel's messages come with
// the feed controller's own issue.
//
// Threading: the application thread only.

#include <cstdint>
#include <memory>
#include <string>

#include "src/core/app/signals.h"
#include "src/core/feeds/content_feed.h"

namespace lumetra {

class ContentItemUIDelegate;
class UIController;

class FeedController : public has_slots {
 public:
  enum FeedEvent : int32_t {
    kFeedChanged = 0,
    kFeedUpdated = 1,
    kFeedRedirected = 2,
    kSelectionChanged = 3,
  };

  // Null without an owner or when its item delegate cannot be made.
  static std::unique_ptr<FeedController> Create(UIController* owner);
  ~FeedController() override;
  FeedController(const FeedController&) = delete;
  FeedController& operator=(const FeedController&) = delete;

  const ContentFeedPtr& GetCurrentFeed() const { return currentFeed; }
  ContentItemPtr GetSelectedItem() const { return selection; }

  // Ignored while the content layer's transition runs; selecting the
  // selected item (or nothing when nothing is) emits nothing.
  void SelectItem(const ContentItemPtr& item);
  void DeselectAll();
  void SelectItemById(const std::u16string& guid);
  void ApplyPendingItem(const ContentFeedPtr& feed);

  // Each needs the owner's window shown; otherwise nothing happens.
  void SetFeed(const ContentFeedPtr& feed);
  void ClearFeed() { SetFeed(nullptr); }
  void HandleFeedUpdate(const ContentFeedPtr& feed, FeedEvent event);
  void feedUpdated(std::shared_ptr<ContentFeed> feed);
  // Opens |feed| unless one with the same address and type is shown, and
  // returns to the wall.
  void OpenFeed(const ContentFeedPtr& feed);
  void ReturnToWall(int32_t change_mode);

  ContentItemUIDelegate* item_delegate() const { return itemDelegate.get(); }

  signal2<FeedController*, FeedEvent> changed;
  UIController* const owner;
  std::u16string pending_item_id;
  bool home_requested = false;

 private:
  explicit FeedController(UIController* owner);
  bool HasShownWindow() const;

  std::unique_ptr<ContentItemUIDelegate> itemDelegate;
  ContentFeedPtr currentFeed;
  ContentItemPtr selection;
};

}  // namespace lumetra
