#pragma once

// The built-in "Live Search" provider: its results are the image-search
// service's answers (LiveSearchImagesContentFeed), asked from offset 0.
//
// Threading: the application thread only.

#include <string>

#include "src/core/feeds/search_provider.h"

namespace lumetra {

class LiveImagesSearchProvider : public LegacySearchProvider {
 public:
  static constexpr char16_t kName[] = u"Live Search";

  LiveImagesSearchProvider();
  ~LiveImagesSearchProvider() override;

  ContentFeedPtr CreateFeed(const std::u16string& query, std::string* error = nullptr) override;
};

}  // namespace lumetra
