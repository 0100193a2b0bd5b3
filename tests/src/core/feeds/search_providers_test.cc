/*
 * Drives a registry of search providers through configuration updates and description loads, and
 * checks which providers are active, in what order, and which one is the default. A test turns
 * EntrySpec lists into a ClientConfig, hands it to the registry on the app thread and reads the
 * names back there. Loads end later on their own, so the test thread learns of them through the
 * registry's changed signal, counted by ChangeCounter. A Gate can hold a server answer back so
 * that the pending state is seen first. The registry is released on the app thread and the loader
 * queue is flushed before the objects they use go away.
 */
#include "src/core/feeds/search_providers.h"

#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <google/protobuf/unknown_field_set.h>
#include <gtest/gtest.h>

#include "src/core/app/string_utils.h"
#include "src/core/feeds/java_script_search_provider.h"
#include "src/core/feeds/live_images_search_provider.h"
#include "src/core/service/pyrrax_config.h"
#include "src/ie/thread_queue_ie.h"
#include "tests/support/app_thread.h"
#include "tests/support/run_until_idle.h"
#include "tests/support/temp_home.h"
#include "tests/support/test_http_server.h"

namespace lumetra {
namespace {

using Entry = ClientConfig::SearchProviderConfig;
using ovtest::TestHttpServer;

// One configuration entry in short form. Config leaves out the fields that are empty or -1, so a
// case can tell an absent field from one that is present and false.
struct EntrySpec {
  std::string name;
  int type = -1;  // -1: no type field
  std::string url;
  std::string icon;
  bool make_default = false;
  int legacy = -1;  // -1: no legacy field
};

// Entries keep their order and repeats are not merged, so the order and duplicate cases reach the
// registry just as they are written.
ClientConfig Config(const std::vector<EntrySpec>& specs) {
  ClientConfig config;
  config.set_cookie("test");
  for (const EntrySpec& spec : specs) {
    Entry* entry = config.add_search_provider_config();
    entry->set_name(spec.name);
    // A number the enum knows goes through the typed setter, which must not be given any other
    // value. Another number from zero up is stored as an unknown field, and -1 matches neither
    // branch and adds nothing.
    if (Entry::SearchProviderType_IsValid(spec.type))
      entry->set_type(static_cast<Entry::SearchProviderType>(spec.type));
    else if (spec.type >= 0)  // as the parser keeps a kind it does not know
      entry->mutable_unknown_fields()->AddVarint(Entry::kTypeFieldNumber, spec.type);
    // Here 0 writes an explicit false, which is not the same as leaving the field out: below,
    // "Pics" with 0 becomes a script provider, while "Nothing" with neither type nor flag is
    // dropped.
    if (spec.legacy >= 0)
      entry->set_legacy(spec.legacy == 1);
    if (!spec.url.empty())
      entry->set_url(spec.url);
    if (!spec.icon.empty())
      entry->set_icon_url(spec.icon);
    if (spec.make_default)
      entry->set_is_default_provider(true);
  }
  return config;
}

// Held as int to match EntrySpec::type, which must also carry -1 and numbers outside the enum.
constexpr int kScript = Entry::kTypeJavascript;
constexpr int kLegacy = Entry::kTypeLegacy;
constexpr int kOpenSearch = Entry::kTypeOpensearch;

// Reads through the registry's raw pointers, so call it on the app thread while the registry still
// holds the providers.
std::vector<std::u16string> Names(const SearchProviders::ProviderList& list) {
  std::vector<std::u16string> names;
  for (SearchProvider* provider : list)
    names.push_back(provider->GetName());
  return names;
}

// Counts the registry's changed signals; the test thread waits for them.
class ChangeCounter : public has_slots {
 public:
  // Runs on the thread that raises the signal, while the test thread may be waiting or reading the
  // count, hence the lock.
  void OnChanged() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++count_;
    changed_.notify_all();
  }
  // A guard against a hung load only.
  bool WaitFor(int count) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The test is "at least", so signals that came before the wait began, or more of them than
    // asked for, also satisfy it. The result is false if a minute passes without enough of them.
    return changed_.wait_for(lock, std::chrono::seconds(60), [&] { return count_ >= count; });
  }
  int count() {
    std::lock_guard<std::mutex> lock(mutex_);
    return count_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int count_ = 0;
};

// Holds a route's answer until the test opens it (a guard of a minute
// keeps a failed test from hanging the server).
class Gate {
 public:
  // A test that leaves early through a failed ASSERT still releases the server's handler here, as
  // a Gate local to the test goes before the fixture's server does.
  ~Gate() { Open(); }
  // Serves one route per Gate, because a promise hands out its future only once and a second call
  // would throw. The handler keeps its own copies of the shared future and the body, so it can
  // answer repeated requests and does not touch the Gate.
  TestHttpServer::Handler Hold(const std::string& body) {
    std::shared_future<void> opened = open_.get_future().share();
    return [opened, body](const TestHttpServer::Request&) {
      opened.wait_for(std::chrono::seconds(60));
      return TestHttpServer::Response::Text(body, "text/xml");
    };
  }
  void Open() {
    // Setting a promise twice throws, and the destructor calls Open again after a test has already
    // done so. The flag makes the second call do nothing.
    if (!opened_) {
      opened_ = true;
      open_.set_value();
    }
  }

