#pragma once

// The one owner of the feed a wall view shows and of its selected item.
// Every change of either goes through here and is announced on |changed|
// with the event of the change; the content layer, the bars and the host's
// control listen. It keeps the back/forward history, files the modes of
// every feed change in the usage log, drives the status panel while a feed
// loads or turns out empty, and turns location fragments, addresses,
// searches and side-menu categories into feeds.
//
// Fragments and addresses come from outside (the page's address, page
// script): they open feeds with the empty local scope, so they never open a
// local file or folder. Only the history re-opens a local feed, with the
// scope the product's own interface gave it.
//
// Threading: the application thread only.

#include <cstdint>
#include <memory>
#include <string>

#include "src/core/app/signals.h"
#include "src/core/feeds/content_feed.h"
#include "src/core/views/feed_history.h"

namespace lumetra {

class ContentItemUIDelegate;
class SearchProvider;
class StatsLog;
class UIController;

class FeedController : public has_slots {
 public:
  enum FeedEvent : int32_t {
    kFeedChanged = 0,
    kFeedUpdated = 1,
    kFeedRedirected = 2,
    kSelectionChanged = 3,
  };

  // An address with an optional key naming what the value is ("uid": the
  // guid of the item to select).
  struct Location {
    std::u16string address;
    std::u16string key;
    std::u16string value;
  };

  // Null without an owner or when its item delegate cannot be made.
  static std::unique_ptr<FeedController> Create(UIController* owner);
  ~FeedController() override;
  FeedController(const FeedController&) = delete;
  FeedController& operator=(const FeedController&) = delete;

  const ContentFeedPtr& GetCurrentFeed() const { return currentFeed; }
  ContentItemPtr GetSelectedItem() const { return selection; }
  bool HasPreviousItem() const;
  bool HasNextItem() const;
  // While the wall is on show, its centre item (the selected cell's, or one
  // in the middle of the cells in view); otherwise empty.
  ContentItemPtr GetWallCurrentItem() const;

  // Ignored while the content layer's transition runs; selecting the
  // selected item (or nothing when nothing is) emits nothing.
  void SelectItem(const ContentItemPtr& item);
  void DeselectAll();
  void SelectItemById(const std::u16string& guid);
  void ApplyPendingItem(const ContentFeedPtr& feed);
  // Steps over ad items. With |wrap|, the last item is followed by the
  // feed's first item that is not an ad.
  void SelectPreviousItem();
  void SelectNextItem(bool wrap);

  // Each needs the owner's window shown; otherwise nothing happens.
  void SetFeed(const ContentFeedPtr& feed);
  void ClearFeed() { SetFeed(nullptr); }
  void HandleFeedUpdate(const ContentFeedPtr& feed, FeedEvent event);
  void feedUpdated(std::shared_ptr<ContentFeed> feed);
  // Opens |feed| unless one with the same address and type is shown, and
  // returns to the wall.
  void OpenFeed(const ContentFeedPtr& feed);
  void GoBack();
  void GoForward();
  void GoToCurrentEntry();
  // The fallback when nothing can be opened: the channels category.
  void GoHome();
  void ReturnToWall(int32_t change_mode);

  // Location fragments ("&f=Home", "&url=...&guid=..."), as the host's
  // control hands them in and reads them back. What is on show is named by
  // the selected item, else the wall's centre item, else the fragment a
  // layout gave the feed, else the feed itself.
  std::u16string GetEmbedFragmentForFeed();
  std::u16string GetEmbedTitleForFeed() const;
  void SetFeedFromEmbedFragment(const std::u16string& fragment);
  // The fragment of the product's own launch from a page the person opened
  // (the host checks that): its feed may read what |local| allows, the
  // local file or folder that page showed.
  void SetFeedFromLaunchFragment(const std::u16string& fragment, const LocalReadScope& local);
  // |local|: what a feed made here may read; outside input gives none.
  void OpenLocation(const Location& location, const LocalReadScope& local = LocalReadScope());
  void Search(SearchProvider* provider, const std::u16string& query);
  void OpenCategoryFeed(const std::u16string& category, const ContentFeedPtr& feed,
                        const std::u16string& status_text, bool is_search,
                        bool is_layout_override);
  void Reload();

  // History.
  void SaveItemToState();
  void PushHistory(const ContentFeedPtr& feed);
  void SaveLayoutToHistory();
  void UpdateNavButtons();
  void RestoreHistoryEntry(const FeedHistoryEntry& entry);
  void ShowLoadingIfLoading(const ContentFeedPtr& feed);
  const FeedHistory& history() const { return feedHistory; }

  ContentItemUIDelegate* item_delegate() const { return itemDelegate.get(); }

  signal2<FeedController*, FeedEvent> changed;
  UIController* const owner;
  std::u16string pending_item_id;
  bool home_requested = false;
  bool search_opened = false;
  bool first_load = true;

 private:
  enum class HistoryMove { kBack, kForward, kCurrent };

  explicit FeedController(UIController* owner);
  bool HasShownWindow() const;
  void Navigate(HistoryMove move);
  // Sets the pending end mode and records the start mode, both |mode|.
  void RecordFeedModes(int32_t mode);
  // |own|: the fragment is the product's own (a reload), which may reopen a
  // local folder; one from outside never does. |local|: what the feeds it
  // makes may read (nothing for a fragment from outside).
  void OpenFragment(const std::u16string& fragment, bool own, const LocalReadScope& local);
  void LogSearch(const std::u16string& provider, const std::u16string& query);
  // Ends a search that made |feed| current: flags it, tells when it found
  // nothing and returns to the wall.
  void SearchFeedShown(const ContentFeed& feed);

  std::unique_ptr<ContentItemUIDelegate> itemDelegate;
  ContentFeedPtr currentFeed;
  ContentItemPtr selection;
  FeedHistory feedHistory;
};

// A person moves the full-screen view off its selected item: the next slide
// change is logged with |mode| (a SlideChangeMode) and the item's
// deselection now. The caller then selects the new item.
void LogLeavingSelectedItem(const FeedController& feeds, StatsLog& log, int32_t mode);

}  // namespace lumetra
