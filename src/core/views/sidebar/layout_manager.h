#pragma once

// Decides which custom-UI layout dresses the heads-up interface: it fetches
// layouts of the remote categories from the maker's layout services (one
// request at a time), asks the local-disk builder for "Local" ones, caches
// one layout per category (merging updates into it), fills the URL
// templates of layout addresses, and applies a layout to the wall, the
// search box and the side menu; closing undoes all of that. A layout is on
// show while the current key (category, expanded address) is set.
//
// Addresses on hosts that are not the maker's are refused (only "Local"
// needs none). A request that fails, or whose answer is not well-formed
// XML, changes nothing on show: the failure panel says why and offers to
// try again, and the category can be chosen again.
//
// Threading: the application thread only: requests report back there and
// local layouts are handed over there. Destroy defers the deletion, since
// it may be reached from inside the manager's own request callback.

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "src/core/app/http_request.h"
#include "src/core/feeds/content_feed.h"
#include "src/core/views/sidebar/layout.h"

namespace lumetra {

class HudLayer;
class SearchProvider;
class UIController;

class LayoutManager : public HttpRequest::Listener {
 public:
  using Params = LayoutBase::Params;

  // Usage-statistics kinds of a layout request.
  enum RequestStatus { kRequestStarted = 0, kRequestFailed = 1, kRequestSucceeded = 2,
                       kRequestCancelled = 3 };

  // The manager of a wall view; none when it cannot be made.
  static std::unique_ptr<LayoutManager> Create(UIController* controller);
  // Cancels a pending request and deletes the manager later on the
  // application thread, since its owner may be inside one of its calls.
  static void Destroy(std::unique_ptr<LayoutManager> manager);

  explicit LayoutManager(UIController* owner);
  ~LayoutManager() override;
  LayoutManager(const LayoutManager&) = delete;
  LayoutManager& operator=(const LayoutManager&) = delete;

  // Registers the Shopping and Channels providers of the registry.
  bool Init();

  // HttpRequest::Listener.
  void dataAvailable(HttpRequest* /*request*/) override {}
  void readyStateChanged(HttpRequest* request) override;
  // Chooses item |index| of the current subheader: moves the selection
  // (unless the item opens an address) and runs the item's action.
  virtual void SelectItem(int32_t index, bool skip_usage_event);

  // Opens the layout of |key|.
  void LoadLayout(const Params& key);
  void LoadLayout(const std::u16string& category, const std::u16string& address) {
    LoadLayout(Params{category, address});
  }
  // The person clicked item |index| of the current subheader while it was
  // already selected. Only the Local folder whose listing is on show does
  // something then: its pictures open on the wall.
  void ChooseItemAgain(int32_t index);
  // A layout action chosen in the side menu: opens |key|, except that the
  // Local folder whose listing is on show opens its pictures on the wall.
  void FollowLayout(const Params& key);
  // Opens |address| (a leading "layout:" removed) in the current category,
  // as the user's own navigation.
  void OpenLayoutUri(const std::u16string& address);
  // Shows a layout kept in the feed history again, without its default item.
  void RestoreLayout(const Layout& layout);
  // Leaves the layout on show and resets what it changed.
  void CloseLayout();
  // Drops a category's cached layout; reloads it when it is on show.
  void InvalidateCategory(const std::u16string& category);
  // Stores a received or generated layout for the current category and
  // applies it.
  void ApplyNewLayout(const Layout& layout);
  void ApplyLayout(const Layout& layout, bool restoring);

  // A feed an action names: "local:" folders go to the local-disk builder,
  // everything else is expanded and opened in the current category.
  void OpenFeed(const std::u16string& address, const std::u16string& embed_fragment,
                const std::u16string& loading_message);
  // A folder's feed from the local-disk builder; shown only while |key| is
  // still the current key.
  void OpenLocalFeed(const Params& key, const ContentFeedPtr& feed);

  // True when a layout is on show, one is cached for the current category
  // and its category is |name|.
  bool IsCurrentCategory(const std::u16string& name) const;
  // The cached layout of the current category while one is on show.
  const Layout* GetCurrentLayout() const;
  Layout* GetCurrentLayout();
  // The provider a category's layouts dress, while the registry lists it.
  SearchProvider* ProviderForCategory(const std::u16string& category) const;
  void RegisterCategoryProvider(const std::u16string& category, SearchProvider* provider);

  // The key with its address's template fields filled in: the
  // configuration's values (the installation's ids only for the maker's
  // hosts), the search field's text and the state of the layout on show.
  Params ExpandKey(const Params& key) const;

  const Params& current_key() const { return currentKey; }
  // Sets the current key as it is: no expansion, checks or closing.
  void SetCurrentKey(const Params& key) { currentKey = key; }
  const std::u16string& current_category() const { return currentKey.category; }
  const std::u16string& current_address() const { return currentKey.address; }
  bool has_pending_request() const { return pendingRequest != nullptr; }
  bool user_navigation() const { return userNavigation; }

  UIController* const controller;

 private:
  bool BeginLayout(const Params& key);
  void FetchLayout();
  // The current key's layout could not be had; |reason| says why.
  void LayoutFailed(const std::u16string& reason);
  void CancelRequest();
  void RestoreProviders();
  // The layout's button groups "ll", "at" and "ln"; a location the layout
  // does not name keeps what is on show.
  void ApplyLayoutButtons(const LayoutButtonMap& groups, HudLayer& hud);
  // Files a request's progress with the shared usage log's monitoring of
  // the layout service it went to; other addresses file nothing.
  void ReportRequestStatus(RequestStatus kind);
  // The current subheader of the layout on show, when it has item |index|.
  LayoutSubheader* CurrentSubheaderWith(int32_t index);

  Params currentKey;
  // The key of the layout applied last, while it is on show.
  Params shownKey;
  std::map<std::u16string, Layout> cache;
  HttpRequest* pendingRequest = nullptr;
  std::map<std::u16string, SearchProvider*> categoryProviders;
  // The provider URL templates as configured, restored at close.
  std::map<SearchProvider*, std::u16string> configuredUrls;
  bool userNavigation = false;
};

}  // namespace lumetra
