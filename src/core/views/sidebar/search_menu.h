#pragma once

// The search-provider menu under the search field: one entry per provider
// of the registry (its icon and name), the selected one marked. Picking an
// entry selects its provider and, with text in the field, searches at once.
//
// Threading: the application thread only.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "src/core/app/signals.h"
#include "src/core/render/bitmap.h"
#include "src/core/render/bitmap_image.h"
#include "src/core/toolkit/image_layer.h"
#include "src/core/toolkit/layer_2d.h"
#include "src/core/views/sidebar/panel_layer.h"

namespace lumetra {

class SearchLayer;
class SearchMenu;
class SearchProvider;
struct SearchProviderIcon;

class SearchMenuButton : public Layer2D, public Bitmap::Delegate {
 public:
  static constexpr float kWidth = 221;
  static constexpr float kHeight = 25;
  static constexpr float kIconBox = 20;
  static constexpr float kLabelLeft = 28;
  static constexpr int kLabelFontSize = 12;

  SearchMenuButton(SearchMenu* owner, int32_t index);
  ~SearchMenuButton() override;

  void layout() override;
  bool mouseDown(const InputEvent& event) override;
  void bitmapLoaded(Bitmap* bitmap) override;
  void bitmapFailed(Bitmap* bitmap) override { bitmapLoaded(bitmap); }

  void SetProvider(SearchProvider* provider);
  void SetSelected(bool on);
  const BitmapImage& icon_image() const { return icon.image(); }

  SearchMenu* const menu;
  SearchProvider* provider = nullptr;
  ImageLayer icon;
  ImageLayer label;
  ImageLayer mark;
  BitmapPtr awaited;
  std::u16string labelText;
  bool selected = false;
  const int32_t index;
  std::function<void()> click;
};

class SearchMenu : public PanelLayer, public has_slots {
 public:
  // How a custom-UI layout dresses a provider's entry while it is on show:
  // a label and an icon of its own; an empty part keeps the provider's.
  struct ProviderLook {
    std::u16string name;
    BitmapImage icon;
  };

  explicit SearchMenu(SearchLayer* field);
  ~SearchMenu() override;

  void draw(Window* window) override;

  void RebuildButtons();
  void SelectProvider(SearchProvider* provider);
  SearchProvider* GetSelectedProvider() const;
  int32_t IndexOf(SearchProvider* provider) const;
  void UpdateProviderButton(const std::u16string& name);
  // Dresses |provider|'s entry (and the field's icon while it is selected)
  // until ClearProviderLook.
  void SetProviderLook(SearchProvider* provider, const ProviderLook& look);
  void ClearProviderLook(SearchProvider* provider);
  // The look a layout gave |provider|; null when none.
  const ProviderLook* FindProviderLook(SearchProvider* provider) const;
  void SetSelectedIndex(int32_t index);
  // A click searches at once for the field's text; the arrow keys only
  // choose (|search| false).
  void ChooseIndex(int32_t index, bool search = true);
  // An entry's icon changed (its bitmap arrived).
  void EntryIconChanged(SearchMenuButton* entry);

  // The image a provider's icon names: an atlas part, or (with
  // |load_addresses|) a bitmap loading from its address.
  static BitmapImage IconImage(const SearchProviderIcon& icon, bool load_addresses);
  // Icons given by address are fetched from the first time the menu opens
  // on: a view that is never searched from fetches nothing for them.
  void WantIcons();
  bool icons_wanted() const { return iconsWanted; }

  SearchLayer* const owner;
  std::vector<std::unique_ptr<SearchMenuButton>> entries;
  int32_t selectedIndex = -1;
  BitmapImage topSlice;
  BitmapImage middleSlice;
  BitmapImage bottomSlice;

 private:
  // Cleared at destruction, so the posted first build finds the menu gone.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  bool iconsWanted = false;
  std::map<SearchProvider*, ProviderLook> looks;
  // Redraws |provider|'s entry, and the field's icon when it is selected.
  void RefreshEntry(SearchProvider* provider);
};

}  // namespace lumetra
