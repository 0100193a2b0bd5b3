#pragma once

// The registry of search providers. Four are built in ("Shopping" and
// "Channels", whose results sidebar categories show, "SmugMug" and "Live
// Search"); none of them is offered until the service configuration names
// it. The configuration's entries make the active list, in their order:
// script providers, built-in providers switched on (with a new URL when the
// entry gives one), and OpenSearch providers, either straight from a
// template and icon address or from a description downloaded now. One
// active provider is the default: the last entry that asks to be, else the
// first active one.
//
// The registry owns every provider it makes. Script providers made from
// the configuration are replaced at each update; a provider whose
// description fails is dropped as soon as it fails; every other provider
// lives as long as the registry, so a pointer read from the lists stays
// good until the next changed signal says otherwise.
//
// Threading: the application thread only: updates come from the
// configuration's changed signal and from finished description loads.

#include <memory>
#include <string>
#include <vector>

#include "common/proto/PyrraxInterface.pb.h"
#include "src/core/app/signals.h"
#include "src/core/feeds/open_search_loader.h"
#include "src/core/feeds/open_search_provider.h"

namespace lumetra {

inline constexpr char16_t kSearchProvidersSettingsGroup[] = u"SearchProviders";
// Scheme and host of the photo-sharing site whose RSS search the built-in
// "SmugMug" provider reads ("/hack/feed.mg").
inline constexpr char16_t kSmugMugBaseKey[] = u"SmugMugBase";
inline constexpr char16_t kDefaultSmugMugBase[] = u"https://www.smugmug.example";

class SearchProviders : public OpenSearchLoader::OpenSearchLoaderListener, public has_slots {
 public:
  using ProviderList = std::vector<SearchProvider*>;

  // The process's registry: made on first use, connected to the service
  // configuration and filled from it; never destroyed.
  static SearchProviders& Instance();

  // A registry with the built-in providers and nothing active. The program
  // uses Instance; tests make their own.
  SearchProviders();
  ~SearchProviders() override;
  SearchProviders(const SearchProviders&) = delete;
  SearchProviders& operator=(const SearchProviders&) = delete;

  // The first provider of |list| whose name equals |name| ignoring ASCII
  // case, or null.
  static SearchProvider* FindProvider(const ProviderList& list, const std::u16string& name);

  // Rebuilds the active list from the current service configuration.
  void UpdateProviders();
  // The same from |config|'s search-provider entries.
  void UpdateProvidersFrom(const ClientConfig& config);
  // Makes |provider| the default when it is active; otherwise nothing.
  void SetDefaultProvider(SearchProvider* provider);

  void LoadFinished(OpenSearchLoader* loader) override;

  // Descriptions still loading.
  size_t PendingDescriptionCount() const { return pending.size(); }

  // Emitted after every change of the lists.
  signal0 changed;
  // The built-in providers and those whose description loaded.
  ProviderList allProviders;
  // The providers offered to the user, in configuration order.
  ProviderList activeProviders;
  SearchProvider* defaultProvider = nullptr;
  LayoutSearchProvider* shoppingProvider = nullptr;
  LayoutSearchProvider* channelsProvider = nullptr;

 private:
  struct PendingDescription {
    std::unique_ptr<OpenSearchLoader> loader;
    // Moves to |kept| once the description has loaded.
    std::unique_ptr<OpenSearchProvider> provider;
  };

  void AddBuiltIn(std::unique_ptr<SearchProvider> provider);
  // The provider an entry makes or names, or null when it is skipped.
  SearchProvider* ProviderForEntry(const ClientConfig::SearchProviderConfig& entry);
  void DropFromActive(SearchProvider* provider);

  // Providers that live as long as the registry.
  std::vector<std::unique_ptr<SearchProvider>> kept;
  // Made from the configuration's script entries; replaced at each update.
  std::vector<std::unique_ptr<SearchProvider>> configuredScriptProviders;
  std::vector<PendingDescription> pending;
  // Lets the task that destroys a finished loader find out that the
  // registry is gone.
  std::shared_ptr<int> alive = std::make_shared<int>(0);
};

}  // namespace lumetra
