/*
 * Turns header clicks, feed-controller requests, logins and drops into layout loads on the layout
 * manager. A click is logged, then either folds the section of the category already on show or
 * opens the category. Opening fills an empty address from the service configuration or the local
 * layouts. Two pieces of state outlive a click: a Places opening and an item to keep, both waiting
 * for a login, finished by the login and collection signals. Local layouts report back through the
 * listener methods, which pass their keys, layouts and feeds on to the layout manager.
 */
#include "src/core/views/sidebar/sidebar_menu_controller.h"

#include "src/core/account/collection_manager.h"
#include "src/core/account/login_manager.h"
#include "src/core/app/application_thread.h"
#include "src/core/app/localization_manager.h"
#include "src/core/app/shared_service_mgr.h"
#include "src/core/app/stored_property_group.h"
#include "src/core/app/string_utils.h"
#include "src/core/feeds/search_provider.h"
#include "src/core/service/pyrrax_config.h"
#include "src/core/service/stats_log.h"
#include "src/core/toolkit/uiparts/ui_parts.h"
#include "src/core/views/feed_controller.h"
#include "src/core/views/hud_layer.h"
#include "src/core/views/sidebar/layout_manager.h"
#include "src/core/views/sidebar/panel_container.h"
#include "src/core/views/sidebar/sidebar_menu.h"
#include "src/core/views/ui_controller.h"

