/*
 * Keeps one custom-UI layout current for the side menu and puts its parts on the wall, the
 * heads-up layer, the search box and the menu. A request to show an address goes through
 * BeginLayout, which expands and checks it; the layout then comes from the per-category cache,
 * from an HTTP request parsed in readyStateChanged, or from the local-layout worker. A newly
 * arrived layout is merged into the cache and then applied. currentKey is the address last asked
 * for and shownKey the one last applied, so a failed load can fall back. Later clicks and feeds
 * read the cached layout, so the cache must be filled before a layout is applied.
 */
#include "src/core/views/sidebar/layout_manager.h"

#include <algorithm>

#include "src/core/account/login_manager.h"
#include "src/core/app/application_thread.h"
#include "src/core/app/localization_manager.h"
#include "src/core/app/regex.h"
#include "src/core/app/storage.h"
#include "src/core/app/string_utils.h"
#include "src/core/app/thread_queue.h"
#include "src/core/app/trust.h"
#include "src/core/app/url.h"
#include "src/core/app/utf.h"
#include "src/core/app/xml_document.h"
#include "src/core/feeds/java_script_property_group.h"
#include "src/core/feeds/search_providers.h"
#include "src/core/render/window.h"
#include "src/core/service/pyrrax_config.h"
#include "src/core/service/stats_log.h"
#include "src/core/views/feed_controller.h"
#include "src/core/views/hud_layer.h"
#include "src/core/views/sidebar/layout_button.h"
#include "src/core/views/sidebar/fail_panel.h"
#include "src/core/views/sidebar/local_layout.h"
#include "src/core/views/sidebar/panel_container.h"
#include "src/core/views/sidebar/sidebar_menu_controller.h"
#include "src/core/views/ui_controller.h"
#include "src/core/views/wall_layer.h"

