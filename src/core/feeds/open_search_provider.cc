/*
 * Turns a search into an RSS feed by filling the fields of a URL template. CreateFeed expands the
 * provider's current template with the query and gives the result to the feed factory, so what
 * Describe stores takes effect at the next search. ExpandTemplate does the filling for both static
 * entry points, and the layout provider inherits all of this, adding only a fixed key.
 */
#include "src/core/feeds/open_search_provider.h"

#include <map>

#include "src/core/app/client_version.h"
#include "src/core/app/flash_version.h"
#include "src/core/app/instance_id.h"
#include "src/core/app/locale.h"
#include "src/core/app/storage.h"
#include "src/core/app/trust.h"
#include "src/core/app/url.h"
#include "src/core/app/utf.h"

namespace lumetra {

namespace {

// The map keys of ExpandUrlTemplate are patterns: each field as literal text.
constexpr char16_t kSearchTermsField[] = u"\\{searchTerms\\}";
// The braces are escaped because they would otherwise be pattern syntax.
constexpr char16_t kVersionField[] = u"\\{ovVersion\\}";
constexpr char16_t kGuidField[] = u"\\{ovGuid\\}";
constexpr char16_t kLocaleField[] = u"\\{ovLocale\\}";
constexpr char16_t kPartnerField[] = u"\\{ovPid\\}";
constexpr char16_t kHasFlashField[] = u"\\{ovHasFlash\\}";
// Whatever field is left, from a brace to the nearest closing one.
constexpr char16_t kAnyField[] = u"\\{.*?\\}";

}  // namespace

OpenSearchProvider::OpenSearchProvider(int32_t type,
                                       const std::u16string& name,
                                       const std::u16string& url_template,
                                       const SearchProviderIcon& icon)
    : LegacySearchProvider(name, type, icon, url_template) {}

OpenSearchProvider::~OpenSearchProvider() = default;

ContentFeedPtr OpenSearchProvider::CreateFeed(const std::u16string& query, std::string* error) {
  // A provider still waiting for its description has an empty template and ends here, with a
  // message if the caller wants one.
  if (url.empty()) {
    if (error)
      *error = "the search provider has no URL template";
    return nullptr;
  }
  return ContentFeed::Create(ExpandUrlTemplate(*this, query), ContentSources::kRss,
                             LocalReadScope(), error);
}

// Replaces all three together; the type given at construction stays.
void OpenSearchProvider::Describe(const std::u16string& new_name,
                                  const std::u16string& url_template,
                                  const SearchProviderIcon& new_icon) {
  name = new_name;
  url = url_template;
  icon = new_icon;
}

std::u16string OpenSearchProvider::ExpandUrlTemplate(const SearchProvider& provider,
                                                     const std::u16string& query) {
  return ExpandTemplate(provider.GetUrl(), query);
}

std::u16string OpenSearchProvider::ExpandTemplate(const std::u16string& url_template,
                                                  const std::u16string& query) {
  // Read at each call: the locale, the partner id and the Flash probe may
  // change between searches.
  const bool makers_host = IsTrustedHost(url_template);
  // The host is judged on the raw template, before the query is put in, so search text has no say
  // in whether the identifying fields are filled.
  const std::map<std::u16string, std::u16string> fields = {
      {kSearchTermsField, query},
      {kVersionField, Utf8ToWideString(kClientVersion)},
      {kGuidField, makers_host ? GetInstanceId() : std::u16string()},
      {kLocaleField, GetLocale()},
      {kPartnerField, makers_host ? GetDownloadPartnerId() : std::u16string()},
      {kHasFlashField, IsFlashInstalled() ? u"1" : u"0"},
  };
  // Qualified because the class's own ExpandUrlTemplate would hide the free function. Known fields
  // go first, since the catch-all pattern would blank them too: "q={searchTerms}&n={count}" with
  // the query "cat" becomes "q=cat&n={count}", then "q=cat&n=".
  std::u16string filled = lumetra::ExpandUrlTemplate(fields, url_template);
  return lumetra::ExpandUrlTemplate({{kAnyField, std::u16string()}}, filled);
}

LayoutSearchProvider::LayoutSearchProvider(const std::u16string& name,
                                           int32_t type,
                                           const std::u16string& url_template,
                                           const SearchProviderIcon& icon)
    : OpenSearchProvider(type, name, url_template, icon), layoutKey(name) {}

LayoutSearchProvider::~LayoutSearchProvider() = default;

// The key was copied at construction, so a later Describe changes the name but not this.
std::u16string LayoutSearchProvider::GetLayoutUrl() const {
  return layoutKey;
}

}  // namespace lumetra
