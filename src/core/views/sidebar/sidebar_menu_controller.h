#pragma once

// The brain of the side menu: what a click on one of the four category
// headers does, which layout address a category opens, the Local
// category's connection to the local-disk layouts, the login the Places
// category (the favourites) needs, and items dropped on the Places header.
// The UI controller makes one before the side menu, whose constructor has
// it set up each header.
//
// Threading: the application thread only; the local layouts' results
// arrive as tasks posted there.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "src/core/account/ds_object_manager.h"
#include "src/core/app/signals.h"
#include "src/core/feeds/content_item.h"
#include "src/core/toolkit/drag_pane.h"
#include "src/core/views/sidebar/layout.h"
#include "src/core/views/sidebar/local_layout.h"

namespace lumetra {

class SidebarMenuHeader;
class UIController;

inline constexpr char16_t kChannelsCategory[] = u"Channels";
inline constexpr char16_t kShoppingCategory[] = u"Shopping";
inline constexpr char16_t kPlacesCategory[] = u"Places";
inline constexpr char16_t kLocalCategory[] = u"Local";

class SidebarMenuController : public has_slots, public LocalLayout::Listener {
 public:
  using Params = LayoutBase::Params;

  // Header indexes 0 to 3; this one means none (and is the header count).
  static constexpr int32_t kNoCategory = 4;
  // Where the login or sign-up panel opens for Places.
  static constexpr float kLoginPanelX = 130;
  static constexpr float kLoginPanelY = 110;

  explicit SidebarMenuController(UIController* owner);
  ~SidebarMenuController() override;
  SidebarMenuController(const SidebarMenuController&) = delete;
  SidebarMenuController& operator=(const SidebarMenuController&) = delete;

  // The header index of a category name (exact), kNoCategory for others.
  static int32_t CategoryIndex(const std::u16string& name);
  static const char16_t* CategoryName(int32_t index);

  // Dresses header |index| (label, tooltip, style, drops, click).
  void SetupHeader(int32_t index, SidebarMenuHeader* header);

  void ShowChannels(bool reselect_provider);
  void ShowShopping();
  void ShowPlaces();
  void ShowLocal();
  // Opens the resolved key; with |reselect_provider| the search menu then
  // selects the category's provider.
  void SelectCategory(const Params& key, bool reselect_provider);
  // The same, as the feed controller asks for a layout a search found.
  void SelectCategory(const std::u16string& category, const std::u16string& address,
                      bool reselect_provider);
  // The key with an empty address filled from the category's start
  // address; an empty key for a category outside the table.
  Params ResolveCategoryUri(const Params& key) const;
  // Resolves the key and opens it with |query| appended to its address;
  // nothing when the resolved key is empty.
  void OpenCategoryWithQuery(const std::u16string& category, const std::u16string& address,
                             const std::u16string& query);

  // The favourites: false when the item is already one, or when a login is
  // needed first (the item is then added after the login).
  bool AddToPlaces(const ContentItemPtr& item);
  bool AddDroppedItemToPlaces(const DragInfo& info);

  void HandleChannelsClick();
  void HandleShoppingClick();
  void HandlePlacesClick();
  void HandleLocalClick();
  void HandleLoginStateChange(const std::u16string& state);
  void HandleCollectionNotifications(const DsObjectManager::NotificationList& notices);

  // LocalLayout::Listener.
  void layoutReady(LocalLayout* source, const Layout& layout) override;
  void willLoadFeed(LocalLayout* source, const Params& key) override;
  void feedReady(LocalLayout* source, const ContentFeedPtr& feed, const Params& key) override;

  // What the wall view asked the menu to open, in order (the feed
  // controller's going home, searches that open layouts and categories
  // opened with a query), kept for its own diagnostics.
  struct Request {
    enum Kind { kOpenCategory, kShowChannels, kSelectCategory } kind;
    std::u16string category;
    std::u16string name;  // the address asked for
    std::u16string query;
  };
  std::vector<Request> requests;

  UIController* const controller;
  bool pending_places = false;
  ContentItemPtr pending_item;
  std::shared_ptr<LocalLayout> local_layout;

 private:
  // Toggles the category's section when its layout is on show; true then.
  bool ToggleIfShown(int32_t index);
  void RecordStartMode(int32_t mode);
  void OpenLoginOrRegistration();
};

}  // namespace lumetra
