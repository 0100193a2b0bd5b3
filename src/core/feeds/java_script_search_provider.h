#pragma once

// A search provider whose results a script feed collects: its template,
// filled with the query, names the page whose script lists the results.
// Made from the configuration's entries of the script kind.
//
// Threading: the application thread only.

#include <string>

#include "src/core/feeds/search_provider.h"

namespace lumetra {

class JavaScriptSearchProvider : public SearchProvider {
 public:
  JavaScriptSearchProvider(const std::u16string& icon_url,
                           const std::u16string& name,
                           const std::u16string& url_template);
  ~JavaScriptSearchProvider() override;

  int32_t GetType() const override;
  std::u16string GetName() const override;
  SearchProviderIcon GetIcon() const override;
  std::u16string GetUrl() const override;
  std::u16string SetUrl(const std::u16string& url) override;
  // The script feed of the expanded template, through the feed factory.
  ContentFeedPtr CreateFeed(const std::u16string& query, std::string* error = nullptr) override;

 private:
  std::u16string name;
  std::u16string urlTemplate;
  SearchProviderIcon icon;
};

}  // namespace lumetra
