/*
 * Parses the built-in configuration text afresh for each test and holds the result against tables
 * written out by hand. One test covers the plain values and the round trip through the binary
 * form; the others walk the service URLs, the page scrapers and the search providers. The tables
 * leave out the hosts of the configured URLs: AfterHost and SchemeOf cut a URL down to what a row
 * spells out, while IsMakerHost and IsTrustedHost judge the host. Scrapers and providers are
 * matched by position, so reordering them in the configuration means reordering the table too.
 */
#include "src/core/service/default_pyrrax_config.h"

#include <cstring>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "common/proto/PyrraxInterface.pb.h"
#include "src/core/app/regex.h"
#include "src/core/app/trust.h"
#include "src/core/app/url.h"
#include "src/core/app/utf.h"
#include "src/core/service/message_files.h"

namespace lumetra {
namespace {

// A fatal failure in SetUp keeps the test body from running, so the tests can use `config` without
// asking whether the text parsed.
class DefaultPyrraxConfigTest : public testing::Test {
 protected:
  void SetUp() override {
    // The parser takes bytes, hence the cast; strlen leaves the terminating zero out of the
    // message.
    const auto* text = reinterpret_cast<const uint8_t*>(DefaultPyrraxConfig);
    ASSERT_TRUE(ParseTextMessage(MessageBytes(text, text + std::strlen(DefaultPyrraxConfig)),
                                 config));
  }
  ClientConfig config;
};

// Path, "?" query and "#" fragment as written: everything after the host.
std::string AfterHost(const std::string& url) {
  const Url parsed(Utf8ToWideString(url));
  std::u16string rest = parsed.path();
  // The delimiters are put back by hand, and just for parts the URL has: "/t/#order=9" comes out
  // with its "#" and without a stray "?".
  if (parsed.has_query())
    rest += u"?" + parsed.query();
  if (parsed.has_fragment())
    rest += u"#" + parsed.fragment();
  return WideToUtf8String(rest);
}

// The bare scheme without its colon, as in "https".
std::string SchemeOf(const std::string& url) {
  return WideToUtf8String(Url(Utf8ToWideString(url)).scheme());
}

// One of the maker's hosts, whatever the scheme.
bool IsMakerHost(const std::string& url) {
  std::u16string host = GetUrlHost(Url(Utf8ToWideString(url)));
  for (const std::u16string& maker : GetTrustedHosts()) {
    // Either the same host or a subdomain of it. For a maker host "example.com" (11 characters),
    // "a.example.com" (13) matches from position 2 and has a dot at 1. "badexample.com" also ends
    // in the name, but the character before it is "d", so it fails. The size comparison comes
    // first because without it the subtractions would wrap around for a shorter host.
    if (host == maker || (host.size() > maker.size() &&
                          host.compare(host.size() - maker.size(), maker.size(), maker) == 0 &&
                          host[host.size() - maker.size() - 1] == u'.'))
      return true;
  }
  return false;
}

// Pins the scalar values. Where a has_ check stands beside a value, the field must be written in
// the text: an unset field reads as its default, so the value alone would not show the difference.
TEST_F(DefaultPyrraxConfigTest, HoldsTheBuiltInValues) {
  EXPECT_EQ(config.cookie(), "def_config");
  // Three hours; the buffering delay below is one hour.
  EXPECT_EQ(config.duration_seconds(), 10800);
  ASSERT_TRUE(config.has_log_buffering_params());
  EXPECT_EQ(config.log_buffering_params().max_events(), 5000);
  EXPECT_EQ(config.log_buffering_params().max_delay_seconds(), 3600);
  EXPECT_TRUE(config.log_buffering_params().has_send_on_every_feed());
  EXPECT_TRUE(config.log_buffering_params().send_on_every_feed());

  // An ASSERT, since the lines below index entry 0, which must exist.
  ASSERT_EQ(config.log_sampling_size(), 1);
  EXPECT_FLOAT_EQ(config.log_sampling(0).percent(), 100.0f);
  EXPECT_EQ(config.log_sampling(0).search_events(), kLogEverything);
  EXPECT_EQ(config.log_sampling(0).client_events(), kLogEverything);
  EXPECT_TRUE(config.log_sampling(0).has_client_events());  // else the default is kLogNothing

  ASSERT_EQ(config.feed_config_size(), 1);
  const ClientConfig::FeedConfig& feed = config.feed_config(0);
  EXPECT_EQ(feed.feed_uri_regex(), ".+");
  ASSERT_EQ(feed.log_sampling_size(), 1);
  EXPECT_FLOAT_EQ(feed.log_sampling(0).percent(), 100.0f);
  EXPECT_EQ(feed.log_sampling(0).ad_events(), kLogEverything);
  EXPECT_EQ(feed.log_sampling(0).content_events(), kLogAnonymized);
  EXPECT_EQ(feed.log_sampling(0).feed_events(), kLogAnonymized);
  EXPECT_EQ(feed.ad_placement_size(), 0);  // so no feed gets ads
  EXPECT_EQ(feed.custom_size(), 0);
  // ".+" needs at least one character, so it takes any ordinary feed address but not the empty
  // one.
  const RegexPtr anyFeed = TryCompileRegex(Utf8ToWideString(feed.feed_uri_regex()));
  EXPECT_TRUE(RegexMatches(anyFeed, u"http://feeds.example/photos.rss"));
  EXPECT_FALSE(RegexMatches(anyFeed, u""));

  // These must stay unset, not merely hold a default.
  EXPECT_FALSE(config.has_probability_basis_points());
  EXPECT_EQ(config.custom_size(), 0);
  EXPECT_FALSE(config.has_default_search_config());
  EXPECT_FALSE(config.has_version_update_info());  // never an update offer

  // The getter hands back a default instance when the field is missing, so the has_ checks on its
  // members are what prove that the text sets them.
  const ClientConfig::RendererConfig& renderer = config.renderer_config();
  EXPECT_TRUE(renderer.has_multisample_level());
  EXPECT_EQ(renderer.multisample_level(), 0);
  EXPECT_TRUE(renderer.has_solid_color_background());
  EXPECT_FALSE(renderer.solid_color_background());
  EXPECT_FLOAT_EQ(renderer.video_resolution_factor(), 1.0f);
  EXPECT_FALSE(renderer.has_dithered_gradients());
  EXPECT_FALSE(renderer.has_max_thumbnail_size());

  // The binary form of it is a complete configuration too.
  MessageBytes bytes;
  ASSERT_TRUE(SerializeMessage(config, bytes));
  ClientConfig back;
  ASSERT_TRUE(ParseMessage(bytes.data(), bytes.size(), back));
  // Messages have no equality operator; their serialized bytes are compared instead.
  EXPECT_EQ(back.SerializeAsString(), config.SerializeAsString());
}

// Looks each service up by name, so the order of the entries is free here, unlike in the two tests
// below.
TEST_F(DefaultPyrraxConfigTest, NamesEveryServiceOnceOverHttpsWhereItMatters) {
  // `https`: the service carries the installation's identity, the account
  // or the configuration (or hosts the trusted launch page).
  struct Case {
    OrvellaService service;
    bool https;
    // Templates are compared with their {ov...} placeholders still in place; nothing is
    // substituted in this test.
    const char* afterHost;
  };
  const Case cases[] = {
      {kServicePyrraxAds, true, "/pyrrax/ads"},
      {kServicePyrraxLog, true, "/pyrrax/log"},
      {kServicePyrraxConfig, true, "/pyrrax/config"},
      {kServiceDiscoverChannelSet, true,
       "/discover/channel_set?v={ovVersion}&g={ovGuid}&locale={ovLocale}&pid={ovPid}"
       "&flash={ovHasFlash}&discover_version=2&format=ov&q={searchTerms}"},
      {kServiceShoppingLayout, true,
       "/create_shopping_layout?v={ovVersion}&g={ovGuid}&locale={ovLocale}&pid={ovPid}"
       "&flash={ovHasFlash}&shopping_version=2&clickType=searchBox&q={searchTerms}"},
      {kServiceFavoritesLayout, true,
       "/placesLayout.php?v={ovVersion}&g={ovGuid}&locale={ovLocale}&pid={ovPid}"
       "&flash={ovHasFlash}"},
      {kServiceWelcomePage, true, "/welcome/?v={ovVersion}&g={ovGuid}&pid={ovPid}&t={ovInstallType}"},
      {kServiceSharing, true, "/v1.0/"},
      {kServiceLogin, true, "/v1.0/"},
      {kServiceHelp, false, "/help/{ovVersion}/{ovLocale}/"},
      {kServiceUninstallFailed, false, "/uninstall/snowleopard.php"},
      {kServiceSitePyrraxConfig, true, "/proxy?site={ovSite}&uns=/pyrrax&path=/config?site={ovSite}"},
  };
  // The 12 rows above plus kServiceOrvellaTab, which has its own check because its address is a
  // resource and has no maker's host. A new service needs a row here and a higher count.
  ASSERT_EQ(config.service_url_configs_size(), 13);
  // The tab page is the one the installation brings; the maker's own is a
  // setting away.
  for (const ClientConfig::ServiceUrlConfig& entry : config.service_url_configs())
    if (entry.service_name() == kServiceOrvellaTab) {
      EXPECT_EQ(entry.service_url_prefix_template(), "resource:/tab.html");
    }
  std::set<int> named;
  for (const ClientConfig::ServiceUrlConfig& entry : config.service_url_configs()) {
    EXPECT_TRUE(entry.has_service_name());
    // insert() reports false in `second` when the name was there already, which is how a duplicate
    // shows up.
    EXPECT_TRUE(named.insert(entry.service_name()).second) << "twice: " << entry.service_name();
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(OrvellaService_Name(c.service));
    std::string url;
    // Runs through to the end and keeps the last match; the check for duplicates above is what
    // makes that the same as the first.
    for (const ClientConfig::ServiceUrlConfig& entry : config.service_url_configs())
      if (entry.service_name() == c.service)
        url = entry.service_url_prefix_template();
    // A service without an entry leaves the string empty. The ASSERT ends the whole test, not just
    // this row.
    ASSERT_FALSE(url.empty());
    if (c.service == kServiceHelp) {
      // The help feed: the feed prefix before an ordinary address.
      ASSERT_EQ(url.rfind("feed:", 0), 0u);
      // Drops the five characters of "feed:" so that the remainder parses as a plain http address;
      // otherwise the scheme compared below would be that of the prefix.
      url = url.substr(5);
    }
    EXPECT_EQ(AfterHost(url), c.afterHost);
    EXPECT_TRUE(IsMakerHost(url)) << url;
    EXPECT_EQ(SchemeOf(url), c.https ? "https" : "http");
    if (c.https) {
      // Trust is asked for just where the row demands https; the help and uninstall pages need no
      // more than a maker's host.
      EXPECT_TRUE(IsTrustedHost(Utf8ToWideString(url))) << url;
    }
    // Nothing that identifies the installation travels in the clear.
    if (url.find("{ovGuid}") != std::string::npos) {
      // Guards the table as well as the configuration: a row marked false whose template carries
      // {ovGuid} fails here even if its scheme matches the row.
      EXPECT_TRUE(c.https);
    }
  }
}

// The second-level label alone does not pick a scraper: three entries share "google" and differ in
// their patterns. So each pattern is tried on a page it must take and on one it must refuse.
TEST_F(DefaultPyrraxConfigTest, ScrapersMatchTheirSitesAndLoadScriptsOverHttps) {
  struct Case {
    const char* sld;
    const char* page;   // a page of the site
    const char* other;  // a page the entry must leave alone
    const char* script;
  };
  const Case cases[] = {
      {"facebook", "http://www.facebook.com/photo.php?fbid=1", "http://www.example.com/facebook",
       "/v/1/feeds/facebook/facebook.js?3"},
      {"google", "http://picasaweb.google.com/someone/Album", "http://www.google.com/maps",
       "/v/1/feeds/picasaweb/picasaweb.js?3"},
      {"boston", "http://www.boston.com/bigpicture/2009/01/", "http://www.boston.com/news/",
       "/v/1/feeds/bigpicture/bigpicture.js?3"},
      {"youtube", "http://www.youtube.com/watch?v=abc", "http://www.example.com/youtube.com/",
       "/v/1/feeds/youtube/youtube.js?3"},
      {"google", "http://www.google.com/search?q=cats", "http://www.google.com/maps",
       "/feeds/google/google.js"},
      {"google", "http://images.google.com/images?q=cats", "http://maps.google.com/images",
       "/feeds/google/google.js"},
      {"deviantart", "http://someone.deviantart.com/gallery/", "http://deviantart.com/",
       "/feeds/deviantart/deviantart.js"},
      {"craigslist", "http://sfbay.craigslist.org/search/sss", "http://sfbay.craigslist.org/",
       "/feeds/craigslist/craigslist.js"},
      {"flickr", "http://www.flickr.com/photos/someone/", "http://www.example.com/",
       "/feeds/flickr/flickr.js"},
      {"myspace", "http://www.myspace.com/someone", "http://www.example.com/",
       "/feeds/myspace/myspace.js"},
  };
  // Must hold before the loop, which indexes both the table and the configuration up to 10.
  ASSERT_EQ(config.scraper_config_size(), 10);
  for (int i = 0; i < 10; ++i) {
    const Case& c = cases[i];
    const ClientConfig::ScraperConfig& entry = config.scraper_config(i);
    SCOPED_TRACE(c.page);
    EXPECT_EQ(entry.url_sld(), c.sld);
    // Pages are found under the second-level label of their host.
    EXPECT_EQ(WideToUtf8String(Url(Utf8ToWideString(c.page)).GetSecondLevelDomain()), c.sld);
    std::string error;
    const RegexPtr pattern = TryCompileRegex(Utf8ToWideString(entry.url_regex()), &error);
    // Stops with the regex compiler's own message instead of going on to match with a pattern that
    // was never built.
    ASSERT_TRUE(pattern) << error;
    EXPECT_TRUE(RegexMatches(pattern, Utf8ToWideString(c.page)));
    EXPECT_FALSE(RegexMatches(pattern, Utf8ToWideString(c.other)));
    // The script runs inside the page: it comes from the maker over https.
    EXPECT_EQ(SchemeOf(entry.script_url()), "https");
    EXPECT_TRUE(IsTrustedHost(Utf8ToWideString(entry.script_url()))) << entry.script_url();
    // The query counts too: a script address that loses its "?3" fails.
    EXPECT_EQ(AfterHost(entry.script_url()), c.script);
  }
}

// Checks the providers in order, including which one is the default: the first row and no other.
TEST_F(DefaultPyrraxConfigTest, OffersTheNineSearchProviders) {
  using Provider = ClientConfig::SearchProviderConfig;
  struct Case {
    const char* name;
    Provider::SearchProviderType type;
    const char* url;   // scheme and what follows the host; empty for none
    const char* icon;  // the same for the icon
    bool makerUrl;     // the URL is on one of the maker's hosts
    bool isDefault;
  };
  const Case cases[] = {
      {"Google", Provider::kTypeJavascript,
       "http /images?gbv=2&hl=en&q={searchTerms}&btnG=Search+Images", "http /favicon.ico", false,
       true},
      {"Shopping", Provider::kTypeLegacy,
       "https /create_shopping_layout?v={ovVersion}&g={ovGuid}&locale={ovLocale}&pid={ovPid}"
       "&flash={ovHasFlash}&shopping_version=2&clickType=searchBox&q={searchTerms}",
       "", true, false},
      {"Yahoo! Images", Provider::kTypeLegacy, "", "", false, false},
      {"Flickr", Provider::kTypeJavascript, "http /search/?q={searchTerms}&w=all",
       "http /v/1/static/images/favicon.flickr.png", false, false},
      {"YouTube", Provider::kTypeJavascript, "http /v/1/search/youtube/youtube.html#q={searchTerms}",
       "http /v/1/static/images/favicon.youtube.png", true, false},
      {"Picasa", Provider::kTypeJavascript, "http /lh#?q={searchTerms}&psc=G&filter=1",
       "http /v/1/static/images/favicon.picasa.png", false, false},
      {"Hulu", Provider::kTypeOpensearch, "http /hulu/hulu_search.php?q={searchTerms}",
       "http /favicon.ico", true, false},
      {"DeviantArt", Provider::kTypeJavascript, "http /t/#order=9&q={searchTerms}",
       "http /v/1/static/images/favicon.deviantart.png", false, false},
      {"Blinkx", Provider::kTypeOpensearch,
       "http /partnerapi/OrVella/?format=rss&clientip=192.0.2.10&text={searchTerms}",
       "http /v/1/static/images/favicon.blinkx.png", false, false},
  };
  // Gives the table's notation: a scheme, a space, then everything after the host, as in "http
  // /favicon.ico". An empty URL stays empty rather than turning into a lone space, so it equals
  // the "" of a row without one.
  auto form = [](const std::string& url) {
    return url.empty() ? std::string() : SchemeOf(url) + " " + AfterHost(url);
  };
  ASSERT_EQ(config.search_provider_config_size(), 9);
  for (int i = 0; i < 9; ++i) {
    const Case& c = cases[i];
    const Provider& entry = config.search_provider_config(i);
    SCOPED_TRACE(c.name);
    EXPECT_EQ(entry.name(), c.name);
    // An unset type would read as the enum's default and could pass the comparison below by
    // chance.
    EXPECT_TRUE(entry.has_type());
    EXPECT_EQ(entry.type(), c.type);
    EXPECT_EQ(form(entry.url()), c.url);
    EXPECT_EQ(form(entry.icon_url()), c.icon);
    // A provider without a URL has no host to judge, so makerUrl means nothing in its row.
    if (!entry.url().empty()) {
      EXPECT_EQ(IsMakerHost(entry.url()), c.makerUrl) << entry.url();
    }
    EXPECT_EQ(entry.is_default_provider(), c.isDefault);
    EXPECT_FALSE(entry.has_legacy());
    EXPECT_FALSE(entry.has_is_download_partner());
  }
}

}  // namespace
}  // namespace lumetra
