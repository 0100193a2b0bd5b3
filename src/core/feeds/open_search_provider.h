#pragma once

// Search providers whose results are an RSS feed built from a URL template
// (OpenSearchProvider), and those whose results a sidebar category shows
// (LayoutSearchProvider). The template's fields in braces are filled at
// search time by ExpandUrlTemplate, which the script and layout providers
// and the feed controller use too.
//
// Fields that identify the installation ("{ovGuid}", "{ovPid}") are filled
// only for the maker's own hosts (IsTrustedHost of the template); for any
// other host they are left empty, so a template from the configuration or
// from a downloaded description cannot carry them elsewhere.
//
// Threading: the application thread only.

#include <string>

#include "src/core/feeds/search_provider.h"

namespace lumetra {

class OpenSearchProvider : public LegacySearchProvider {
 public:
  // Made empty (no name, template or icon) for a description that is still
  // to be read; OpenSearchLoader fills it in.
  OpenSearchProvider(int32_t type,
                     const std::u16string& name,
                     const std::u16string& url_template,
                     const SearchProviderIcon& icon);
  ~OpenSearchProvider() override;

  // An RSS feed of the expanded template, through the feed factory: a
  // template that is not a web address gives none.
  ContentFeedPtr CreateFeed(const std::u16string& query, std::string* error = nullptr) override;

  // What a read description gives the provider.
  void Describe(const std::u16string& new_name,
                const std::u16string& url_template,
                const SearchProviderIcon& new_icon);

  // |provider|'s template with "{searchTerms}" (the query) and the client's
  // own fields filled in, URL-encoded, and every other field removed.
  static std::u16string ExpandUrlTemplate(const SearchProvider& provider,
                                          const std::u16string& query);
  static std::u16string ExpandTemplate(const std::u16string& url_template,
                                       const std::u16string& query);
};

class LayoutSearchProvider : public OpenSearchProvider {
 public:
  // The layout key is the name.
  LayoutSearchProvider(const std::u16string& name,
                       int32_t type,
                       const std::u16string& url_template,
                       const SearchProviderIcon& icon);
  ~LayoutSearchProvider() override;

  std::u16string GetLayoutUrl() const override;

 private:
  const std::u16string layoutKey;
};

}  // namespace lumetra
