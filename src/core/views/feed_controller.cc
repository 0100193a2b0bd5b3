/*
 * Holds the feed on show and the selected item, and moves both when a fragment, an address, a
 * search, a category or a history step asks for it. Feeds made here go through SetFeed, which
 * moves the signal connection and delegate, records history and then runs HandleFeedUpdate; later
 * changes of the feed enter there through feedUpdated. An item wanted by guid waits in
 * pending_item_id until a feed holds it. Texts for a loading feed and the search flag must be set
 * after SetFeed, because it hides the panel and clears the flag.
 */
#include "src/core/views/feed_controller.h"

#include <charconv>
#include <map>

#include "src/core/app/application_thread.h"
#include "src/core/app/localization_manager.h"
#include "src/core/app/string_utils.h"
#include "src/core/app/url.h"
#include "src/core/app/url_coding.h"
#include "src/core/app/utf.h"
#include "src/core/feeds/java_script_property_group.h"
#include "src/core/feeds/open_search_provider.h"
#include "src/core/feeds/search_provider.h"
#include "src/core/feeds/search_providers.h"
#include "src/core/render/window.h"
#include "src/core/service/pyrrax_config.h"
#include "src/core/service/pyrrax_feed_config.h"
#include "src/core/service/shared_stats_log_updater.h"
#include "src/core/service/stats_log.h"
#include "src/core/service/stats_log_updater.h"
#include "src/core/views/content_item_ui_delegate.h"
#include "src/core/views/content_layer.h"
#include "src/core/views/hud_layer.h"
#include "src/core/views/main_layer.h"
#include "src/core/views/sidebar/layout_manager.h"
#include "src/core/views/sidebar/panel_container.h"
#include "src/core/views/sidebar/sidebar_menu.h"
#include "src/core/views/ui_controller.h"
#include "src/core/views/wall_layer.h"