 private:
  std::promise<void> open_;
  bool opened_ = false;
};

// Gives each test a registry of its own, with an empty change count and a local server for
// descriptions.
class SearchRegistry : public ::testing::Test {
 protected:
  SearchRegistry() {
    ovtest::RunOnAppThread([&] {
      registry_ = std::make_unique<SearchProviders>();
      // Connected before any update, so the first update of a test is change number one.
      registry_->changed.connect(&counter_, &ChangeCounter::OnChanged);
    });
  }
  // The registry goes first, while the counter and the server still exist. The flush then lets
  // queued loader tasks finish before the members are destroyed.
  ~SearchRegistry() override {
    ovtest::RunOnAppThread([&] { registry_.reset(); });
    ovtest::FlushQueue(ThreadQueueIE::Instance());
  }
  // The update has run to its end when this returns, so the active list and the default can be
  // read right after it. Only description loads go on in the background.
  void Update(const std::vector<EntrySpec>& specs) {
    ovtest::RunOnAppThread([&] { registry_->UpdateProvidersFrom(Config(specs)); });
  }
  std::vector<std::u16string> Active() {
    std::vector<std::u16string> names;
    ovtest::RunOnAppThread([&] { names = Names(registry_->activeProviders); });
    return names;
  }
  std::u16string Default() {
    // Stands for a null default. An empty name will not do, since that is the name of a provider
    // whose description is still loading.
    std::u16string name = u"(none)";
    ovtest::RunOnAppThread([&] {
      if (registry_->defaultProvider)
        name = registry_->defaultProvider->GetName();
    });
    return name;
  }
  std::string At(const std::string& path) { return server_.Url(path); }

