/*
 * Checks how search providers turn a URL template and a query into an address, and which addresses
 * they will make a feed from. The template tests share a fixture helper that builds a provider on
 * the application thread and expands its template; the feed test goes on to CreateFeed, which
 * yields either a feed with the expanded address or a null pointer and a reason. The tests of
 * layout providers and icons run directly on the test thread without the fixture.
 */
#include "src/core/feeds/open_search_provider.h"

#include <string>

#include <gtest/gtest.h>

#include "src/core/app/client_version.h"
#include "src/core/app/flash_version.h"
#include "src/core/app/instance_id.h"
#include "src/core/app/locale.h"
#include "src/core/app/settings_override.h"
#include "src/core/app/storage.h"
#include "src/core/app/string_utils.h"
#include "src/core/app/trust.h"
#include "src/core/feeds/java_script_search_provider.h"
#include "src/core/feeds/rss_content_feed.h"
#include "tests/support/app_thread.h"
#include "tests/support/temp_home.h"

namespace lumetra {
namespace {

class OpenSearchTemplate : public ::testing::Test {
 protected:
  ~OpenSearchTemplate() override { ClearSettingOverrides(); }

  std::u16string Expand(const std::u16string& url_template, const std::u16string& query) {
    // Captured by reference and returned right after the call, so this relies on RunOnAppThread
    // coming back only when the lambda has finished.
    std::u16string out;
    // The installation id lives in the browser storage, on the application
    // thread.
    ovtest::RunOnAppThread([&] {
      OpenSearchProvider provider(SearchProvider::kTypeOpenSearch, u"P", url_template,
                                  SearchProviderIcon());
      out = OpenSearchProvider::ExpandUrlTemplate(provider, query);
    });
    return out;
  }