namespace lumetra {

namespace {

// Shared statistics features of the requests made here.
constexpr int32_t kFeatureOpenLocation = 0;
constexpr int32_t kFeatureSearch = 5;

// Fragments are parsed as the query of this address; only its query is read.
constexpr char16_t kFragmentBase[] = u"http://fragment.invalid/?";
constexpr char16_t kLayoutPrefix[] = u"layout:";
constexpr char16_t kOrvellaPrefix[] = u"orvella:";
constexpr char16_t kLocalPrefix[] = u"local:";
constexpr char16_t kTitleSeparator[] = u" \u00bb ";

// Null is not an ad, so the loops that skip ads stop at the end of the feed.
bool IsAd(const ContentItemPtr& item) { return item && item->advertisement == 1; }

// No items, and the loaded range is the whole of the bounds.
bool IsCompleteAndEmpty(const ContentFeed& feed) {
  // An empty list alone proves nothing, as loading may not have begun. Bounds 0 to 0 with 0 to 0
  // loaded is finished and empty; bounds 0 to 20 with 0 to 0 loaded is not.
  return feed.GetItems().empty() && feed.loadedRange == feed.bounds &&
         feed.loadedRange.begin == feed.loadedRange.end;
}

// What the status panel says of a feed that ended empty because its source
// failed; empty when it simply holds nothing. A search that could not be
// done must not read as one that found nothing.
std::u16string LoadFailureText(const ContentFeed& feed, bool search) {
  const ContentFeed::LoadFailure failure = feed.GetLoadFailure();
  if (failure == ContentFeed::LoadFailure::kNone)
    return {};
  // The message names the host, or the whole address when it has none.
  std::u16string source = GetUrlHost(Url(feed.GetUrl()));
  if (source.empty())
    source = feed.GetUrl();
  const bool unreadable = failure == ContentFeed::LoadFailure::kUnreadable;
  const char* key =
      search ? (unreadable ? "status-panel.search-unreadable" : "status-panel.search-not-loaded")
             : (unreadable ? "status-panel.feed-unreadable" : "status-panel.feed-not-loaded");
  return GetLocalizedStringWithArg(key, source);
}

// A search or a feed that ended empty: why it failed, or that it holds
// nothing.
void ShowEmptyFeed(StatusPanel& status, const ContentFeed& feed, bool search) {
  const std::u16string failed = LoadFailureText(feed, search);
  if (!failed.empty())
    status.ShowNotFoundMessage(failed);
  else if (search)
    status.ShowNoSearchResults();
  else
    status.ShowNoItemsInFeed();
}

// Nothing loaded yet while there is something to load.
bool IsStillLoading(const ContentFeed& feed) {
  return feed.loadedRange.begin >= feed.loadedRange.end && feed.bounds.begin < feed.bounds.end;
}

// A missing key and an empty value both come back as an empty string, so callers test for
// emptiness alone.
std::u16string Lookup(const std::map<std::u16string, std::u16string>& map, const char16_t* key) {
  auto found = map.find(key);
  return found == map.end() ? std::u16string() : UrlDecode(found->second);
}

// The whole text must be a decimal number that fits 32 bits. "12" gives 12, while "", "12x", "-1"
// and "4294967296" all give 0.
uint32_t ParseTypeId(const std::u16string& text) {
  std::string ascii;
  if (!WideToUtf8(text, ascii))
    return 0;
  uint32_t value = 0;
  auto [end, error] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
  return error == std::errc() && end == ascii.data() + ascii.size() ? value : 0;
}

}  // namespace

// Gives null without an owner or when the item delegate cannot be made, so a controller from here
// starts with a delegate.
std::unique_ptr<FeedController> FeedController::Create(UIController* owner) {
  if (!owner)
    return nullptr;
  std::unique_ptr<FeedController> made(new FeedController(owner));
  if (!made->itemDelegate)
    return nullptr;
  return made;
}

FeedController::FeedController(UIController* owner)
    : owner(owner), itemDelegate(ContentItemUIDelegate::Create(owner)) {}

FeedController::~FeedController() {
  // Feeds are shared and can outlive the controller, so the connection and the plain delegate
  // pointer are both withdrawn. The delegate is cleared only while it is still this controller's
  // own.
  if (currentFeed) {
    currentFeed->feedChanged.disconnect(this);
    if (currentFeed->itemDelegate == itemDelegate.get())
      currentFeed->itemDelegate = nullptr;
  }
  pending_item_id.clear();
  feedHistory.Clear();
  selection.reset();
}

// The openings below start with this test. Without a shown window a request is dropped, not kept
// for later.
bool FeedController::HasShownWindow() const {
  Window* window = owner->GetWindow();
  return window && window->IsShown();
}

bool FeedController::HasPreviousItem() const {
  return currentFeed && currentFeed->GetPreviousItem(selection) != nullptr;
}

bool FeedController::HasNextItem() const {
  return currentFeed && currentFeed->GetNextItem(selection) != nullptr;
}

// In wall mode the centred item can stand in for a selection; in the other view the answer is
// null.
ContentItemPtr FeedController::GetWallCurrentItem() const {
  if (!owner->IsWallMode())
    return nullptr;
  WallLayer* wall = owner->GetWallLayer();
  return wall ? wall->GetCenterItem() : nullptr;
}

// A request during a running view switch is dropped and the selection stays. Choosing the selected
// item again sends no signal, so listeners hear real changes only.
void FeedController::SelectItem(const ContentItemPtr& item) {
  DCHECK_ON_APPLICATION_THREAD();
  if (owner->GetContentLayer() && owner->GetContentLayer()->transition_state() ==
                                      ContentLayer::kTransitionRunning)
    return;
  if (item == selection)
    return;
  selection = item;
  changed(this, kSelectionChanged);
}

// Unlike SelectItem this works during a view switch too, so SetFeed can let go of the old feed's
// item at that time.
void FeedController::DeselectAll() {
  DCHECK_ON_APPLICATION_THREAD();
  if (!selection)
    return;
  selection.reset();
  changed(this, kSelectionChanged);
}

void FeedController::SelectItemById(const std::u16string& guid) {
  DCHECK_ON_APPLICATION_THREAD();
  // Replaces an id still waiting. If the feed does not hold the item yet, the id stays and
  // HandleFeedUpdate tries it again at each update.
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

void FeedController::SelectPreviousItem() {
  DCHECK_ON_APPLICATION_THREAD();
  if (!currentFeed || currentFeed->GetItems().empty() || !selection)
    return;
  ContentItemPtr item = currentFeed->GetPreviousItem(selection);
  // With A, ad, ad, B and B selected this walks back to A. When only ads come before, item ends as
  // null and the selection stays.
  while (IsAd(item))
    item = currentFeed->GetPreviousItem(item);
  if (item)
    SelectItem(item);
}

void FeedController::SelectNextItem(bool wrap) {
  DCHECK_ON_APPLICATION_THREAD();
  if (!currentFeed || currentFeed->GetItems().empty() || !selection)
    return;
  const ContentItemPtr following = currentFeed->GetNextItem(selection);
  ContentItemPtr item = following;
  while (IsAd(item))
    item = currentFeed->GetNextItem(item);
  if (item) {
    SelectItem(item);
    return;
  }
  // Wrapping starts again at the first item a person would see: a slideshow
  // never stops on an ad.
  if (!wrap || following)
    return;
  // The first item that is not an ad may be the selected one; SelectItem then does nothing.
  for (const ContentItemPtr& first : currentFeed->GetItems()) {
    if (first && !IsAd(first)) {
      SelectItem(first);
      return;
    }
  }
}

void FeedController::SetFeed(const ContentFeedPtr& feed) {
  DCHECK_ON_APPLICATION_THREAD();
  // The same feed object again is ignored. Null is accepted and leaves no feed on show.
  if (!HasShownWindow() || feed == currentFeed)
    return;
  // Keeps the old feed alive and known after currentFeed is replaced, for the log calls further
  // down.
  const ContentFeedPtr old = currentFeed;
  // Runs while the selection and the history's current entry still belong to the old feed. After
  // DeselectAll the selected guid would be gone, and after PushHistory the entry would be the new
  // feed's.
  SaveItemToState();
  DeselectAll();
  if (old) {
    old->feedChanged.disconnect(this);
    if (old->itemDelegate == itemDelegate.get())
      old->itemDelegate = nullptr;
  }
  LayoutManager* layouts = owner->GetLayoutManager();
  if (feed) {
    feed->feedChanged.connect(this, &FeedController::feedUpdated);
    feed->itemDelegate = itemDelegate.get();
    if (layouts) {
      // Filled in before PushHistory, which builds the history entry from the feed as it stands at
      // that moment.
      feed->category.name = layouts->current_category();
      feed->category.item = layouts->current_address();
    }
    PushHistory(feed);
  }
  currentFeed = feed;
  StatsLog* log = owner->GetStatsLog();
  // The old feed's end is logged before the new feed's start at the bottom, so the two do not
  // overlap in the log.
  if (old) {
    if (owner->IsWallMode())
      log->HideAllItems();
    log->LogEndFeed();
  }
  if (feed) {
    if (StatsLogUpdater* updater = owner->GetStatsLogUpdater()) {
      updater->flush_requested = CurrentLogLimits().send_on_every_feed();
      updater->RunOnce();
    }
  }
  PyrraxFeedConfig* feedConfig = owner->GetActiveFeedConfig();
  if (feedConfig)
    feedConfig->UpdateToFeed(feed);
  // The request for home counts for one feed change. It is cleared before the handlers run, so a
  // feed set from inside them is not reported as redirected too.
  const FeedEvent event = home_requested ? kFeedRedirected : kFeedChanged;
  home_requested = false;
  HandleFeedUpdate(feed, event);
  if (feedConfig && feedConfig->placement().has_layout_url_override()) {
    log->layout_override = true;
    if (layouts)
      layouts->LoadLayout(u"Pyrrax", Utf8ToWideString(feedConfig->placement().layout_url_override()));
  }
  if (feed)
    log->LogStartFeed(feed->GetUrl(), feed->origin);
  // Each new feed drops the search flag. SearchFeedShown raises it again, which is why the search
  // paths call it after SetFeed and not before.
  search_opened = false;
}

// A finished empty feed gets one outcome, tried in order: search, Places, Local, the first load,
// then a plain message. A null feed skips all this and only sends the signal.
void FeedController::HandleFeedUpdate(const ContentFeedPtr& feed, FeedEvent event) {
  DCHECK_ON_APPLICATION_THREAD();
  if (feed) {
    StatusPanel* status = owner->GetHudLayer() ? &owner->GetHudLayer()->statusPanel : nullptr;
    LayoutManager* layouts = owner->GetLayoutManager();
    if (IsCompleteAndEmpty(*feed)) {
      feedHistory.MarkCurrentForRemoval();
      if (search_opened) {
        if (status)
          ShowEmptyFeed(*status, *feed, true);
      } else if (layouts && layouts->IsCurrentCategory(u"Places")) {
        if (status)
          status->ShowNotFoundMessage(
              GetLocalizedString("status-panel.empty-favorites-wall"));
      } else if (layouts && layouts->IsCurrentCategory(u"Local")) {
        // The Local category reports emptiness through the feed's property group instead of the
        // status panel, which is hidden.
        if (JavaScriptPropertyGroup* group = feed->GetPropertyGroup())
          group->Set(u"com.orvella.feed.empty", u"true", PropertyGroup::kChangeCopied);
        if (status)
          status->Hide();
      } else if (first_load) {
        // first_load is cleared below, so the next empty feed gets a message instead of another
        // trip home.
        GoHome();
      } else if (status) {
        ShowEmptyFeed(*status, *feed, false);
      }
    } else if (status) {
      // This also hides the panel for a feed that is still loading. Callers therefore put up their
      // loading or searching text after SetFeed; put up earlier, it would vanish here.
      status->Hide();
    }
    first_load = false;
  }
  // Listeners learn of the feed before ApplyPendingItem can signal a selection, so they are not
  // told of an item whose feed they do not know yet.
  changed(this, event);
  ApplyPendingItem(feed);
}

void FeedController::feedUpdated(std::shared_ptr<ContentFeed> feed) {
  // A notice from a feed that is no longer on show is ignored.
  if (feed == currentFeed)
    HandleFeedUpdate(feed, kFeedUpdated);
}

// Must run before SetFeed, which logs the end of the old feed and the start of the new one.
void FeedController::RecordFeedModes(int32_t mode) {
  StatsLog* log = owner->GetStatsLog();
  log->SetPendingEndMode(mode);
  log->RecordStartMode(mode);
}

void FeedController::OpenFeed(const ContentFeedPtr& feed) {
  DCHECK_ON_APPLICATION_THREAD();
  if (!HasShownWindow() || !feed)
    return;
  // Compares address and type, where SetFeed compares objects. A freshly made feed for the place
  // already on show thus changes nothing and adds no history entry.
  if (currentFeed && currentFeed->GetUrl() == feed->GetUrl() && currentFeed->type == feed->type)
    return;
  RecordFeedModes(UserActivityLog_StartFeedEvent_StartFeedMode_kStartContextualPivot);
  SetFeed(feed);
  ShowLoadingIfLoading(feed);
  ReturnToWall(UserActivityLog_ViewModeChangeEvent_ChangeMode_kChangeContextualPivot);
}

void FeedController::GoBack() { Navigate(HistoryMove::kBack); }
void FeedController::GoForward() { Navigate(HistoryMove::kForward); }
void FeedController::GoToCurrentEntry() { Navigate(HistoryMove::kCurrent); }

void FeedController::Navigate(HistoryMove move) {
  DCHECK_ON_APPLICATION_THREAD();
  if (!HasShownWindow())
    return;
  // Must come before the move below. Afterwards the history stands on another entry, and the item
  // on show would be saved there.
  SaveItemToState();
  FeedHistoryEntry entry;
  bool found = false;
  int32_t mode = 0;
  int32_t change = 0;
  switch (move) {
    case HistoryMove::kBack:
      found = feedHistory.Back(entry);
      mode = UserActivityLog_StartFeedEvent_StartFeedMode_kStartBackButton;
      change = UserActivityLog_ViewModeChangeEvent_ChangeMode_kChangeBackButton;
      break;
    case HistoryMove::kForward:
      found = feedHistory.Forward(entry);
      mode = UserActivityLog_StartFeedEvent_StartFeedMode_kStartForwardButton;
      change = UserActivityLog_ViewModeChangeEvent_ChangeMode_kChangeForwardButton;
      break;
    case HistoryMove::kCurrent:
      found = feedHistory.Current(entry);
      mode = UserActivityLog_StartFeedEvent_StartFeedMode_kStartGotoCurrentFeed;
      change = UserActivityLog_ViewModeChangeEvent_ChangeMode_kChangeGotoCurrentFeed;
      break;
  }
  if (found) {
    RecordFeedModes(mode);
    RestoreHistoryEntry(entry);
    ReturnToWall(change);
  }
  // Called whether or not an entry was found, and after the restore, during which SetFeed itself
  // updates and pushes history. The buttons are set last, from the final position.
  feedHistory.EndNavigation();
  UpdateNavButtons();
  // Back with no earlier entry leads home; forward and current without an entry leave the view
  // alone.
  if (!found && move == HistoryMove::kBack)
    GoHome();
}

void FeedController::RestoreHistoryEntry(const FeedHistoryEntry& entry) {
  DCHECK_ON_APPLICATION_THREAD();
  ContentFeedPtr feed = entry.CreateFeed();
  if (!feed)
    return;
  // The kept copy is shown as it was: loading it again would run its
  // action and default item, and a late answer would replace this feed.
  if (LayoutManager* layouts = owner->GetLayoutManager()) {
    // The layout is put back before SetFeed, because SetFeed copies the layout manager's category
    // and address into the feed and files the current layout with the history entry.
    if (entry.layout.IsEmpty())
      layouts->CloseLayout();
    else
      layouts->RestoreLayout(entry.layout);
  }
  // Set before SetFeed so that the listeners and the history entry find the search already on the
  // feed.
  feed->searchQuery = entry.search_query;
  feed->searchProvider = entry.search_provider;
  SetFeed(feed);
  ShowLoadingIfLoading(feed);
  // Drops an id left from an earlier request even when this entry has none, so that it cannot
  // select an item here later.
  pending_item_id.clear();
  if (!entry.selected_guid.empty()) {
    pending_item_id = entry.selected_guid;
    ApplyPendingItem(feed);
  }
  if (HudLayer* hud = owner->GetHudLayer()) {
    SearchLayer& search = hud->upperNav.searchLayer;
    // Cleared first, so going back to a feed that was no search leaves no old query in the field.
    search.SetSearchText(std::u16string());
    if (!entry.search_query.empty()) {
      search.SelectProvider(entry.search_provider);
      search.SetSearchText(entry.search_query);
    }
  }
}

// Sets no feed itself: it marks the log, shows the notice and has the menu show its channels. A
// home_requested flag raised by the caller stays up until the next SetFeed.
void FeedController::GoHome() {
  DCHECK_ON_APPLICATION_THREAD();
  owner->GetStatsLog()->forced_redirect = true;
  if (PanelContainer* panels = owner->GetPanelContainer(); panels && panels->notificationPanel)
    panels->notificationPanel->ShowLaunchFeedFailed();
  if (SidebarMenuController* menu = owner->GetSidebarMenuController())
    menu->ShowChannels(false);
}

void FeedController::ReturnToWall(int32_t change_mode) {
  DCHECK_ON_APPLICATION_THREAD();
  // Leaving early in wall mode also avoids a pending change mode that no view change would use up.
  if (owner->IsWallMode())
    return;
  StatsLog* log = owner->GetStatsLog();
  // Both log fields are set before ShowWall, so the mode is in place when the view changes.
  log->pending_change_mode = change_mode;
  log->change_mode_pending = true;
  owner->ShowWall();
}

void FeedController::SaveItemToState() {
  DCHECK_ON_APPLICATION_THREAD();
  std::u16string address;
  std::u16string guid;
  // A selected item is saved with its guid, a centred one with its address only, so it does not
  // count as selected. With neither, the history entry keeps what it had.
  if (selection) {
    address = selection->sourceUrl;
    guid = selection->guid;
  } else if (ContentItemPtr centre = GetWallCurrentItem()) {
    address = centre->sourceUrl;
  }
  if (!address.empty())
    feedHistory.UpdateCurrent(address, guid);
}

void FeedController::PushHistory(const ContentFeedPtr& feed) {
  DCHECK_ON_APPLICATION_THREAD();
  if (!feed || feed->GetUrl().empty())
    return;
  // The entry is pushed first because SaveLayoutToHistory attaches the layout to whichever entry
  // is current. A feed without an address gets no entry.
  feedHistory.Push(FeedHistoryEntry::FromFeed(*feed));
  SaveLayoutToHistory();
  UpdateNavButtons();
}

void FeedController::SaveLayoutToHistory() {
  LayoutManager* layouts = owner->GetLayoutManager();
  if (!layouts || layouts->current_category().empty() || layouts->current_address().empty())
    return;
  const Layout* shown = layouts->GetCurrentLayout();
  if (!shown)
    return;
  // Filed under the key current with the feed: a Local folder's feed has
  // its folder's key while the menu shows the Local layout it came from.
  Layout kept = *shown;
  // Only the copy gets the new key; the layout on show keeps its own.
  kept.category = layouts->current_category();
  kept.address = layouts->current_address();
  feedHistory.SetCurrentLayout(kept);
}

void FeedController::UpdateNavButtons() {
  HudLayer* hud = owner->GetHudLayer();
  if (!hud)
    return;
  hud->upperNav.backButton.enabled = !feedHistory.IsAtFirst();
  hud->upperNav.forwardButton.enabled = !feedHistory.IsAtLast();
  hud->upperNav.HistoryButtonsChanged();
}

void FeedController::ShowLoadingIfLoading(const ContentFeedPtr& feed) {
  if (!feed || !IsStillLoading(*feed))
    return;
  if (HudLayer* hud = owner->GetHudLayer())
    hud->statusPanel.ShowLoading();
}

// Goes from the most specific place to the least: the selected item, the centred item, the feed's
// stored fragment, then its launch parameters. Reload feeds the result back into OpenFragment,
// which drops the leading ampersand.
std::u16string FeedController::GetEmbedFragmentForFeed() {
  if (!currentFeed)
    return u"&f=Home";
  if (selection)
    return selection->GetLaunchParameters(true);
  if (ContentItemPtr centre = GetWallCurrentItem())
    return centre->GetLaunchParameters(false);
  if (!currentFeed->embedFragment.empty())
    return currentFeed->embedFragment;
  return currentFeed->GetLaunchParameters(std::u16string());
}

std::u16string FeedController::GetEmbedTitleForFeed() const {
  if (!currentFeed)
    return std::u16string();
  std::u16string title = currentFeed->GetDisplayTitle();
  // The text is made to follow another title, so it starts with the separator: feed "Trees" and
  // item "Oak" give " » Trees » Oak".
  if (!title.empty())
    title = kTitleSeparator + title;
  if (selection && !selection->title.empty())
    title += kTitleSeparator + selection->title;
  return title;
}

// Here the scope is empty, while the launch route passes on its caller's. Both say the fragment is
// not our own, so f=Local opens nothing through either.
void FeedController::SetFeedFromEmbedFragment(const std::u16string& fragment) {
  OpenFragment(fragment, false, LocalReadScope());
}

void FeedController::SetFeedFromLaunchFragment(const std::u16string& fragment,
                                               const LocalReadScope& local) {
  OpenFragment(fragment, false, local);
}

// The first group that is present decides: s with p, then f, then url, otherwise home. A fragment
// with both f=Home and url therefore goes home and the url is not opened.
void FeedController::OpenFragment(const std::u16string& fragment, bool own,
                                  const LocalReadScope& local) {
  DCHECK_ON_APPLICATION_THREAD();
  if (!HasShownWindow())
    return;
  // Leading ampersands are cut, so "&&f=Home" is read as the query f=Home. A fragment made of
  // nothing else becomes an empty query.
  const size_t start = fragment.find_first_not_of(u'&');
  const Url url(kFragmentBase + (start == std::u16string::npos ? u"" : fragment.substr(start)));
  std::map<std::u16string, std::u16string> parameters;
  // A query that cannot be read ends here, before the layout is closed, so the view stays as it
  // was.
  if (!url.GetQueryParameters(parameters))
    return;
  const std::u16string s = Lookup(parameters, u"s");
  const std::u16string p = Lookup(parameters, u"p");
  const std::u16string f = Lookup(parameters, u"f");
  const std::u16string c = Lookup(parameters, u"c");
  const std::u16string k = Lookup(parameters, u"k");
  const std::u16string v = Lookup(parameters, u"v");
  const std::u16string address = Lookup(parameters, u"url");
  std::u16string guid = Lookup(parameters, u"guid");
  const std::u16string cs = Lookup(parameters, u"cs");

  // Done before the branches, since some of them open a layout of their own that a later close
  // would take away.
  if (LayoutManager* layouts = owner->GetLayoutManager())
    layouts->CloseLayout();
  // Cleared by the routes through OpenLocation, which may select an item themselves; deselecting
  // at the end would undo that.
  bool deselect = true;
  SidebarMenuController* menu = owner->GetSidebarMenuController();
  if (!s.empty() && !p.empty()) {
    if (SearchProvider* provider =
            SearchProviders::FindProvider(SearchProviders::Instance().activeProviders, p))
      Search(provider, s);
  } else if (!f.empty()) {
    if (EqualsNoCase(f, u"Home")) {
      // Raised before GoHome so that the next SetFeed reports a redirect and not an ordinary
      // change.
      home_requested = true;
      GoHome();
    } else if (EqualsNoCase(f, u"Local")) {
      // A folder on this computer: only the product's own reload may open
      // it again, never a page's address.
      if (own && menu)
        menu->OpenCategoryWithQuery(u"Local", EnsurePrefix(c, kLocalPrefix), std::u16string());
    } else if (menu) {
      // The channel goes along as a query: c=art becomes "&defaultChannel=art", and an empty c
      // adds nothing.
      menu->OpenCategoryWithQuery(f, std::u16string(),
                                  c.empty() ? std::u16string() : u"&defaultChannel=" + c);
    }
  } else if (!address.empty()) {
    if (HudLayer* hud = owner->GetHudLayer())
      hud->upperNav.searchLayer.SetSearchText(std::u16string());
    // A type id takes precedence over k and v. Text that is no number becomes type 0, and when no
    // feed can be made the view goes home.
    if (!cs.empty()) {
      // A fragment from outside has the empty scope and opens web feeds only.
      if (ContentFeedPtr feed = ContentFeed::Create(address, ParseTypeId(cs), local))
        OpenFeed(feed);
      else
        GoHome();
    } else if (!k.empty() || !v.empty()) {
      home_requested = true;
      OpenLocation({address, k, v}, local);
      deselect = false;
    } else {
      OpenLocation({address, u"uid", guid}, local);
      // OpenLocation has already been given the guid as its uid, so it is emptied to keep the
      // block below from asking for it again.
      guid.clear();
      deselect = false;
    }
  } else {
    home_requested = true;
    GoHome();
  }
  // The feed may not hold the item yet, in which case the id waits for a later update. Without a
  // guid the old selection is dropped.
  if (!guid.empty()) {
    pending_item_id = guid;
    ApplyPendingItem(currentFeed);
  } else if (deselect) {
    DeselectAll();
  }
}

void FeedController::OpenLocation(const Location& location, const LocalReadScope& local) {
  DCHECK_ON_APPLICATION_THREAD();
  if (!HasShownWindow() || location.address.empty())
    return;
  SharedStatsLog::Instance().RecordFeatureUse(kFeatureOpenLocation);
  owner->GetStatsLog()->RecordStartMode(UserActivityLog_StartFeedEvent_StartFeedMode_kStartBrowser);
  const std::u16string& address = location.address;
  if (StartsWithNoCase(address, kLayoutPrefix)) {
    // The prefix matches in either case and is cut by length, so "LAYOUT:abc" also leaves "abc".
    // An empty value opens the rest under Javascript.
    const std::u16string rest = address.substr(std::char_traits<char16_t>::length(kLayoutPrefix));
    if (SidebarMenuController* menu = owner->GetSidebarMenuController())
      menu->OpenCategoryWithQuery(location.value.empty() ? u"Javascript" : location.value, rest,
                                  std::u16string());
  } else if (StartsWithNoCase(address, kOrvellaPrefix)) {
    // Of this form only "curr" does anything; other endings are ignored.
    if (address.substr(std::char_traits<char16_t>::length(kOrvellaPrefix)) == u"curr")
      GoToCurrentEntry();
  } else {
    // An address from outside has the empty scope and opens web feeds only.
    ContentFeedPtr feed = ContentFeed::CreateForUrl(address, local);
    OpenFeed(feed);
    // OpenFeed keeps the current feed when address and type match, and SelectItemById then looks
    // in that one. This way a link to another item of the same feed still moves the selection.
    if (feed && location.key == u"uid" && !location.value.empty())
      SelectItemById(location.value);
  }
}

void FeedController::Search(SearchProvider* provider, const std::u16string& query) {
  DCHECK_ON_APPLICATION_THREAD();
  if (!HasShownWindow() || !provider)
    return;
  const std::u16string name = provider->GetName();
  // The same query with the same provider is already on show, so it is neither logged nor run
  // again.
  if (currentFeed && currentFeed->searchProvider == name && currentFeed->searchQuery == query)
    return;
  RecordFeedModes(UserActivityLog_StartFeedEvent_StartFeedMode_kStartSearch);
  LogSearch(name, query);
  HudLayer* hud = owner->GetHudLayer();
  if (hud) {
    hud->upperNav.searchLayer.SetSearchText(query);
    hud->upperNav.searchLayer.SelectProvider(name);
  }
  // A provider with a layout gets its expanded address opened through the menu, and no feed is
  // made here.
  if (!provider->GetLayoutUrl().empty()) {
    const std::u16string address = OpenSearchProvider::ExpandUrlTemplate(*provider, query);
    if (SidebarMenuController* menu = owner->GetSidebarMenuController())
      menu->SelectCategory(provider->GetLayoutUrl(), address, true);
    return;
  }
  if (LayoutManager* layouts = owner->GetLayoutManager())
    layouts->CloseLayout();
  ContentFeedPtr feed = provider->CreateFeed(query);
  if (!feed)
    return;
  // The query and provider go onto the feed before SetFeed, which makes the history entry from it.
  feed->searchQuery = query;
  feed->searchProvider = name;
  SetFeed(feed);
  if (hud)
    hud->statusPanel.ShowSearching(query, name);
  // Comes after ShowSearching, so that a feed that is already finished and empty replaces the
  // searching text with its outcome.
  SearchFeedShown(*feed);
}

void FeedController::SearchFeedShown(const ContentFeed& feed) {
  // SetFeed has handled the feed before this flag was raised, so an empty result known by then is
  // shown here. One that turns out empty later is reported by HandleFeedUpdate.
  search_opened = true;
  if (IsCompleteAndEmpty(feed)) {
    if (HudLayer* hud = owner->GetHudLayer())
      ShowEmptyFeed(hud->statusPanel, feed, true);
  }
  ReturnToWall(UserActivityLog_ViewModeChangeEvent_ChangeMode_kChangeSearch);
}

void FeedController::LogSearch(const std::u16string& provider, const std::u16string& query) {
  StatsLog* log = owner->GetStatsLog();
  log->LogSearch(provider, query);
  log->last_query = query;
  SharedStatsLog::Instance().RecordFeatureUse(kFeatureSearch);
}

void FeedController::OpenCategoryFeed(const std::u16string& category, const ContentFeedPtr& feed,
                                      const std::u16string& status_text, bool is_search,
                                      bool is_layout_override) {
  DCHECK_ON_APPLICATION_THREAD();
  if (!HasShownWindow() || !feed)
    return;
  // A layout override and any category not named here count as a pivot.
  int32_t mode = UserActivityLog_StartFeedEvent_StartFeedMode_kStartContextualPivot;
  // The override changes only the logged mode; is_search still decides how the feed is shown
  // below.
  if (!is_layout_override) {
    if (is_search)
      mode = UserActivityLog_StartFeedEvent_StartFeedMode_kStartSearch;
    else if (category == u"Channels")
      mode = UserActivityLog_StartFeedEvent_StartFeedMode_kStartDiscover;
    else if (category == u"Shopping")
      mode = UserActivityLog_StartFeedEvent_StartFeedMode_kStartShopping;
    else if (category == u"Places")
      mode = UserActivityLog_StartFeedEvent_StartFeedMode_kStartFavorites;
    else if (category == u"Local")
      mode = UserActivityLog_StartFeedEvent_StartFeedMode_kStartLocal;
  }
  RecordFeedModes(mode);
  HudLayer* hud = owner->GetHudLayer();
  if (is_search) {
    // The query is read from the search field and the provider from the current layout category,
    // as the caller passes neither.
    const std::u16string text = hud ? hud->upperNav.searchLayer.GetSearchText() : u"";
    LayoutManager* layouts = owner->GetLayoutManager();
    const std::u16string provider = layouts ? layouts->current_category() : u"";
    feed->searchQuery = text;
    feed->searchProvider = provider;
    LogSearch(provider, text);
  }
  SetFeed(feed);
  if (is_search) {
    // A search shows its text even if items are there already; the other categories do so only
    // while nothing has loaded.
    if (hud)
      hud->statusPanel.ShowLoadingMessage(status_text, true);
    SearchFeedShown(*feed);
    return;
  }
  if (hud && IsStillLoading(*feed))
    hud->statusPanel.ShowLoadingMessage(status_text, true);
  ReturnToWall(UserActivityLog_ViewModeChangeEvent_ChangeMode_kChangeSidebarLayout);
}

void FeedController::Reload() {
  DCHECK_ON_APPLICATION_THREAD();
  const std::u16string fragment = GetEmbedFragmentForFeed();
  // A fragment a layout gave its feed came from a service, not from here.
  const bool own = !currentFeed || fragment != currentFeed->embedFragment;
  // The place on show opens again with what it could read.
  const LocalReadScope local = currentFeed ? currentFeed->GetLocalReadScope() : LocalReadScope();
  owner->GetStatsLog()->SetPendingEndMode(UserActivityLog_EndFeedEvent_EndFeedMode_kEndReload);
  // The fragment, its origin and the read scope are all taken from the current feed before this
  // call. OpenFeed also ignores a feed with the address and type of the one on show.
  ClearFeed();
  OpenFragment(fragment, own, local);
}

void LogLeavingSelectedItem(const FeedController& feeds, StatsLog& log, int32_t mode) {
  // Set before the event is logged so that the mode is in place for it, and set even when no item
  // is selected.
  log.SetSlideMode(mode);
  if (ContentItemPtr selected = feeds.GetSelectedItem())
    log.LogItemEvent(selected, kItemDeselectFullScreen);
}

}  // namespace lumetra
