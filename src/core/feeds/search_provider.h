#pragma once

// A search provider: a named back end that turns a query typed into the
// search field into a feed for the wall. Callers first ask GetLayoutUrl: a
// provider that names a sidebar category shows its results there (its
// template expanded with the query, OpenSearchProvider::ExpandUrlTemplate);
// every other provider makes the feed itself with CreateFeed.
//
// Threading: the application thread only.

#include <cstdint>
#include <string>

#include "src/core/feeds/content_feed.h"

namespace lumetra {

// Where a provider's icon comes from: a part of the UI-parts atlas or an
// image address. Feeds sit below the drawing layers, so a provider only
// names its icon; the search menu makes the image (UIParts::GetPart, or
// Bitmap::LoadUrl and a BitmapImage rebuilt once the bitmap has loaded).
struct SearchProviderIcon {
  enum Kind { kNone, kUiPart, kUrl };

  static SearchProviderIcon UiPart(const std::u16string& part_name);
  // An address other than http or https gives no icon: icon addresses come
  // from the configuration and from downloaded descriptions.
  static SearchProviderIcon FromUrl(const std::u16string& url);

  bool operator==(const SearchProviderIcon&) const = default;

  Kind kind = kNone;
  std::u16string name;  // the part name or the address
};

class SearchProvider {
 public:
  // The numbers GetType gives.
  enum Type : int32_t {
    kTypeJavaScript = 0,
    kTypeSmugMug = 5,
    kTypeShopping = 10,
    kTypeLiveSearch = 12,
    kTypeChannels = 13,
    kTypeOpenSearch = 14,
  };

  SearchProvider() = default;
  virtual ~SearchProvider();
  SearchProvider(const SearchProvider&) = delete;
  SearchProvider& operator=(const SearchProvider&) = delete;

  virtual int32_t GetType() const = 0;
  virtual std::u16string GetName() const = 0;
  virtual SearchProviderIcon GetIcon() const = 0;
  // The URL or URL template.
  virtual std::u16string GetUrl() const = 0;
  // Replaces it; gives the new value.
  virtual std::u16string SetUrl(const std::u16string& url) = 0;
  // The key of the sidebar category that shows this provider's results;
  // empty for providers that make feeds.
  virtual std::u16string GetLayoutUrl() const;
  // The initialised feed of the query's results; empty when the provider's
  // address may not be opened (a local file, say), with |error| saying why.
  virtual ContentFeedPtr CreateFeed(const std::u16string& query, std::string* error = nullptr) = 0;
};

// A provider whose type, name, icon and URL are fields; the kinds that
// build on it make the feed.
class LegacySearchProvider : public SearchProvider {
 public:
  LegacySearchProvider(const std::u16string& name,
                       int32_t type,
                       const SearchProviderIcon& icon,
                       const std::u16string& url);
  ~LegacySearchProvider() override;

  int32_t GetType() const override;
  std::u16string GetName() const override;
  SearchProviderIcon GetIcon() const override;
  std::u16string GetUrl() const override;
  std::u16string SetUrl(const std::u16string& url) override;

 protected:
  int32_t type;
  std::u16string name;
  SearchProviderIcon icon;
  std::u16string url;
};

}  // namespace lumetra
