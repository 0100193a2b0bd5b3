/*
 * Turns the service configuration's search entries into the list of providers offered to the user.
 * The constructor makes the built-in ones; an update empties the active list and walks the entries
 * through ProviderForEntry, which makes a provider, finds one by name or starts a description
 * load. A load ends in LoadFinished, which keeps or drops its provider. The public lists and the
 * default hold plain pointers, while ownership sits in kept, configuredScriptProviders and
 * pending, so a pointer must leave the lists before its owner lets go.
 */
#include "src/core/feeds/search_providers.h"

#include <algorithm>

#include "src/core/app/application_thread.h"
#include "src/core/app/settings_override.h"
#include "src/core/app/startup_trace.h"
#include "src/core/app/string_utils.h"
#include "src/core/app/thread_queue.h"
#include "src/core/app/utf.h"
#include "src/core/feeds/java_script_search_provider.h"
#include "src/core/feeds/live_images_search_provider.h"
#include "src/core/service/pyrrax_config.h"

namespace lumetra {

namespace {

using Entry = ClientConfig::SearchProviderConfig;

// Starts with a slash, so the base from the settings must end without one. The braces stay in the
// joined template until a query is expanded into it.
constexpr char16_t kSmugMugSearchPath[] =
    u"/hack/feed.mg?Type=search&format=rss200&Data={searchTerms}";

// The entry's kind: its type, else what its legacy flag says; -1 for an
// entry that says neither.
int KindOf(const Entry& entry) {
  // The type wins when both fields are set: an entry typed as OpenSearch with its legacy flag true
  // is an OpenSearch entry. The -1 reaches the default case of ProviderForEntry, and the entry is
  // skipped.
  if (entry.has_type())
    return entry.type();
  if (entry.has_legacy())
    return entry.legacy() ? Entry::kTypeLegacy : Entry::kTypeJavascript;
  return -1;
}

}  // namespace

SearchProviders& SearchProviders::Instance() {
  static SearchProviders* registry = [] {
    NoteStartupCall("SearchProviders::Instance");
    auto* made = new SearchProviders;
    PyrraxConfig::Instance().changed.connect(made, &SearchProviders::UpdateProviders);
    made->UpdateProviders();
    return made;
  }();
  return *registry;
}

SearchProviders::SearchProviders() {
  PyrraxConfig& config = PyrraxConfig::Instance();
  auto shopping = std::make_unique<LayoutSearchProvider>(
      u"Shopping", SearchProvider::kTypeShopping, config.GetServiceUrl(kServiceShoppingLayout),
      SearchProviderIcon::UiPart(u"un.search.shopping"));
  shoppingProvider = shopping.get();
  AddBuiltIn(std::move(shopping));
  auto channels = std::make_unique<LayoutSearchProvider>(
      u"Channels", SearchProvider::kTypeChannels, config.GetServiceUrl(kServiceDiscoverChannelSet),
      SearchProviderIcon::UiPart(u"icon.discover"));
  channelsProvider = channels.get();
  AddBuiltIn(std::move(channels));
  AddBuiltIn(std::make_unique<OpenSearchProvider>(
      SearchProvider::kTypeSmugMug, u"SmugMug",
      GetSettingValue(kSearchProvidersSettingsGroup, kSmugMugBaseKey, kDefaultSmugMugBase) +
          kSmugMugSearchPath,
      SearchProviderIcon::UiPart(u"un.search.smugmug")));
  AddBuiltIn(std::make_unique<LiveImagesSearchProvider>());
}

SearchProviders::~SearchProviders() = default;

void SearchProviders::AddBuiltIn(std::unique_ptr<SearchProvider> provider) {
  // A provider whose name is taken stays out of the list but is owned all the same, so pointers
  // such as shoppingProvider hold either way.
  if (!FindProvider(allProviders, provider->GetName()))
    allProviders.push_back(provider.get());
  kept.push_back(std::move(provider));
}

SearchProvider* SearchProviders::FindProvider(const ProviderList& list, const std::u16string& name) {
  for (SearchProvider* provider : list) {
    if (EqualsNoCase(provider->GetName(), name))
      return provider;
  }
  return nullptr;
}

void SearchProviders::UpdateProviders() {
  UpdateProvidersFrom(PyrraxConfig::Instance().current_config());
}

void SearchProviders::UpdateProvidersFrom(const ClientConfig& config) {
  DCHECK_ON_APPLICATION_THREAD();
  // The active list and the default are cleared before the script providers are destroyed, because
  // both may still point at them.
  activeProviders.clear();
  defaultProvider = nullptr;
  configuredScriptProviders.clear();
  // A copy: a listener of a load started here may see a new configuration.
  const std::vector<Entry> entries(config.search_provider_config().begin(),
                                   config.search_provider_config().end());
  for (const Entry& entry : entries) {
    SearchProvider* provider = ProviderForEntry(entry);
    if (!provider)
      continue;
    // The first of two entries with one name wins the place. SetDefaultProvider compares pointers,
    // so a default flag on the second counts only when both give the same object: a built-in
    // listed twice can still become the default, while a second script provider of that name
    // cannot.
    if (!FindProvider(activeProviders, provider->GetName()))
      activeProviders.push_back(provider);
    if (entry.is_default_provider())
      SetDefaultProvider(provider);
  }
  if (!defaultProvider && !activeProviders.empty())
    defaultProvider = activeProviders.front();
  changed();
}

SearchProvider* SearchProviders::ProviderForEntry(const Entry& entry) {
  const std::u16string name = Utf8ToWideString(entry.name());
  const std::u16string url = Utf8ToWideString(entry.url());
  const std::u16string icon_url = Utf8ToWideString(entry.icon_url());
  switch (KindOf(entry)) {
    case Entry::kTypeJavascript: {
      auto made = std::make_unique<JavaScriptSearchProvider>(icon_url, name, url);
      SearchProvider* provider = made.get();
      configuredScriptProviders.push_back(std::move(made));
      return provider;
    }
    case Entry::kTypeLegacy: {
      SearchProvider* provider = FindProvider(allProviders, name);
      // An entry without a URL leaves the provider with the one it has. An unknown name gives
      // null, and the entry is skipped.
      if (provider && !url.empty())
        provider->SetUrl(url);
      return provider;
    }
    case Entry::kTypeOpensearch: {
      if (!icon_url.empty()) {
        auto made = std::make_unique<OpenSearchProvider>(SearchProvider::kTypeOpenSearch, name, url,
                                                         SearchProviderIcon::FromUrl(icon_url));
        SearchProvider* provider = made.get();
        kept.push_back(std::move(made));
        return provider;
      }
      // Named, templated and drawn once its description has loaded.
      PendingDescription load;
      load.provider = std::make_unique<OpenSearchProvider>(
          SearchProvider::kTypeOpenSearch, std::u16string(), std::u16string(),
          SearchProviderIcon());
      // Moving the load into pending moves its owning pointers and not the provider itself, so
      // this pointer and the one given to the loader stay good.
      OpenSearchProvider* provider = load.provider.get();
      load.loader = std::make_unique<OpenSearchLoader>(url, entry.is_default_provider(), provider);
      load.loader->listener = this;
      pending.push_back(std::move(load));
      return provider;
    }
    default:
      return nullptr;
  }
}

void SearchProviders::SetDefaultProvider(SearchProvider* provider) {
  if (provider &&
      std::find(activeProviders.begin(), activeProviders.end(), provider) != activeProviders.end())
    defaultProvider = provider;
}

// Must run before the provider is destroyed. With A, B and C active and A the default, dropping A
// makes B the default; dropping C leaves A.
void SearchProviders::DropFromActive(SearchProvider* provider) {
  auto it = std::find(activeProviders.begin(), activeProviders.end(), provider);
  if (it != activeProviders.end())
    activeProviders.erase(it);
  // The default must stay one of the active providers.
  if (defaultProvider == provider)
    defaultProvider = activeProviders.empty() ? nullptr : activeProviders.front();
}

void SearchProviders::LoadFinished(OpenSearchLoader* loader) {
  DCHECK_ON_APPLICATION_THREAD();
  auto it = std::find_if(pending.begin(), pending.end(), [loader](const PendingDescription& p) {
    return p.loader.get() == loader;
  });
  // A null provider marks a load already dealt with whose entry still awaits the task below, so a
  // second report does nothing.
  if (it == pending.end() || !it->provider)
    return;
  if (loader->succeeded) {
    SearchProvider* provider = it->provider.get();
    if (!FindProvider(allProviders, provider->GetName()))
      allProviders.push_back(provider);
    kept.push_back(std::move(it->provider));
    // Does nothing when an update since the load began has taken the provider off the active list.
    if (loader->defaultFlag)
      SetDefaultProvider(provider);
  } else {
    DropFromActive(it->provider.get());
    it->provider.reset();
  }
  changed();
  // The loader is on the stack; it goes in a task of its own.
  std::weak_ptr<int> still_here = alive;
  // The entry is looked up again by its loader, not through the iterator, since the vector may
  // change before the task runs.
  ApplicationQueue()->Post([this, still_here, loader] {
    if (!still_here.lock())
      return;
    pending.erase(std::remove_if(pending.begin(), pending.end(),
                                 [loader](const PendingDescription& p) {
                                   return p.loader.get() == loader;
                                 }),
                  pending.end());
  });
}

}  // namespace lumetra
