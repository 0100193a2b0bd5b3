/*
 * Keeps a name, an icon and a URL template for one search source and turns each query into a feed.
 * CreateFeed has the template expanded at the moment of the call, so a URL stored by SetUrl takes
 * effect with the next query.
 */
#include "src/core/feeds/java_script_search_provider.h"

#include "src/core/feeds/open_search_provider.h"

namespace lumetra {

JavaScriptSearchProvider::JavaScriptSearchProvider(const std::u16string& icon_url,
                                                   const std::u16string& name,
                                                   const std::u16string& url_template)
    : name(name), urlTemplate(url_template), icon(SearchProviderIcon::FromUrl(icon_url)) {}

JavaScriptSearchProvider::~JavaScriptSearchProvider() = default;

int32_t JavaScriptSearchProvider::GetType() const {
  return kTypeJavaScript;
}

std::u16string JavaScriptSearchProvider::GetName() const {
  return name;
}

SearchProviderIcon JavaScriptSearchProvider::GetIcon() const {
  return icon;
}

std::u16string JavaScriptSearchProvider::GetUrl() const {
  return urlTemplate;
}

std::u16string JavaScriptSearchProvider::SetUrl(const std::u16string& url) {
  urlTemplate = url;
  return urlTemplate;
}

// The expansion gets the provider itself, not just the template string. The caller's error pointer
// goes on to the factory unchanged, null by default.
ContentFeedPtr JavaScriptSearchProvider::CreateFeed(const std::u16string& query,
                                                    std::string* error) {
  // The factory's gate: a template from the configuration never opens a
  // local page.
  return ContentFeed::Create(OpenSearchProvider::ExpandUrlTemplate(*this, query),
                             ContentSources::kJavaScript, LocalReadScope(), error);
}

}  // namespace lumetra