namespace lumetra {

namespace {

// The fixed facts of one category: its exact name, the UI part used as label image, the
// localization key of its tooltip, its place in the column, and the two codes that usage
// statistics take for it.
struct CategoryRow {
  const char16_t* name;
  const char* label;
  const char* tooltip;
  SidebarMenuHeader::Style style;
  int32_t usage_button;
  int32_t start_mode;
};

// The row order is the header index. The click handlers and Show methods use the literal indexes 0
// to 3, and SetupHeader's click table follows the same order, so a moved row has to be moved in
// those places too.
constexpr CategoryRow kCategories[] = {
    {kChannelsCategory, "sidebar.discover", "tooltip.discover", SidebarMenuHeader::kStyleTop,
     kButtonHudDiscovery, UserActivityLog_StartFeedEvent_StartFeedMode_kStartDiscover},
    {kShoppingCategory, "sidebar.shopping", "tooltip.shopping", SidebarMenuHeader::kStyleMiddle,
     kButtonHudShopping, UserActivityLog_StartFeedEvent_StartFeedMode_kStartShopping},
    {kPlacesCategory, "sidebar.places", "tooltip.favorites", SidebarMenuHeader::kStyleMiddle,
     kButtonHudPlaces, UserActivityLog_StartFeedEvent_StartFeedMode_kStartFavorites},
    {kLocalCategory, "sidebar.local", "tooltip.local", SidebarMenuHeader::kStyleBottom,
     kButtonHudLocal, UserActivityLog_StartFeedEvent_StartFeedMode_kStartLocal},
};

// Parallel to the first three rows of kCategories. Local has no entry because its start address
// comes from local_layout.
constexpr OrvellaService kStartServices[] = {kServiceDiscoverChannelSet, kServiceShoppingLayout,
                                             kServiceFavoritesLayout};

}  // namespace

SidebarMenuController::SidebarMenuController(UIController* owner) : controller(owner) {
  // Create may give null, so each later use of local_layout tests it first.
  local_layout = LocalLayout::Create();
  if (local_layout)
    local_layout->set_listener(this);
  LoginManager::Instance().stateChanged.connect(this,
                                                &SidebarMenuController::HandleLoginStateChange);
  CollectionManager::Instance().ChangedSignal.connect(
      this, &SidebarMenuController::HandleCollectionNotifications);
}

SidebarMenuController::~SidebarMenuController() {
  // local_layout is shared, so the object may outlive this controller. Clearing the listener
  // before letting go keeps it from calling a destroyed one.
  if (local_layout)
    local_layout->set_listener(nullptr);
  local_layout.reset();
}

// Compares exactly, case included, whereas ResolveCategoryUri ignores case: "places" resolves to
// an address there but gives kNoCategory here.
int32_t SidebarMenuController::CategoryIndex(const std::u16string& name) {
  for (int32_t i = 0; i < kNoCategory; ++i) {
    if (name == kCategories[i].name)
      return i;
  }
  return kNoCategory;
}

const char16_t* SidebarMenuController::CategoryName(int32_t index) {
  return index >= 0 && index < kNoCategory ? kCategories[index].name : u"";
}

void SidebarMenuController::SetupHeader(int32_t index, SidebarMenuHeader* header) {
  // This check also guards the lookups in kCategories and clicks below, which have no bounds check
  // of their own.
  if (!header || index < 0 || index >= kNoCategory)
    return;
  const CategoryRow& row = kCategories[index];
  header->index = index;
  header->SetLabel(UIParts::Instance().GetPart(row.label), std::u16string());
  header->set_tooltip(GetLocalizedString(row.tooltip));
  header->SetStyle(row.style);
  header->acceptsDrops = index == CategoryIndex(kPlacesCategory);
  void (SidebarMenuController::*const clicks[])() = {
      &SidebarMenuController::HandleChannelsClick, &SidebarMenuController::HandleShoppingClick,
      &SidebarMenuController::HandlePlacesClick, &SidebarMenuController::HandleLocalClick};
  // The member pointer is copied into the lambda because the clicks array is gone once this
  // returns. The lambda also holds this, so the header must not be clicked after the controller is
  // destroyed.
  header->clickFunction = [this, click = clicks[index]] { (this->*click)(); };
}

// Leaves the mode in the statistics log with a pending flag. The Show methods call it before they
// load, so the mode is in place when the load starts.
void SidebarMenuController::RecordStartMode(int32_t mode) {
  StatsLog* log = controller->GetStatsLog();
  log->pending_start_mode = mode;
  log->start_mode_pending = true;
}

void SidebarMenuController::ShowChannels(bool reselect_provider) {
  requests.push_back({Request::kShowChannels, kChannelsCategory, {}, {}});
  RecordStartMode(kCategories[0].start_mode);
  SelectCategory(Params{kChannelsCategory, {}}, reselect_provider);
}

void SidebarMenuController::ShowShopping() {
  RecordStartMode(kCategories[1].start_mode);
  SelectCategory(Params{kShoppingCategory, {}}, true);
}

// Goes straight to LoadLayout, unlike Channels and Shopping, so the search menu keeps its
// provider. ShowLocal does the same.
void SidebarMenuController::ShowPlaces() {
  RecordStartMode(kCategories[2].start_mode);
  if (LayoutManager* layouts = controller->GetLayoutManager())
    layouts->LoadLayout(ResolveCategoryUri(Params{kPlacesCategory, {}}));
}

void SidebarMenuController::ShowLocal() {
  RecordStartMode(kCategories[3].start_mode);
  if (LayoutManager* layouts = controller->GetLayoutManager())
    layouts->LoadLayout(ResolveCategoryUri(Params{kLocalCategory, {}}));
}

void SidebarMenuController::SelectCategory(const std::u16string& category,
                                           const std::u16string& address,
                                           bool reselect_provider) {
  // Only this overload records a request; the Params one is shared by callers that have recorded
  // their own or need none.
  requests.push_back({Request::kSelectCategory, category, address, {}});
  SelectCategory(Params{category, address}, reselect_provider);
}

void SidebarMenuController::SelectCategory(const Params& key, bool reselect_provider) {
  LayoutManager* layouts = controller->GetLayoutManager();
  if (!layouts)
    return;
  // The load comes before the provider lookup because the lookup asks for the layout manager's
  // current category, not for the one in the key.
  layouts->LoadLayout(ResolveCategoryUri(key));
  if (!reselect_provider)
    return;
  if (SearchProvider* provider = layouts->ProviderForCategory(layouts->current_category())) {
    if (HudLayer* hud = controller->GetHudLayer())
      hud->upperNav.searchLayer.SelectProvider(provider->GetName());
  }
}

// A given address wins, even with a category outside the table. For example, {"shopping", no
// address} keeps its spelling and gets the URL of kServiceShoppingLayout, the entry at index 1.
// Local without a local_layout keeps its category but has no address.
SidebarMenuController::Params SidebarMenuController::ResolveCategoryUri(const Params& key) const {
  if (!key.address.empty())
    return key;
  for (size_t i = 0; i < std::size(kStartServices); ++i) {
    if (EqualsNoCase(key.category, kCategories[i].name))
      return {key.category, PyrraxConfig::Instance().GetServiceUrl(kStartServices[i])};
  }
  if (EqualsNoCase(key.category, kLocalCategory))
    return {key.category, local_layout ? local_layout->GetDefaultAddress() : std::u16string()};
  return {};
}

void SidebarMenuController::OpenCategoryWithQuery(const std::u16string& category,
                                                  const std::u16string& address,
                                                  const std::u16string& query) {
  requests.push_back({Request::kOpenCategory, category, address, query});
  // The start address has to be filled in before the query is appended. Otherwise the query alone
  // would count as a given address, and SelectCategory would not look up the start address.
  const Params resolved = ResolveCategoryUri(Params{category, address});
  if (resolved.empty())
    return;
  SelectCategory(Params{resolved.category, resolved.address + query}, true);
}

// Returns true whenever the category is on show, even if there is no heads-up layer to toggle, so
// the callers do not load the same layout again.
bool SidebarMenuController::ToggleIfShown(int32_t index) {
  LayoutManager* layouts = controller->GetLayoutManager();
  if (!layouts || !layouts->IsCurrentCategory(kCategories[index].name))
    return false;
  if (HudLayer* hud = controller->GetHudLayer()) {
    SidebarMenu& menu = hud->sidebarMenu;
    menu.SetExpanded(index, !menu.header(index).expanded);
    menu.SetNeedsLayout();
  }
  return true;
}

void SidebarMenuController::HandleChannelsClick() {
  controller->GetStatsLog()->LogButtonClick(kCategories[0].usage_button);
  if (!ToggleIfShown(0))
    ShowChannels(true);
}

void SidebarMenuController::HandleShoppingClick() {
  controller->GetStatsLog()->LogButtonClick(kCategories[1].usage_button);
  if (!ToggleIfShown(1))
    ShowShopping();
}

// Places needs a login, so that is tested before toggling or loading. When logged out, the click
// is remembered in pending_places and HandleLoginStateChange opens the category later.
void SidebarMenuController::HandlePlacesClick() {
  controller->GetStatsLog()->LogButtonClick(kCategories[2].usage_button);
  if (LoginManager::Instance().IsLoggedOut()) {
    pending_places = true;
    // The mouse press has already lit the header, and this click ends without opening Places, so
    // the highlight is taken off here.
    if (HudLayer* hud = controller->GetHudLayer())
      hud->sidebarMenu.UnhighlightPlacesHeader();
    OpenLoginOrRegistration();
    return;
  }
  if (!ToggleIfShown(2))
    ShowPlaces();
}

void SidebarMenuController::HandleLocalClick() {
  controller->GetStatsLog()->LogButtonClick(kCategories[3].usage_button);
  if (!ToggleIfShown(3))
    ShowLocal();
}

// Someone who has logged in before gets the login panel, others the registration panel, both at
// the same point.
void SidebarMenuController::OpenLoginOrRegistration() {
  PanelContainer* panels = controller->GetPanelContainer();
  if (!panels)
    return;
  const PlanePoint point{kLoginPanelX, kLoginPanelY};
  if (PanelContainer::HasLoggedInAtLeastOnce())
    panels->ShowLoginPanel(point);
  else
    panels->ShowRegistrationPanel(point);
}

void SidebarMenuController::HandleLoginStateChange(const std::u16string& state) {
  // Authorizing is only a step on the way. Acting on it would leave the Places view before the
  // outcome is known.
  if (state == kLoginStateAuthorizing)
    return;
  LayoutManager* layouts = controller->GetLayoutManager();
  // Any other state change while Places is on show clears its feed and returns to the wall, after
  // the start and change modes have been left for the statistics log.
  if (layouts && layouts->IsCurrentCategory(kPlacesCategory)) {
    StatsLog* log = controller->GetStatsLog();
    RecordStartMode(kCategories[2].start_mode);
    log->pending_change_mode =
        UserActivityLog_ViewModeChangeEvent_ChangeMode_kChangeLogoutInFavoritesFeed;
    log->change_mode_pending = true;
    if (FeedController* feeds = controller->GetFeedController())
      feeds->ClearFeed();
    controller->ShowWall();
  }
  // Places is invalidated whether or not it is on show, and before the pending opening below, so
  // that opening's load comes after the invalidation.
  if (layouts)
    layouts->InvalidateCategory(kPlacesCategory);
  if (state == kLoginStateLoggedIn && pending_places) {
    pending_places = false;
    ShowPlaces();
  }
}

bool SidebarMenuController::AddToPlaces(const ContentItemPtr& item) {
  if (!item)
    return false;
  if (LoginManager::Instance().IsLoggedOut()) {
    OpenLoginOrRegistration();
    // Holds one item only: a second attempt before the login replaces the first.
    // HandleCollectionNotifications retries it.
    pending_item = item;
    return false;
  }
  CollectionManager& collections = CollectionManager::Instance();
  if (collections.FindFavoriteAttachment(*item))
    return false;
  controller->GetStatsLog()->LogItemEvent(item, kItemStar);
  collections.AddToFavorites({Attachment(item)});
  return true;
}

bool SidebarMenuController::AddDroppedItemToPlaces(const DragInfo& info) {
  const auto found = info.attachments.find(kDragTypeContentItem);
  if (found == info.attachments.end())
    return false;
  const auto* held = dynamic_cast<const DragAttachmentT<ContentItemPtr>*>(found->second.get());
  if (!held || !held->value)
    return false;
  return AddToPlaces(held->value);
}

void SidebarMenuController::HandleCollectionNotifications(
    const DsObjectManager::NotificationList& /*notices*/) {
  // Waits for a collection notification in the logged-in state instead of acting on the login
  // itself, since AddToPlaces looks in the collections for an existing favourite.
  if (LoginManager::Instance().GetStateName() != kLoginStateLoggedIn || !pending_item)
    return;
  ContentItemPtr item = std::move(pending_item);
  // Emptied before the retry, because AddToPlaces may store the item again if a login is needed
  // after all. Resetting afterwards would lose it.
  pending_item.reset();
  AddToPlaces(item);
}

void SidebarMenuController::layoutReady(LocalLayout* /*source*/, const Layout& layout) {
  DCHECK_ON_APPLICATION_THREAD();
  LayoutManager* layouts = controller->GetLayoutManager();
  // A layout can arrive after the user has moved on. One whose key is no longer the current key is
  // dropped.
  if (layouts && layouts->current_key() == layout.key())
    layouts->ApplyNewLayout(layout);
}

void SidebarMenuController::willLoadFeed(LocalLayout* /*source*/, const Params& key) {
  if (LayoutManager* layouts = controller->GetLayoutManager())
    layouts->SetCurrentKey(key);
}

void SidebarMenuController::feedReady(LocalLayout* /*source*/, const ContentFeedPtr& feed,
                                      const Params& key) {
  DCHECK_ON_APPLICATION_THREAD();
  if (LayoutManager* layouts = controller->GetLayoutManager())
    layouts->OpenLocalFeed(key, feed);
  // Remembers the address of the local feed just opened in the local configuration, when there is
  // one.
  if (StoredPropertyGroup* prefs = SharedServiceMgr::Instance().localConfig.get())
    prefs->Set(kLastLocalLayoutKey, key.address, PropertyGroup::kChangeProgram);
}

}  // namespace lumetra