  // Declared first, so it is set up before the registry is made and taken down after it is gone.
  ovtest::TempHome home_;
  TestHttpServer server_;
  ChangeCounter counter_;
  std::unique_ptr<SearchProviders> registry_;
};

// The order checked here matters to other tests as well, which take allProviders[2] to be SmugMug.
TEST_F(SearchRegistry, FourBuiltInProvidersOfWhichNoneIsActive) {
  ovtest::RunOnAppThread([&] {
    EXPECT_EQ(Names(registry_->allProviders),
              (std::vector<std::u16string>{u"Shopping", u"Channels", u"SmugMug", u"Live Search"}));
    struct Want {
      int32_t type;
      SearchProviderIcon icon;
      std::u16string layout;
    } want[] = {
        {SearchProvider::kTypeShopping, SearchProviderIcon::UiPart(u"un.search.shopping"),
         u"Shopping"},
        {SearchProvider::kTypeChannels, SearchProviderIcon::UiPart(u"icon.discover"), u"Channels"},
        {SearchProvider::kTypeSmugMug, SearchProviderIcon::UiPart(u"un.search.smugmug"), u""},
        {SearchProvider::kTypeLiveSearch, SearchProviderIcon::UiPart(u"un.search.live"), u""},
    };
    for (size_t i = 0; i < std::size(want); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(registry_->allProviders[i]->GetType(), want[i].type);
      EXPECT_EQ(registry_->allProviders[i]->GetIcon(), want[i].icon);
      EXPECT_EQ(registry_->allProviders[i]->GetLayoutUrl(), want[i].layout);
    }
    // The two named pointers and the list entries are the same objects, so a change made through
    // one is seen through the other.
    EXPECT_EQ(registry_->shoppingProvider, registry_->allProviders[0]);
    EXPECT_EQ(registry_->channelsProvider, registry_->allProviders[1]);
    EXPECT_EQ(registry_->shoppingProvider->GetUrl(),
              PyrraxConfig::Instance().GetServiceUrl(kServiceShoppingLayout));
    EXPECT_TRUE(StartsWith(registry_->channelsProvider->GetUrl(), u"https://discover.orvella.com/"));
    // GetUrl returns the template as it stands, with {searchTerms} not yet filled in.
    EXPECT_EQ(registry_->allProviders[2]->GetUrl(),
              u"https://www.smugmug.example/hack/feed.mg?Type=search&format=rss200&Data="
              u"{searchTerms}");
    EXPECT_TRUE(registry_->activeProviders.empty());
    EXPECT_EQ(registry_->defaultProvider, nullptr);
  });
}

TEST_F(SearchRegistry, TheBuiltInConfigurationOffersItsProvidersInOrder) {
  ovtest::RunOnAppThread([&] { registry_->UpdateProviders(); });
  // "Yahoo! Images" names no provider of this program.
  EXPECT_EQ(Active(), (std::vector<std::u16string>{u"Google", u"Shopping", u"Flickr", u"YouTube",
                                                   u"Picasa", u"Hulu", u"DeviantArt", u"Blinkx"}));
  EXPECT_EQ(Default(), u"Google");
  ovtest::RunOnAppThread([&] {
    // Index 0 is Google, index 1 is Shopping as the registry's own built-in object rather than a
    // copy, and index 5 is Hulu.
    EXPECT_EQ(registry_->activeProviders[0]->GetType(), SearchProvider::kTypeJavaScript);
    EXPECT_EQ(registry_->activeProviders[1], registry_->shoppingProvider);
    EXPECT_EQ(registry_->activeProviders[5]->GetType(), SearchProvider::kTypeOpenSearch);
  });
}

// The cases run in turn on one registry, so each update must also clear what the one before it
// left. After the "Live Search" case, for instance, the next one must end with SmugMug alone.
TEST_F(SearchRegistry, KindsDefaultsAndDuplicates) {
  struct Case {
    const char* name;
    std::vector<EntrySpec> entries;
    std::vector<std::u16string> active;
    std::u16string default_name;
  } cases[] = {
      {"no entries", {}, {}, u"(none)"},
      {"a built-in switched on in any letter case, twice",
       {{"live SEARCH", kLegacy}, {"Live Search", kLegacy}},
       {u"Live Search"},
       u"Live Search"},
      {"legacy flag without type", {{"SmugMug", -1, "", "", false, 1}}, {u"SmugMug"}, u"SmugMug"},
      {"legacy flag false makes a script provider",
       {{"Pics", -1, "http://p.example/?q={searchTerms}", "", false, 0}},
       {u"Pics"},
       u"Pics"},
      {"no kind at all, an unknown kind, an unknown built-in",
       {{"Nothing"}, {"Odd", 7}, {"Yahoo! Images", kLegacy}, {"Pics", kScript, "http://p.example/"}},
       {u"Pics"},
       u"Pics"},
      {"no default: the first",
       {{"A", kScript, "http://a.example/"}, {"B", kScript, "http://b.example/"}},
       {u"A", u"B"},
       u"A"},
      {"two defaults: the later",
       {{"A", kScript, "http://a.example/", "", true},
        {"B", kScript, "http://b.example/"},
        {"C", kScript, "http://c.example/", "", true}},
       {u"A", u"B", u"C"},
       u"C"},
      {"a second entry of an active name is left out, default and all",
       {{"A", kScript, "http://a.example/"}, {"a", kOpenSearch, "http://x.example/", "http://x/i.png",
                                              true}},
       {u"A"},
       u"A"},
      {"an OpenSearch template with its icon is active at once",
       {{"Videos", kOpenSearch, "http://v.example/rss?q={searchTerms}", "http://v.example/i.png"}},
       {u"Videos"},
       u"Videos"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The update is finished when Update returns, so the counts can be compared without waiting.
    // One update gives one signal, whether the list is empty or some entries are dropped.
    const int before = counter_.count();
    Update(c.entries);
    EXPECT_EQ(counter_.count(), before + 1);
    EXPECT_EQ(Active(), c.active);
    EXPECT_EQ(Default(), c.default_name);
  }
}

// The whole name has to match apart from letter case: "SmugMu" is only the start of one and finds
// nothing. No match and an empty list both give null.
TEST_F(SearchRegistry, FindProviderIgnoresLetterCase) {
  ovtest::RunOnAppThread([&] {
    EXPECT_EQ(SearchProviders::FindProvider(registry_->allProviders, u"sMUGmUG"),
              registry_->allProviders[2]);
    EXPECT_EQ(SearchProviders::FindProvider(registry_->allProviders, u"SmugMu"), nullptr);
    EXPECT_EQ(SearchProviders::FindProvider({}, u"SmugMug"), nullptr);
  });
}

// The URL is stored in the built-in provider, which lives on from one update to the next. That is
// why it is read from allProviders after a second update that carries no URL.
TEST_F(SearchRegistry, ALegacyEntryWithAUrlGivesTheBuiltInANewOne) {
  Update({{"SmugMug", kLegacy, "https://photos.example/rss?q={searchTerms}"}});
  Update({{"SmugMug", kLegacy}});  // an empty URL keeps it
  ovtest::RunOnAppThread([&] {
    EXPECT_EQ(registry_->allProviders[2]->GetUrl(), u"https://photos.example/rss?q={searchTerms}");
  });
}

TEST_F(SearchRegistry, EachUpdateReplacesTheConfiguredScriptProviders) {
  const std::vector<EntrySpec> entries = {{"A", kScript, "http://a.example/?q={searchTerms}"},
                                          {"Shopping", kLegacy},
                                          {"B", kScript, "http://b.example/", "http://b.example/i"}};
  Update(entries);
  std::vector<SearchProvider*> first;
  // A mark on each script provider: one made anew does not carry it. (Their
  // addresses cannot tell: a new provider may take a freed one's address.)
  constexpr char16_t kStale[] = u"http://stale.example/?q={searchTerms}";
  ovtest::RunOnAppThread([&] {
    // These are raw pointers. After the second update the script providers behind first[0] and
    // first[2] may be gone and must not be read; first[1] is a built-in and can still be compared.
    first = registry_->activeProviders;
    ASSERT_EQ(first.size(), 3u);
    first[0]->SetUrl(kStale);
    first[2]->SetUrl(kStale);
  });
  Update(entries);
  EXPECT_EQ(Active(), (std::vector<std::u16string>{u"A", u"Shopping", u"B"}));
  ovtest::RunOnAppThread([&] {
    ASSERT_EQ(registry_->activeProviders.size(), 3u);
    EXPECT_EQ(registry_->activeProviders[0]->GetUrl(), u"http://a.example/?q={searchTerms}");
    EXPECT_EQ(registry_->activeProviders[1], first[1]);  // the built-in stays
    EXPECT_EQ(registry_->activeProviders[2]->GetUrl(), u"http://b.example/");
    auto* script = dynamic_cast<JavaScriptSearchProvider*>(registry_->activeProviders[2]);
    ASSERT_TRUE(script);
    EXPECT_EQ(script->GetIcon(), SearchProviderIcon::FromUrl(u"http://b.example/i"));
  });
}

// The short name, the template and the icon all come from |name|, so "Slow" gives a template
// ending in Slow?q={searchTerms} and an icon named Slow.png. The name goes in unescaped and so
// must hold no characters special to XML.
std::string DescriptionOf(const std::string& name) {
  return "<?xml version=\"1.0\"?><OpenSearchDescription "
         "xmlns=\"http://a9.com/-/spec/opensearch/1.1/\"><ShortName>" +
         name + "</ShortName><Url type=\"application/rss+xml\" template=\"http://v.example/" + name +
         "?q={searchTerms}\"/><Image width=\"16\" height=\"16\" type=\"image/png\">"
         "http://v.example/" +
         name + ".png</Image></OpenSearchDescription>";
}

// Follows an entry without a name from pending to loaded. It is active at once under the empty
// name, keeps its place in the list and its role as default, and takes its real name, template and
// icon from the description.
TEST_F(SearchRegistry, ADescriptionNamesItsProviderOnceItHasLoaded) {
  server_.Route("/videos.xml",
                TestHttpServer::Response::Text(DescriptionOf("Videos"), "application/xml"));
  server_.Route("/broken.xml", TestHttpServer::Response::Status(500));
  // Held back until the test has looked at the pending state.
  Gate gate;
  server_.Route("/slow.xml", gate.Hold(DescriptionOf("Slow")));
  Update({{"A", kScript, "http://a.example/"},
          {"", kOpenSearch, At("/slow.xml"), "", true},
          // A second pending provider has the same empty name: not offered.
          {"", kOpenSearch, At("/broken.xml")}});
  // This holds whether or not the ungated /broken.xml load has already failed, because its
  // provider was not offered in the first place.
  EXPECT_EQ(Active(), (std::vector<std::u16string>{u"A", u""}));
  EXPECT_EQ(Default(), u"");
  gate.Open();
  ASSERT_TRUE(counter_.WaitFor(3));  // the update, the failure, the load
  EXPECT_EQ(Active(), (std::vector<std::u16string>{u"A", u"Slow"}));
  EXPECT_EQ(Default(), u"Slow");
  ovtest::RunOnAppThread([&] {
    // The loaded provider also joins the list of all providers, where the later "slow" entry finds
    // it by name.
    EXPECT_EQ(Names(registry_->allProviders).back(), u"Slow");
    SearchProvider* slow = registry_->activeProviders[1];
    EXPECT_EQ(slow->GetUrl(), u"http://v.example/Slow?q={searchTerms}");
    EXPECT_EQ(slow->GetIcon(), SearchProviderIcon::FromUrl(u"http://v.example/Slow.png"));
    EXPECT_EQ(slow->GetType(), SearchProvider::kTypeOpenSearch);
  });
  // The finished loaders go in tasks of their own.
  ovtest::FlushQueue(ThreadQueueIE::Instance());
  ovtest::RunOnAppThread([&] { EXPECT_EQ(registry_->PendingDescriptionCount(), 0u); });

  // A loaded provider is a known name from then on.
  Update({{"slow", kLegacy}});
  EXPECT_EQ(Active(), (std::vector<std::u16string>{u"Slow"}));
  // The second update took the provider already loaded and did not fetch its description again.
  EXPECT_EQ(server_.RequestsFor("/slow.xml").size(), 1u);
}

TEST_F(SearchRegistry, AFailedDescriptionDropsItsProviderAndTheDefaultMovesOn) {
  // Held back so that the default is seen before the failure moves it.
  Gate gate;
  // This request is answered, and it is the body that fails as a description; in the test before,
  // the status made the load fail.
  server_.Route("/broken.xml", gate.Hold("<html>"));
  Update({{"A", kScript, "http://a.example/"},
          {"", kOpenSearch, At("/broken.xml"), "", true},
          {"B", kScript, "http://b.example/"},
          {"", kOpenSearch, "file:///etc/opensearch.xml"}});
  EXPECT_EQ(Default(), u"");
  gate.Open();
  // Both loads end, the local one without a request.
  ASSERT_TRUE(counter_.WaitFor(3));
  // Both nameless providers are gone, and the remaining ones keep their order. The default then
  // falls to A, the first of the list, not to B, which followed the failed entry.
  EXPECT_EQ(Active(), (std::vector<std::u16string>{u"A", u"B"}));
  // The default was the provider that failed: never a dangling one.
  EXPECT_EQ(Default(), u"A");
  ovtest::FlushQueue(ThreadQueueIE::Instance());
  ovtest::RunOnAppThread([&] { EXPECT_EQ(registry_->PendingDescriptionCount(), 0u); });
}

TEST_F(SearchRegistry, ALoadThatEndsAfterTheRegistryIsGoneIsForgotten) {
  Gate gate;
  server_.Route("/slow.xml", gate.Hold(DescriptionOf("Slow")));
  Update({{"", kOpenSearch, At("/slow.xml")}});
  // Destroys the registry while its load is still held. The fixture's destructor later resets an
  // empty pointer, which does nothing.
  ovtest::RunOnAppThread([&] { registry_.reset(); });
  gate.Open();
  // The request was released with its loader; nothing reaches the registry.
  ovtest::FlushQueue(ThreadQueueIE::Instance());
  // The one change is the update itself; a load that still reached the registry would have raised
  // the count.
  EXPECT_EQ(counter_.count(), 1);
}

// Works on the shared instance, which outlives this test, so whatever is connected to it here must
// be disconnected again.
TEST(SearchProvidersInstance, FollowsTheServiceConfiguration) {
  ovtest::TempHome home;
  ChangeCounter counter;
  ovtest::RunOnAppThread([&] {
    SearchProviders& registry = SearchProviders::Instance();
    EXPECT_EQ(&registry, &SearchProviders::Instance());
    EXPECT_EQ(Names(registry.activeProviders).front(), u"Google");
    registry.changed.connect(&counter, &ChangeCounter::OnChanged);
    // Raises the configuration's signal by hand. The registry updates within this call, so the
    // count can be checked on the next line without a wait.
    PyrraxConfig::Instance().changed();
    EXPECT_EQ(counter.count(), 1);
    // The counter is local to the test and would otherwise stay connected after it has gone.
    registry.changed.disconnect(&counter);
  });
  ovtest::FlushQueue(ThreadQueueIE::Instance());
}

}  // namespace
}  // namespace lumetra