namespace lumetra {

namespace {

constexpr char16_t kLayoutPrefix[] = u"layout:";
constexpr char16_t kLocalPrefix[] = u"local:";
constexpr char16_t kBackgroundKey[] = u"com.orvella.gfx.background";
// Button-group locations of a layout's own buttons: the heads-up layer's
// spare button, the lower bar's badge tile and the lower bar's buttons.
constexpr char16_t kSpareButtonLocation[] = u"ll";
constexpr char16_t kBadgeLocation[] = u"at";
constexpr char16_t kLowerBarLocation[] = u"ln";

// ExpandUrlTemplate's keys are patterns: each field as literal text.
constexpr char16_t kSearchTermsField[] = u"\\{searchTerms\\}";
constexpr char16_t kPrevItemField[] = u"\\{layout:ov:prevItem\\}";
constexpr char16_t kPrevQueryField[] = u"\\{layout:ov:prevQuery\\}";
constexpr char16_t kPrevStoreField[] = u"\\{layout:ov:prevStore\\}";

// The configuration's fields that identify this installation.
bool IdentifiesInstallation(const std::u16string& field) {
  return field == u"{ovGuid}" || field == u"{ovPid}";
}

// ReportRequestStatus searches these in order and stops at the first whose base address matches,
// so the order decides which one is counted if two share a base.
constexpr OrvellaService kLayoutServices[] = {kServiceDiscoverChannelSet, kServiceShoppingLayout,
                                              kServiceFavoritesLayout};

// Why the layout at |address| could not be shown, for the failure panel:
// no answer at all, an error answer, or an answer that is no layout.
std::u16string LayoutFailureText(const std::u16string& address, const HttpRequest* request) {
  const std::u16string host = Url(address).authority();
  std::u16string headers;
  int32_t status = 0;
  // FetchLayout passes null when no request could even be made; that reads the same as a request
  // whose headers never came.
  if (!request || !request->GetResponseHeaders(&headers) || headers.empty())
    return GetLocalizedStringWithArg("fail-panel.layout-no-answer", host);
  // A 404 is reported with its number. A 200 with an empty body or a body that is not XML falls
  // through to the unreadable text below.
  if (request->GetStatus(&status) && (status < 200 || status >= 300)) {
    std::u16string text = GetLocalizedStringWithArg("fail-panel.layout-error-answer", host);
    // The host is filled in by the localization call; the status goes in by hand, so for a 404 the
    // three characters "{1}" become "404". A translation without that field is returned as it is.
    const size_t code = text.find(u"{1}");
    if (code != std::u16string::npos)
      text.replace(code, 3, Utf8ToWideString(std::to_string(status)));
    return text;
  }
  return GetLocalizedStringWithArg("fail-panel.layout-unreadable", host);
}

std::u16string TrimmedSearchText(UIController* controller) {
  HudLayer* hud = controller ? controller->GetHudLayer() : nullptr;
  return hud ? hud->upperNav.searchLayer.GetSearchText() : std::u16string();
}

}  // namespace

std::unique_ptr<LayoutManager> LayoutManager::Create(UIController* controller) {
  auto manager = std::make_unique<LayoutManager>(controller);
  if (!manager->Init())
    return nullptr;
  return manager;
}

// The request is cancelled at once, so no answer reaches the manager any more, but the object is
// deleted from the application queue. A caller that is itself running inside one of the manager's
// methods can thus return before the memory goes.
void LayoutManager::Destroy(std::unique_ptr<LayoutManager> manager) {
  if (!manager)
    return;
  manager->CancelRequest();
  LayoutManager* raw = manager.release();
  ApplicationQueue()->Post([raw] { delete raw; });
}

LayoutManager::LayoutManager(UIController* owner) : controller(owner) {}

// Drops a request still held without counting it in the statistics, unlike CancelRequest. After
// Destroy there is normally nothing left to drop here.
LayoutManager::~LayoutManager() {
  if (pendingRequest) {
    pendingRequest->SetListener(nullptr);
    pendingRequest->Abort();
    pendingRequest->Release();
    pendingRequest = nullptr;
  }
}

bool LayoutManager::Init() {
  SearchProviders& registry = SearchProviders::Instance();
  RegisterCategoryProvider(u"Shopping", registry.shoppingProvider);
  RegisterCategoryProvider(u"Channels", registry.channelsProvider);
  return true;
}

void LayoutManager::RegisterCategoryProvider(const std::u16string& category,
                                             SearchProvider* provider) {
  if (!provider)
    return;
  categoryProviders[category] = provider;
  // emplace keeps the first address recorded for a provider. It must be read before a layout calls
  // SetUrl, because RestoreProviders puts this value back.
  configuredUrls.emplace(provider, provider->GetUrl());
}

SearchProvider* LayoutManager::ProviderForCategory(const std::u16string& category) const {
  const auto found = categoryProviders.find(category);
  if (found == categoryProviders.end())
    return nullptr;
  const SearchProviders::ProviderList& all = SearchProviders::Instance().allProviders;
  // The stored pointer is only compared, not followed, until it is found in the registry's present
  // list; a provider that has since left the list gives null.
  return std::find(all.begin(), all.end(), found->second) != all.end() ? found->second : nullptr;
}

bool LayoutManager::IsCurrentCategory(const std::u16string& name) const {
  const Layout* layout = GetCurrentLayout();
  return layout && layout->category == name;
}

// The cache holds one layout per category, whatever its address. While a new address of the same
// category is loading, this therefore still returns the earlier layout.
const Layout* LayoutManager::GetCurrentLayout() const {
  if (currentKey.empty())
    return nullptr;
  const auto found = cache.find(currentKey.category);
  return found == cache.end() ? nullptr : &found->second;
}

Layout* LayoutManager::GetCurrentLayout() {
  return const_cast<Layout*>(std::as_const(*this).GetCurrentLayout());
}

// Fills the template fields of an address from the configuration, the search box and the layout
// now current. BeginLayout stores the result, so keys are compared in expanded form.
LayoutManager::Params LayoutManager::ExpandKey(const Params& key) const {
  if (key.empty())
    return key;
  // Fields that identify the installation go to the maker's hosts only.
  const bool makers_host = IsTrustedHost(key.address);
  std::map<std::u16string, std::u16string> fields;
  // A withheld field is given an empty value rather than left out of the map, so its placeholder
  // is replaced by nothing instead of staying in the address.
  for (const auto& [field, value] : PyrraxConfig::Instance().GetUrlTemplateValues())
    fields[RegexEscape(field)] = makers_host || !IdentifiesInstallation(field) ? value : u"";
  fields[kSearchTermsField] = TrimmedSearchText(controller);
  if (const Layout* shown = GetCurrentLayout()) {
    fields[kPrevItemField] = shown->state.prevItem;
    fields[kPrevQueryField] = shown->state.prevQuery;
    fields[kPrevStoreField] = shown->state.prevStore;
  }
  return {key.category, ExpandUrlTemplate(fields, key.address)};
}

// Returns true when currentKey has moved to the new address and the caller must now supply its
// layout; on false the keys, the screen and any running request are as before. Since expanded keys
// are compared, an address with {searchTerms} counts as new when the text changes from "cat" to
// "dog", but not when it stays "cat".
bool LayoutManager::BeginLayout(const Params& key) {
  if (key.empty())
    return false;
  // Expansion comes before CloseLayout, which clears currentKey: afterwards the previous layout's
  // prevItem, prevQuery and prevStore could no longer be found.
  const Params expanded = ExpandKey(key);
  if (expanded == currentKey)
    return false;
  if (expanded.category != kLocalCategory && !IsTrustedHost(expanded.address))
    return false;
  // Within one category nothing is cleared, so the old layout stays on screen until the new one
  // arrives. A change of category clears the screen first.
  if (expanded.category != currentKey.category)
    CloseLayout();
  // Must precede the assignment below: the cancellation is counted against the service found from
  // currentKey, which has to be the old request's address still.
  CancelRequest();
  currentKey = expanded;
  if (HudLayer* hud = controller ? controller->GetHudLayer() : nullptr)
    hud->statusPanel.Hide();
  return true;
}

void LayoutManager::LoadLayout(const Params& key) {
  DCHECK_ON_APPLICATION_THREAD();
  if (!BeginLayout(key))
    return;
  if (currentKey.category != kLocalCategory) {
    const auto cached = cache.find(currentKey.category);
    if (cached != cache.end() && cached->second.key() == currentKey) {
      // A copy, because applying a layout can run its action or its default item, and those call
      // back into this manager, which may change or replace the cache entry while it is being
      // read.
      const Layout copy = cached->second;
      ApplyLayout(copy, false);
    } else {
      FetchLayout();
    }
    return;
  }
  // Folders are listed by the local-layout worker, not fetched. ApplyNewLayout hides this message
  // when a listing is handed over.
  if (HudLayer* hud = controller ? controller->GetHudLayer() : nullptr)
    hud->statusPanel.ShowLoadingMessage(GetLocalizedString("status-panel.loading-local"), true);
  SidebarMenuController* menu = controller ? controller->GetSidebarMenuController() : nullptr;
  if (menu && menu->local_layout)
    menu->local_layout->RequestLayout(currentKey);
}

// Gives the open subheader of the cached layout, or null unless both the subheader number and
// |index| are in range. The pointer leads into the cache, so it must not be kept across a call
// that can change the cache.
LayoutSubheader* LayoutManager::CurrentSubheaderWith(int32_t index) {
  Layout* cached = GetCurrentLayout();
  if (!cached)
    return nullptr;
  LayoutList& list = cached->list;
  if (list.currentSubheader < 0 ||
      list.currentSubheader >= static_cast<int32_t>(list.subheaders.size()))
    return nullptr;
  LayoutSubheader& subheader = list.subheaders[list.currentSubheader];
  if (index < 0 || index >= static_cast<int32_t>(subheader.items.size()))
    return nullptr;
  return &subheader;
}

// Acts only in the Local category, and only on the item that stands for the folder on show;
// FollowLayout then opens that folder's feed. Choosing another item again does nothing.
void LayoutManager::ChooseItemAgain(int32_t index) {
  DCHECK_ON_APPLICATION_THREAD();
  const LayoutSubheader* subheader = CurrentSubheaderWith(index);
  if (subheader && currentKey.category == kLocalCategory &&
      subheader->items[index].action.layout == currentKey.address)
    FollowLayout(currentKey);
}

// BeginLayout refuses an unchanged key, so without the special case a second click on the current
// folder would have no effect.
void LayoutManager::FollowLayout(const Params& key) {
  DCHECK_ON_APPLICATION_THREAD();
  // The listing of that folder is there already; choosing it again asks for
  // what it holds.
  if (key.category == kLocalCategory && key == currentKey && StartsWith(key.address, kLocalPrefix)) {
    OpenFeed(key.address, std::u16string(), std::u16string());
    return;
  }
  LoadLayout(key);
}

void LayoutManager::OpenLayoutUri(const std::u16string& address) {
  DCHECK_ON_APPLICATION_THREAD();
  if (currentKey.category.empty())
    return;
  const std::u16string rest =
      StartsWith(address, kLayoutPrefix)
          ? address.substr(std::char_traits<char16_t>::length(kLayoutPrefix))
          : address;
  // Links come from pages and feeds: they may not list folders of this
  // computer, even while the Local category is on show.
  if (StartsWithNoCase(rest, kLocalPrefix))
    return;
  // The flag has to outlast the request: it is read when the arriving layout's default item opens
  // a feed, and ApplyLayout clears it after that.
  userNavigation = true;
  LoadLayout(Params{currentKey.category, rest});
}

void LayoutManager::FetchLayout() {
  if (currentKey.empty())
    return;
  CancelRequest();
  if (HudLayer* hud = controller ? controller->GetHudLayer() : nullptr)
    hud->statusPanel.ShowLoading();
  HttpRequest* request = HttpRequest::Create(currentKey.address, u"GET");
  if (!request) {
    LayoutFailed(LayoutFailureText(currentKey.address, nullptr));
    return;
  }
  // Set before Send, because readyStateChanged ignores a request that is not the pending one.
  pendingRequest = request;
  request->SetListener(this);
  ReportRequestStatus(kRequestStarted);
  // A signed-in person's layouts are their own: the session signs the
  // request, for the maker's hosts only (the signature itself asks for
  // https).
  LoginManager& login = LoginManager::Instance();
  if (login.IsLoggedIn() && IsTrustedHost(currentKey.address))
    login.AddSessionSignature(request, std::string());
  request->Send();
}

// Drops the running request, if there is one, and gives up the manager's reference to it. Call it
// before changing currentKey, which tells the statistics whose request this was.
void LayoutManager::CancelRequest() {
  if (!pendingRequest)
    return;
  HttpRequest* request = pendingRequest;
  // Cleared before Abort, so that a state change raised by the abort is not taken for an answer.
  pendingRequest = nullptr;
  ReportRequestStatus(kRequestCancelled);
  request->SetListener(nullptr);
  request->Abort();
  request->Release();
}

void LayoutManager::readyStateChanged(HttpRequest* request) {
  DCHECK_ON_APPLICATION_THREAD();
  if (request != pendingRequest)
    return;
  Window* window = controller ? controller->GetWindow() : nullptr;
  // With no window on show the answer is not waited for: the request is dropped at whatever state
  // it has reached, without a failure panel.
  if (!window || !window->IsShown()) {
    CancelRequest();
    return;
  }
  if (request->GetReadyState() != HttpRequest::kReadyStateDone)
    return;
  // The bytes belong to the request, so they are parsed before it is released.
  const std::vector<uint8_t>& bytes = request->GetResponseData();
  DomDocumentPtr document = bytes.empty() ? nullptr : LoadXmlDocumentFromBytes(0, bytes);
  // Cleared before the answer is handled: applying a layout or reporting a failure can lead to a
  // new load, which would otherwise cancel this finished request and count it as timed out.
  pendingRequest = nullptr;
  request->SetListener(nullptr);
  if (!document) {
    // The text is made from the request's headers and status, and so has to be built before
    // Release.
    const std::u16string reason = LayoutFailureText(currentKey.address, request);
    request->Release();
    LayoutFailed(reason);
    return;
  }
  request->Release();
  ReportRequestStatus(kRequestSucceeded);
  Layout layout;
  // currentKey is still the address this request was made for, since BeginLayout and CloseLayout
  // both cancel the pending request before they change it.
  layout.Parse(currentKey, document->GetDocumentElement());
  ApplyNewLayout(layout);
}

// Ends a load that brought no layout. The failure is counted and the failed key copied first,
// because both need currentKey before it goes back to shownKey.
void LayoutManager::LayoutFailed(const std::u16string& reason) {
  ReportRequestStatus(kRequestFailed);
  const Params failed = currentKey;
  // Nothing new came to show: the layout that was on show (if any) stays
  // current, the category can be chosen again, and the wall keeps what it
  // shows.
  currentKey = shownKey;
  HudLayer* hud = controller ? controller->GetHudLayer() : nullptr;
  if (hud) {
    hud->statusPanel.Hide();
    // The header the person chose lights no more.
    if (shownKey.empty())
      hud->sidebarMenu.Reset();
  }
  PanelContainer* panels = controller ? controller->GetPanelContainer() : nullptr;
  if (!panels || !panels->failPanel)
    return;
  // The retry asks the controller for its manager when it runs instead of holding this one, which
  // may be gone by then. As currentKey was put back, BeginLayout does not refuse the failed key as
  // unchanged.
  panels->failPanel->ShowFailure(reason, [owner = controller, failed] {
    if (LayoutManager* layouts = owner->GetLayoutManager())
      layouts->LoadLayout(failed);
  });
}

void LayoutManager::ApplyNewLayout(const Layout& layout) {
  DCHECK_ON_APPLICATION_THREAD();
  if (HudLayer* hud = controller ? controller->GetHudLayer() : nullptr)
    hud->statusPanel.Hide();
  // The cache is updated before ApplyLayout because SelectItem and OpenFeed take the items,
  // background and previous-item state from it, not from the layout passed along.
  const auto cached = cache.find(currentKey.category);
  if (cached == cache.end())
    cache.emplace(currentKey.category, layout);
  else
    cached->second.Merge(layout);
  // The new layout itself, not the merged one: parts it leaves empty keep
  // what an earlier layout put on screen.
  ApplyLayout(layout, false);
}

// Puts a layout on screen part by part. With |restoring| the default item is not chosen, so
// bringing back an old layout does not open that item's feed again.
void LayoutManager::ApplyLayout(const Layout& layout, bool restoring) {
  DCHECK_ON_APPLICATION_THREAD();
  // From here on a failed load falls back to this layout.
  shownKey = currentKey;
  HudLayer* hud = controller ? controller->GetHudLayer() : nullptr;
  if (WallLayer* wall = controller ? controller->GetWallLayer() : nullptr;
      wall && !layout.wall.IsEmpty()) {
    // The person's preferences are read back first, so a field this layout leaves out takes the
    // preferred value and not one left by the previous layout.
    wall->rows = 0;
    wall->ReadPreferences();
    if (layout.wall.hasRows)
      wall->rows = layout.wall.rows;
    if (layout.wall.hasEnableZoom)
      wall->zoomEnabled = layout.wall.enableZoom;
    if (layout.wall.hasMaxTilt)
      wall->maxTilt = layout.wall.maxTilt;
    if (layout.wall.hasViscosity)
      wall->viscosity = layout.wall.viscosity;
  }
  if (hud)
    ApplyLayoutButtons(layout.buttons, *hud);
  if (!layout.searchbox.IsEmpty()) {
    if (SearchProvider* provider = ProviderForCategory(currentKey.category)) {
      const LayoutSearch& box = layout.searchbox;
      // The change lasts only while the layout is open; RestoreProviders puts the configured
      // address back on closing.
      if (!box.action.layout.empty())
        provider->SetUrl(box.action.layout);
      if (hud) {
        // The look is the menu's: the provider keeps its name, by which
        // feeds and the history find it again.
        SearchLayer& search = hud->upperNav.searchLayer;
        search.menu.SetProviderLook(
            provider, {box.text.title, box.icon.reg ? BitmapImage(box.icon.reg) : BitmapImage()});
        search.SelectProvider(provider->GetName());
      }
    }
  }
  if (hud)
    hud->sidebarMenu.SetLayout(layout);
  if (!layout.action.IsEmpty()) {
    // Runs after the menu has its new content and before the default item is chosen. MakeCallback
    // can return an empty function, hence the test.
    if (std::function<void()> run = layout.action.MakeCallback(this))
      run();
  }
  if (!restoring) {
    const LayoutList& list = layout.list;
    if (list.currentSubheader >= 0 &&
        list.currentSubheader < static_cast<int32_t>(list.subheaders.size())) {
      // -1 means the subheader has no default. Any other number is checked against the items by
      // SelectItem, and true keeps this automatic choice out of the usage log.
      const int32_t item = list.subheaders[list.currentSubheader].defaultItem;
      if (item != -1)
        SelectItem(item, true);
    }
  }
  // Last, because the feeds opened by the steps above pass this flag on.
  userNavigation = false;
}

// A location missing from |groups| is left as it is, while one present with no buttons is cleared.
// An "at" group without buttons thus resets the badge, and a layout without an "at" group keeps
// the earlier one.
void LayoutManager::ApplyLayoutButtons(const LayoutButtonMap& groups, HudLayer& hud) {
  if (const auto spare = groups.find(kSpareButtonLocation); spare != groups.end()) {
    hud.layoutButton.ClearImages();
    if (!spare->second.buttons.empty())
      ApplyLayoutButton(&hud.layoutButton, spare->second.buttons.front(), this);
  }
  if (const auto badge = groups.find(kBadgeLocation); badge != groups.end()) {
    AdThumbLayer& tile = hud.lowerNav.badgeTile;
    tile.ResetBadge();
    if (!badge->second.buttons.empty()) {
      const LayoutButton& first = badge->second.buttons.front();
      std::function<void()> click = LoggedLayoutClick(first.action, first.id, this);
      // A button whose action gives no click leaves the tile with its arrow button's action, so
      // the badge still responds.
      tile.SetBadge(first.icon.reg ? BitmapImage(first.icon.reg) : BitmapImage(),
                    click ? std::move(click) : tile.arrow_button.click_action);
    }
  }
  if (const auto bar = groups.find(kLowerBarLocation); bar != groups.end()) {
    LowerNavLayer& lower = hud.lowerNav;
    const std::vector<LayoutButton>& buttons = bar->second.buttons;
    // With an equal count the buttons are reused and overwritten by position. Going from three to
    // two without this removal would leave the third on the bar.
    if (lower.extraButtons.size() != buttons.size())
      lower.RemoveAllButtons();
    for (const LayoutButton& button : buttons)
      ApplyLayoutButton(lower.GetButton(button.display.position), button, this);
  }
}

// Takes the current layout off the screen and gives the wall, bar, menu and search providers their
// own settings back. Cached layouts stay, so a later visit to the same address needs no request.
// Does nothing when no layout is current.
void LayoutManager::CloseLayout() {
  DCHECK_ON_APPLICATION_THREAD();
  if (currentKey.empty())
    return;
  // Comes first, while currentKey still names the request's address.
  CancelRequest();
  currentKey = Params();
  shownKey = Params();
  if (WallLayer* wall = controller ? controller->GetWallLayer() : nullptr) {
    wall->rows = 0;
    wall->ReadPreferences();
  }
  if (HudLayer* hud = controller ? controller->GetHudLayer() : nullptr) {
    hud->layoutButton.ClearImages();
    hud->sidebarMenu.Reset();
    hud->lowerNav.badgeTile.ResetBadge();
    hud->lowerNav.RemoveAllButtons();
  }
  RestoreProviders();
}

// Resets the providers of all registered categories, not just that of the category being closed.
// If one of them was selected, the default provider takes over.
void LayoutManager::RestoreProviders() {
  HudLayer* hud = controller ? controller->GetHudLayer() : nullptr;
  SearchProvider* selected = hud ? hud->upperNav.searchLayer.GetSelectedProvider() : nullptr;
  bool was_selected = false;
  for (const auto& [category, provider] : categoryProviders) {
    const auto configured = configuredUrls.find(provider);
    if (configured != configuredUrls.end())
      provider->SetUrl(configured->second);
    if (hud)
      hud->upperNav.searchLayer.menu.ClearProviderLook(provider);
    was_selected = was_selected || provider == selected;
  }
  // |hud| is not null here: registered providers are never null, so a match means that a selected
  // provider was read from the layer.
  if (was_selected)
    hud->upperNav.searchLayer.menu.SelectProvider(SearchProviders::Instance().defaultProvider);
}

// Brings back an earlier layout without fetching it. Closing first clears currentKey; otherwise
// BeginLayout would refuse a layout whose address is the one already on show.
void LayoutManager::RestoreLayout(const Layout& layout) {
  DCHECK_ON_APPLICATION_THREAD();
  CloseLayout();
  if (!BeginLayout(layout.key()))
    return;
  // The menu's clicks choose from the cached list: when the category's
  // cache has moved on to another address, the copy on show takes its place.
  const auto cached = cache.find(currentKey.category);
  if (cached == cache.end() || !(cached->second.key() == currentKey))
    cache.insert_or_assign(currentKey.category, layout);
  ApplyLayout(layout, true);
  // ApplyLayout selects the provider only for a layout with a search box; here the category's
  // provider is selected in either case.
  if (SearchProvider* provider = ProviderForCategory(currentKey.category)) {
    if (HudLayer* hud = controller ? controller->GetHudLayer() : nullptr)
      hud->upperNav.searchLayer.SelectProvider(provider->GetName());
  }
}

// Forgets a category's cached layout and, if that category is on show, loads it afresh. Erasing
// comes first so that LoadLayout finds no cached copy, and closing is needed because BeginLayout
// refuses an unchanged key.
void LayoutManager::InvalidateCategory(const std::u16string& category) {
  DCHECK_ON_APPLICATION_THREAD();
  if (category.empty())
    return;
  cache.erase(category);
  if (currentKey.category != category)
    return;
  // A copy, since CloseLayout empties currentKey.
  const Params key = currentKey;
  CloseLayout();
  LoadLayout(key);
}

// Finds the service by comparing the base of currentKey's address with each service's configured
// base. An address that matches none is not counted.
void LayoutManager::ReportRequestStatus(RequestStatus kind) {
  const std::u16string base = Url(currentKey.address).GetBase();
  if (base.empty())
    return;
  for (OrvellaService service : kLayoutServices) {
    if (Url(PyrraxConfig::Instance().GetServiceUrl(service)).GetBase() != base)
      continue;
    SharedStatsLog& shared = SharedStatsLog::Instance();
    switch (kind) {
      case kRequestStarted:
        shared.ServiceRequestInitiated(service);
        break;
      case kRequestFailed:
        shared.ServiceRequestFailure(service);
        break;
      case kRequestSucceeded:
        shared.ServiceRequestSuccess(service);
        break;
      // A request given up by this side, for instance because another address was chosen, is
      // counted as a timeout.
      case kRequestCancelled:
        shared.ServiceRequestTimeout(service);
        break;
    }
    return;
  }
}

// Serving actions.

void LayoutManager::OpenFeed(const std::u16string& address, const std::u16string& embed_fragment,
                             const std::u16string& loading_message) {
  // Opens a feed on the wall for the current category. Folder addresses go to the local-layout
  // worker, whose feed is taken up by OpenLocalFeed; others become a URL feed, given the layout's
  // background and the chosen item's title.
  DCHECK_ON_APPLICATION_THREAD();
  if (address.empty())
    return;
  const std::u16string& category = currentKey.category;
  if (category == u"Channels")
    SharedStatsLog::Instance().RecordFeatureUse(
        UserActivityLog_RepeatUsageStatusEvent_Feature_kFeatureDiscover);
  else if (category == u"Shopping")
    SharedStatsLog::Instance().RecordFeatureUse(
        UserActivityLog_RepeatUsageStatusEvent_Feature_kFeatureShopping);
  else if (category == u"Places")
    SharedStatsLog::Instance().RecordFeatureUse(
        UserActivityLog_RepeatUsageStatusEvent_Feature_kFeatureFavorites);
  else if (category == kLocalCategory)
    SharedStatsLog::Instance().RecordFeatureUse(
        UserActivityLog_RepeatUsageStatusEvent_Feature_kFeatureLocal);
  SidebarMenuController* menu = controller ? controller->GetSidebarMenuController() : nullptr;
  if (StartsWith(address, kLocalPrefix)) {
    // Only the product's own Local layouts open folders; a layout from a
    // service cannot make the wall read this computer's files.
    if (category == kLocalCategory && menu && menu->local_layout)
      menu->local_layout->OpenFeed(currentKey,
                                   address.substr(std::char_traits<char16_t>::length(kLocalPrefix)));
    return;
  }
  // A feed may be on another host than the layout; ExpandKey then blanks the fields that identify
  // the installation.
  const Params expanded = ExpandKey(Params{category, address});
  // Made as outside input: a layout's feed never opens a local file.
  ContentFeedPtr feed = ContentFeed::CreateForUrl(expanded.address);
  if (!feed)
    return;
  feed->embedFragment = embed_fragment;
  bool is_search = false;
  if (const Layout* shown = GetCurrentLayout()) {
    if (!shown->background.image.url.empty()) {
      if (JavaScriptPropertyGroup* group = feed->GetPropertyGroup())
        group->Set(kBackgroundKey, shown->background.image.url, PropertyGroup::kChangeCopied);
    }
    const LayoutList& list = shown->list;
    if (list.currentSubheader >= 0 &&
        list.currentSubheader < static_cast<int32_t>(list.subheaders.size())) {
      const LayoutSubheader& subheader = list.subheaders[list.currentSubheader];
      // SelectItem stores the chosen index in defaultItem before it runs the item's action, so for
      // such items the title is that of the item just chosen.
      if (subheader.defaultItem >= 0 &&
          subheader.defaultItem < static_cast<int32_t>(subheader.items.size())) {
        feed->title = subheader.items[subheader.defaultItem].text.title;
      }
      HudLayer* hud = controller->GetHudLayer();
      const bool has_text = hud && !Trim(hud->upperNav.searchLayer.GetSearchText()).empty();
      SearchProvider* provider = ProviderForCategory(category);
      // A search needs text that is not just spaces, this category's provider selected, and the
      // first item chosen. With "cats" typed in Shopping and its provider selected, item 0 opens
      // as a search and item 1 does not.
      is_search = has_text && provider &&
                  hud->upperNav.searchLayer.GetSelectedProvider() == provider &&
                  subheader.defaultItem == 0;
    }
  }
  if (FeedController* feeds = controller->GetFeedController())
    feeds->OpenCategoryFeed(category, feed, loading_message, is_search, userNavigation);
}

void LayoutManager::OpenLocalFeed(const Params& key, const ContentFeedPtr& feed) {
  DCHECK_ON_APPLICATION_THREAD();
  // Creating the feed takes time on another thread; if the person has moved to another folder or
  // category meanwhile, the late feed is dropped.
  if (!(key == currentKey) || !feed)
    return;
  if (FeedController* feeds = controller ? controller->GetFeedController() : nullptr)
    feeds->OpenCategoryFeed(kLocalCategory, feed, std::u16string(), false, false);
}

// Chooses an item of the open subheader and runs its action. |skip_usage_event| marks a choice
// made by the program, which is not logged and does not open the pictures of the Local folder on
// show.
void LayoutManager::SelectItem(int32_t index, bool skip_usage_event) {
  DCHECK_ON_APPLICATION_THREAD();
  LayoutSubheader* subheader = CurrentSubheaderWith(index);
  if (!subheader)
    return;
  // A copy, because the action run below may load another layout and replace the cached list this
  // item came from.
  const LayoutItem item = subheader->items[index];
  if (!skip_usage_event && controller)
    controller->GetStatsLog()->LogMenuSelection(currentKey.category, item.parentId, item.id);
  // An item with a url runs its action without becoming the chosen one, so defaultItem stays on
  // the earlier choice.
  if (item.action.url.empty())
    subheader->defaultItem = index;
  // Chosen when the listing arrives, the folder on show stays a listing;
  // its pictures open when the person chooses it.
  if (skip_usage_event && currentKey.category == kLocalCategory &&
      item.action.layout == currentKey.address)
    return;
  if (!item.action.IsEmpty()) {
    if (std::function<void()> run = item.action.MakeCallback(this))
      run();
  }
}

}  // namespace lumetra
