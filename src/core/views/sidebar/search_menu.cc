/*
 * Builds one entry per active provider, keeps at most one of them marked, and mirrors the chosen
 * entry's icon into the owning search field. RebuildButtons makes the entries in registry order,
 * so an entry's position doubles as its provider's index; IndexOf and the click handlers rely on
 * that. SetProvider settles an entry's icon and label, preferring a look stored in the menu over
 * the provider's own. An icon still loading comes back later through bitmapLoaded and
 * EntryIconChanged. The background is cut into three slices once, and its middle is stretched to
 * however many entries there are.
 */
#include "src/core/views/sidebar/search_menu.h"

#include <algorithm>
#include <cmath>

#include "src/core/app/thread_queue.h"
#include "src/core/app/utf.h"
#include "src/core/feeds/search_providers.h"
#include "src/core/render/ft_font.h"
#include "src/core/render/window.h"
#include "src/core/service/stats_log.h"
#include "src/core/toolkit/uiparts/ui_parts.h"
#include "src/core/views/sidebar/layout_button.h"
#include "src/core/views/sidebar/search_layer.h"
#include "src/core/views/ui_controller.h"

namespace lumetra {

namespace {

constexpr Color kLabelColor{0.839f, 0.839f, 0.839f, 1};
constexpr float kTopRows = 12;
// The slices start this far left of the menu.
constexpr float kSliceLeft = 13;

// The part of |image| from row |top| for |rows| rows (all rows below when
// negative).
BitmapImage Rows(const BitmapImage& image, float top, float rows) {
  // Maps rows to texture positions by proportion between the image's drawn edges, so an image
  // occupying only part of its bitmap is cut correctly. With height 40 and edges 0 to 1, top 12
  // and rows 1 give 0.3 to 0.325. An image without a bitmap comes back unchanged.
  BitmapImage slice = image;
  if (!image.bitmap)
    return slice;
  const float height = rows < 0 ? image.height - top : rows;
  const BitmapImage::Edges e = image.DrawnEdges();
  const float y0 = e.y0 + top * (e.y1 - e.y0) / image.height;
  const float y1 = y0 + height * (e.y1 - e.y0) / image.height;
  slice.quad = BitmapImage::CellQuad(e.x0, y0, e.x1, y1, image.transposed);
  slice.height = height;
  return slice;
}

// |size| scaled down to fit |box| by |box|, never enlarged.
void FitInto(float box, float& width, float& height) {
  // One factor for both sides keeps the proportions: 40 by 30 in a box of 20 scales by 0.5 to 20
  // by 15.
  if (width <= box && height <= box)
    return;
  const float scale = std::min(box / width, box / height);
  width *= scale;
  height *= scale;
}

}  // namespace

// An address icon that may not be loaded yet gives an empty image, which SetProvider replaces with
// a blank one.
BitmapImage SearchMenu::IconImage(const SearchProviderIcon& icon, bool load_addresses) {
  switch (icon.kind) {
    case SearchProviderIcon::kUiPart:
      return UIParts::Instance().GetPart(WideToUtf8String(icon.name));
    case SearchProviderIcon::kUrl:
      return load_addresses ? BitmapImage(Bitmap::LoadUrl(icon.name, 0)) : BitmapImage();
    case SearchProviderIcon::kNone:
      break;
  }
  return BitmapImage();
}

SearchMenuButton::SearchMenuButton(SearchMenu* owner, int32_t position)
    : menu(owner), mark(UIParts::Instance().GetPart("un.search.sel")), index(position) {
  mark.hidden = true;
  AddChild(&mark);
  AddChild(&icon);
  AddChild(&label);
}

SearchMenuButton::~SearchMenuButton() = default;

// The look's icon and name are judged separately, so a look with only a name still shows the
// provider's icon. Calling this again for the same provider is how an entry picks up a changed
// look or newly permitted icon loading.
void SearchMenuButton::SetProvider(SearchProvider* new_provider) {
  provider = new_provider;
  const SearchMenu::ProviderLook* look = menu->FindProviderLook(provider);
  BitmapImage image;
  if (look && look->icon.bitmap)
    image = look->icon;
  else if (provider)
    image = SearchMenu::IconImage(provider->GetIcon(), menu->icons_wanted());
  // Forgetting the earlier bitmap first makes bitmapLoaded ignore it if it arrives after the entry
  // has moved on to another icon.
  awaited = BitmapPtr();
  if (image.bitmap && image.bitmap->state() == Bitmap::kPending) {
    awaited = image.bitmap;
    Observe(awaited.get());
  }
  // An empty bitmap of 20 by 20 stands in, so the icon layer has an image of normal size even
  // without a provider.
  if (!image.bitmap)
    image = BitmapImage(Bitmap::CreateBlank(kIconBox, kIconBox, 0));
  icon.SetImage(image);
  if (look && !look->name.empty())
    labelText = look->name;
  else
    labelText = provider ? provider->GetName() : std::u16string();
  FtFont* font = FtFont::Get(FtFont::kUiFace, kLabelFontSize, 0);
  label.SetImage(BitmapImage(RenderTextBitmap(labelText, font, kLabelColor)));
  SetNeedsLayout();
}

// Failures arrive here too, through bitmapFailed, so a bitmap is waited for only once either way.
void SearchMenuButton::bitmapLoaded(Bitmap* bitmap) {
  if (!awaited || bitmap != awaited.get())
    return;
  // The icon must be replaced before the menu is told, because EntryIconChanged reads it back
  // through icon_image().
  icon.SetImage(BitmapImage(awaited));
  awaited = BitmapPtr();
  SetNeedsLayout();
  menu->EntryIconChanged(this);
}

void SearchMenuButton::SetSelected(bool on) {
  selected = on;
  mark.hidden = !on;
}

void SearchMenuButton::layout() {
  float w = icon.image().width;
  float h = icon.image().height;
  // An image without a size yet gets the full box; bitmapLoaded asks for another layout once the
  // bitmap has arrived.
  if (w <= 0 || h <= 0)
    w = h = kIconBox;
  FitInto(kIconBox, w, h);
  icon.SetBounds(LmRect{0, 0, w, h});
  icon.position_x = 5;
  // Rounding down keeps the icon on whole units: in a row 25 high, an icon 20 high sits at 2, not
  // 2.5.
  icon.position_y = std::floor((bounds.height - h) * 0.5f);
  label.position_x = kLabelLeft;
  label.position_y = std::floor((bounds.height - label.bounds.height) * 0.5f);
  mark.SetBounds(LmRect{0, 0, bounds.width, bounds.height});
}

bool SearchMenuButton::mouseDown(const InputEvent& /*event*/) {
  if (click)
    click();
  return true;
}

SearchMenu::SearchMenu(SearchLayer* field) : owner(field) {
  const BitmapImage background = UIParts::Instance().GetPart("search.menu.bg");
  // Rows 0 to 11 form the top, row 12 alone is the part that stretches, and row 13 onward is the
  // bottom.
  topSlice = Rows(background, 0, kTopRows);
  middleSlice = Rows(background, kTopRows, 1);
  bottomSlice = Rows(background, kTopRows + 1, -1);
  // The registry may still be filling; the entries are made on the next
  // turn of the application queue.
  ApplicationQueue()->Post([alive = std::weak_ptr<bool>(alive_), this] {
    if (alive.lock())
      RebuildButtons();
  });
}

// The entries are owned by the vector while the layer tree was given plain pointers, so each is
// detached before the vector frees it.
SearchMenu::~SearchMenu() {
  alive_.reset();
  for (auto& entry : entries)
    entry->RemoveFromParent();
}

void SearchMenu::WantIcons() {
  if (iconsWanted)
    return;
  // Must be set before the loop, since SetProvider reads it through icons_wanted() to decide
  // whether addresses may be loaded.
  iconsWanted = true;
  for (auto& entry : entries)
    entry->SetProvider(entry->provider);
  if (owner && selectedIndex >= 0)
    owner->SetProviderIcon(entries[selectedIndex]->icon_image());
}

void SearchMenu::RebuildButtons() {
  for (auto& entry : entries)
    entry->RemoveFromParent();
  entries.clear();
  // The old index refers to entries just destroyed. Without this reset, SelectProvider would
  // return early if the default provider had the same index, leaving the new entry unmarked.
  selectedIndex = -1;
  const SearchProviders::ProviderList& providers = SearchProviders::Instance().activeProviders;
  for (size_t i = 0; i < providers.size(); ++i) {
    auto entry = std::make_unique<SearchMenuButton>(this, static_cast<int32_t>(i));
    entry->click = [this, i] { ChooseIndex(static_cast<int32_t>(i)); };
    entry->SetBounds(LmRect{0, 0, SearchMenuButton::kWidth, SearchMenuButton::kHeight});
    entry->SetProvider(providers[i]);
    entry->position_x = 0;
    entry->position_y = static_cast<float>(i) * SearchMenuButton::kHeight;
    AddChild(entry.get());
    entries.push_back(std::move(entry));
  }
  SelectProvider(SearchProviders::Instance().defaultProvider);
  if (owner && selectedIndex >= 0)
    owner->SetProviderIcon(entries[selectedIndex]->icon_image());
  const LmRect size{0, 0, SearchMenuButton::kWidth,
                    static_cast<float>(entries.size()) * SearchMenuButton::kHeight};
  // Four entries make 221 by 100. The parent is asked for a layout only when the size really
  // changed.
  if (!(size == bounds)) {
    SetBounds(size);
    SetNeedsLayout();
    if (parent)
      parent->SetNeedsLayout();
  }
}

// Looks the provider up in the registry's list, not in the entries, so the result is an entry
// index only while both have the same order; a changed list calls for RebuildButtons. Gives -1
// before the first build, for null and for an inactive provider.
int32_t SearchMenu::IndexOf(SearchProvider* provider) const {
  if (entries.empty() || !provider)
    return -1;
  const SearchProviders::ProviderList& providers = SearchProviders::Instance().activeProviders;
  const auto found = std::find(providers.begin(), providers.end(), provider);
  return found == providers.end() ? -1 : static_cast<int32_t>(found - providers.begin());
}

SearchProvider* SearchMenu::GetSelectedProvider() const {
  if (selectedIndex < 0 || selectedIndex >= static_cast<int32_t>(entries.size()))
    return nullptr;
  return entries[selectedIndex]->provider;
}

// An unknown or null provider clears the selection but leaves the field's icon as it was.
void SearchMenu::SelectProvider(SearchProvider* provider) {
  const int32_t index = IndexOf(provider);
  if (index == selectedIndex)
    return;
  SetSelectedIndex(index);
  if (owner && index >= 0)
    owner->SetProviderIcon(entries[index]->icon_image());
}

void SearchMenu::UpdateProviderButton(const std::u16string& name) {
  RefreshEntry(SearchProviders::FindProvider(SearchProviders::Instance().activeProviders, name));
}

void SearchMenu::RefreshEntry(SearchProvider* provider) {
  const int32_t index = IndexOf(provider);
  if (index < 0)
    return;
  entries[index]->SetProvider(provider);
  if (owner && index == selectedIndex)
    owner->SetProviderIcon(entries[index]->icon_image());
}

void SearchMenu::SetProviderLook(SearchProvider* provider, const ProviderLook& look) {
  if (!provider)
    return;
  // Stored before the refresh, because SetProvider fetches it again through FindProviderLook. A
  // look for a provider without an entry is kept and applies when RebuildButtons makes one.
  looks[provider] = look;
  RefreshEntry(provider);
}

void SearchMenu::ClearProviderLook(SearchProvider* provider) {
  if (looks.erase(provider) != 0)
    RefreshEntry(provider);
}

// The pointer leads into the map and is valid only until that provider's look is cleared.
const SearchMenu::ProviderLook* SearchMenu::FindProviderLook(SearchProvider* provider) const {
  const auto found = looks.find(provider);
  return found == looks.end() ? nullptr : &found->second;
}

// Moves the mark without touching the field's icon, which is left to the callers. An index out of
// range becomes -1, meaning nothing is selected.
void SearchMenu::SetSelectedIndex(int32_t index) {
  if (selectedIndex >= 0 && selectedIndex < static_cast<int32_t>(entries.size()))
    entries[selectedIndex]->SetSelected(false);
  selectedIndex = index >= 0 && index < static_cast<int32_t>(entries.size()) ? index : -1;
  if (selectedIndex >= 0)
    entries[selectedIndex]->SetSelected(true);
}

// Choosing the entry already selected skips the log and the mark but still searches, so a second
// click repeats the search. An index out of range is not logged, clears the selection and submits
// nothing.
void SearchMenu::ChooseIndex(int32_t index, bool search) {
  if (index != selectedIndex) {
    UIController* controller = owner ? owner->controller : nullptr;
    if (controller && controller->IsOpen() && index >= 0 &&
        index < static_cast<int32_t>(entries.size()))
      controller->GetStatsLog()->LogMenuSelection(u"Search", u"Search",
                                                  entries[index]->labelText);
    SetSelectedIndex(index);
  }
  if (owner && selectedIndex >= 0) {
    owner->SetProviderIcon(entries[selectedIndex]->icon_image());
    if (search)
      owner->Submit();
  }
}

void SearchMenu::EntryIconChanged(SearchMenuButton* entry) {
  if (owner && entry->selected)
    owner->SetProviderIcon(entry->icon_image());
}

// The entries fill the space from 0 to extent, so the top slice lies above the menu's origin and
// the bottom one below its last entry. With four entries the single middle row is stretched over 0
// to 100 and the bottom starts at 100.
void SearchMenu::draw(Window* target) {
  if (!topSlice.bitmap)
    return;
  const float x = -kSliceLeft;
  const float w = topSlice.width;
  const float extent = static_cast<float>(entries.size()) * SearchMenuButton::kHeight;
  target->SetAlpha(1);
  target->DrawImageQuad(Quad::FromRect(x, -topSlice.height, w, topSlice.height),
                        topSlice.bitmap.get(), topSlice.quad);
  target->DrawImageQuad(Quad::FromRect(x, 0, w, extent), middleSlice.bitmap.get(),
                        middleSlice.quad);
  target->DrawImageQuad(Quad::FromRect(x, extent, w, bottomSlice.height),
                        bottomSlice.bitmap.get(), bottomSlice.quad);
}

}  // namespace lumetra
