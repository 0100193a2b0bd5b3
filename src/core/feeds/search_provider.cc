/*
 * Builds icon values that fall back to no icon when their input is unusable, and holds the plain
 * field-backed provider whose getters return copies of what its constructor or SetUrl stored.
 */
#include "src/core/feeds/search_provider.h"

#include "src/core/app/local_read_scope.h"

namespace lumetra {

// An empty name leaves the default icon, kNone with an empty name.
SearchProviderIcon SearchProviderIcon::UiPart(const std::u16string& part_name) {
  SearchProviderIcon icon;
  if (!part_name.empty()) {
    icon.kind = kUiPart;
    icon.name = part_name;
  }
  return icon;
}

// A refused address is not stored, so the result equals a default icon.
SearchProviderIcon SearchProviderIcon::FromUrl(const std::u16string& url) {
  SearchProviderIcon icon;
  if (IsWebUrl(url)) {
    icon.kind = kUrl;
    icon.name = url;
  }
  return icon;
}

SearchProvider::~SearchProvider() = default;

std::u16string SearchProvider::GetLayoutUrl() const {
  return {};
}

LegacySearchProvider::LegacySearchProvider(const std::u16string& name,
                                           int32_t type,
                                           const SearchProviderIcon& icon,
                                           const std::u16string& url)
    : type(type), name(name), icon(icon), url(url) {}

LegacySearchProvider::~LegacySearchProvider() = default;

int32_t LegacySearchProvider::GetType() const {
  return type;
}

std::u16string LegacySearchProvider::GetName() const {
  return name;
}

SearchProviderIcon LegacySearchProvider::GetIcon() const {
  return icon;
}

std::u16string LegacySearchProvider::GetUrl() const {
  return url;
}

// The address is stored as given; the returned copy is what GetUrl gives from now on.
std::u16string LegacySearchProvider::SetUrl(const std::u16string& new_url) {
  url = new_url;
  return url;
}

}  // namespace lumetra