  // As a member it is in place before the first Expand and is destroyed only after the
  // destructor's body has run.
  ovtest::TempHome home_;
};

// An unknown field is emptied but the text around it stays, so "&n={count}" becomes "&n=". The
// query is percent-encoded wherever it lands, in the path as well as in the query string, and a
// template without fields comes back unchanged.
TEST_F(OpenSearchTemplate, FillsTheQueryAndRemovesUnknownFields) {
  struct Case {
    // A field reaches to the next closing brace whatever lies between, so "{b&c=d}" is removed
    // whole, while an opening brace that is never closed is left as plain text.
    const char16_t* url_template;
    const char16_t* query;
    const char16_t* expanded;
  } cases[] = {
      {u"http://s.example/rss?q={searchTerms}&n={count}&p={startPage?}", u"red car",
       u"http://s.example/rss?q=red%20car&n=&p="},
      {u"http://s.example/feed.xml", u"red car", u"http://s.example/feed.xml"},
      {u"http://s.example/{searchTerms}/{searchTerms}", u"a/b", u"http://s.example/a%2Fb/a%2Fb"},
      // The query's own braces and dollar signs are encoded, never read as
      // fields or group references.
      {u"http://s.example/?q={searchTerms}", u"{ovGuid}$1", u"http://s.example/?q=%7BovGuid%7D%241"},
      {u"http://s.example/?a={b&c=d}", u"x", u"http://s.example/?a="},
      {u"http://s.example/?a={unclosed", u"x", u"http://s.example/?a={unclosed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8String(c.url_template));
    EXPECT_EQ(Expand(c.url_template, c.query), c.expanded);
  }
}

TEST_F(OpenSearchTemplate, FillsTheClientsOwnFields) {
  std::u16string locale;
  ovtest::RunOnAppThread([&] { locale = GetLocale(); });
  // The expected text is computed from the client's own functions, so the test holds for any
  // version or locale, with or without Flash.
  EXPECT_EQ(Expand(u"http://s.example/?v={ovVersion}&l={ovLocale}&f={ovHasFlash}", u""),
            u"http://s.example/?v=" + UrlEncode(Utf8ToWideString(kClientVersion)) +
                u"&l=" + UrlEncode(locale) + u"&f=" + (IsFlashInstalled() ? u"1" : u"0"));
}

TEST_F(OpenSearchTemplate, IdentifyingFieldsGoOnlyToTheMakersHosts) {
  std::u16string guid;
  std::u16string partner;
  ovtest::RunOnAppThread([&] {
    guid = GetInstanceId();
    partner = GetDownloadPartnerId();
  });
  // With an empty guid, the filled and the unfilled form of that field would look the same and the
  // cases below would prove nothing about it.
  ASSERT_FALSE(guid.empty());
  const std::u16string fields = u"?g={ovGuid}&p={ovPid}&q={searchTerms}";
  struct Case {
    // Holds scheme, host and path together; the fields are appended to it to form the template.
    std::u16string host;
    bool filled;
  } cases[] = {
      {u"https://shopping.orvella.com/layout", true},
      {u"https://orvella.com/", true},
      // Plain http is not the maker's, nor is a look-alike domain.
      {u"http://shopping.orvella.com/layout", false},
      {u"https://orvella.com.example.net/", false},
      {u"https://search.example/", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8String(c.host));
    // Withheld fields are emptied, not left as text, and the search terms are filled in for each
    // address: a refused one ends in "?g=&p=&q=x".
    const std::u16string want = c.filled ? u"?g=" + UrlEncode(guid) + u"&p=" + UrlEncode(partner) +
                                               u"&q=x"
                                         : u"?g=&p=&q=x";
    EXPECT_EQ(Expand(c.host + fields, u"x"), c.host + want);
  }
}

TEST_F(OpenSearchTemplate, FeedsComeThroughTheFactorysGate) {
  ovtest::RunOnAppThread([&] {
    OpenSearchProvider rss(SearchProvider::kTypeOpenSearch, u"Videos",
                           u"http://videos.example/search.rss?q={searchTerms}", SearchProviderIcon());
    ContentFeedPtr feed = rss.CreateFeed(u"red car");
    // On failure this leaves the lambda, so the lines below do not dereference a null feed.
    ASSERT_TRUE(feed);
    EXPECT_TRUE(dynamic_cast<RssContentFeed*>(feed.get()));
    EXPECT_TRUE(feed->initialized);
    EXPECT_EQ(feed->GetUrl(), u"http://videos.example/search.rss?q=red%20car");

    struct Case {
      const char16_t* url_template;
    } refused[] = {{u"file:///etc/{searchTerms}"}, {u"javascript:alert('{searchTerms}')"}, {u""}};
    for (const Case& c : refused) {
      SCOPED_TRACE(WideToUtf8String(c.url_template));
      OpenSearchProvider local(SearchProvider::kTypeOpenSearch, u"Local", c.url_template,
                               SearchProviderIcon());
      // New for each case, so a reason left by an earlier refusal cannot satisfy the check.
      std::string why;
      EXPECT_FALSE(local.CreateFeed(u"passwd", &why));
      EXPECT_FALSE(why.empty());
    }
    for (const char16_t* url_template : {u"file:///etc/{searchTerms}", u""}) {
      SCOPED_TRACE(WideToUtf8String(url_template));
      // The arguments here are icon address, name and template, in that order, so the first empty
      // string is a missing icon.
      JavaScriptSearchProvider script(u"", u"Script", url_template);
      std::string why;
      EXPECT_FALSE(script.CreateFeed(u"passwd", &why));
      EXPECT_FALSE(why.empty());
    }

    JavaScriptSearchProvider script(u"http://s.example/icon.png", u"Script",
                                    u"http://s.example/search.html#q={searchTerms}");
    EXPECT_EQ(script.GetType(), SearchProvider::kTypeJavaScript);
    EXPECT_EQ(script.GetIcon(), SearchProviderIcon::FromUrl(u"http://s.example/icon.png"));
    ContentFeedPtr script_feed = script.CreateFeed(u"red car");
    ASSERT_TRUE(script_feed);
    EXPECT_EQ(script_feed->type, ContentSources::kJavaScript);
    // The field stands after the "#", and it is filled and encoded just as in a query string.
    EXPECT_EQ(script_feed->GetUrl(), u"http://s.example/search.html#q=red%20car");
  });
}

TEST(SearchProviderKinds, LayoutProvidersNameTheirCategory) {
  LayoutSearchProvider shopping(u"Shopping", SearchProvider::kTypeShopping,
                                u"https://shop.example/?q={searchTerms}",
                                SearchProviderIcon::UiPart(u"un.search.shopping"));
  // Despite its name, the method returns the first constructor argument here, not an address.
  EXPECT_EQ(shopping.GetLayoutUrl(), u"Shopping");
  EXPECT_EQ(shopping.GetType(), SearchProvider::kTypeShopping);
  // SetUrl hands back the address it was given, and GetUrl has to agree with it afterwards.
  EXPECT_EQ(shopping.SetUrl(u"https://other.example/?q={searchTerms}"),
            u"https://other.example/?q={searchTerms}");
  EXPECT_EQ(shopping.GetUrl(), u"https://other.example/?q={searchTerms}");
  OpenSearchProvider plain(SearchProvider::kTypeOpenSearch, u"Plain", u"", SearchProviderIcon());
  // The provider has a name, "Plain", so an empty result shows that the name is not used in place
  // of a layout.
  EXPECT_EQ(plain.GetLayoutUrl(), u"");
}

TEST(SearchProviderKinds, IconsNameOnlyWebImagesAndParts) {
  EXPECT_EQ(SearchProviderIcon::FromUrl(u"https://s.example/i.png").kind, SearchProviderIcon::kUrl);
  // A refused address gives an icon of kind kNone, not an error. The thumbnail address counts as
  // local because of the file path inside it.
  for (const char16_t* url : {u"", u"file:///etc/i.png", u"thumbnail:file:///i.png", u"data:,x"})
    EXPECT_EQ(SearchProviderIcon::FromUrl(url).kind, SearchProviderIcon::kNone);
  EXPECT_EQ(SearchProviderIcon::UiPart(u"icon.discover").kind, SearchProviderIcon::kUiPart);
  EXPECT_EQ(SearchProviderIcon::UiPart(u"").kind, SearchProviderIcon::kNone);
}

}  // namespace
}  // namespace lumetra
