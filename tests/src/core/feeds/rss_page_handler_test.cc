/*
 * Checks feed discovery by a RssPageHandler on pages loaded from a local HTTP server, and the
 * regular expression that reads feed markers. A page test runs along one path: Open loads a page
 * and wraps its document, pageLoaded fills page->feeds, Deliver plays a feed's answer, and the
 * element and page queries are then compared with what the feed carried. The pattern tests need no
 * page: one compares the captured groups, the other bounds the work of a match by counting PCRE2
 * callouts.
 */
#include "src/core/feeds/rss_page_handler.h"

#include <memory>
#include <string>

#include <gtest/gtest.h>
// Must stand before pcre2.h is included: it maps the generic names, such as pcre2_compile, to the
// 8-bit library, so patterns and subjects are passed below as bytes.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include "platform/browser/page.h"
#include "src/core/app/page_element_info.h"
#include "src/core/app/regex.h"
#include "src/core/app/settings_override.h"
#include "src/core/app/string_utils.h"
#include "src/core/feeds/rss_content_feed.h"
#include "src/core/feeds/site_hosts.h"
#include "src/core/feeds/web_page.h"
#include "src/ie/dom_document_ie.h"
#include "tests/src/core/feeds/counting_page_delegate.h"
#include "tests/support/app_thread.h"
#include "tests/support/test_data.h"
#include "tests/support/test_http_server.h"

namespace lumetra {
namespace {

// Feed discovery on live pages of the browser stand-in, with a handler of
// its own (the registry's lives for the whole process). The feeds load for
// real and answer on the application thread, so every test runs there.
class RssPageHandlerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"discovery_page.html", "marked_page.html"})
      server_.Route(std::string("/") + name,
                    ovtest::TestHttpServer::Response::Text(
                        ovtest::ReadTestData("feeds/" + std::string(name)), "text/html"));
  }
  // The handler goes before the live pages, and both go on the application thread; left to the
  // fixture's destructor they would be destroyed outside it. The overrides are cleared so that an
  // excluded label set by one test does not reach the next.
  void TearDown() override {
    ovtest::RunOnAppThread([&] {
      handler_.reset();
      live_.clear();
    });
    ClearSettingOverrides();
  }

  // Gives null after recording a failure, so callers assert on the result before using it. The
  // caller owns the WebPage, while the loaded page behind it stays in live_ until TearDown and so
  // outlasts the WebPage made from its document.
  std::unique_ptr<WebPage> Open(const std::string& path) {
    std::string error;
    auto live = ovp::Page::Load(server_.Url(path), &error);
    EXPECT_TRUE(live) << error;
    if (!live)
      return nullptr;
    auto page = std::make_unique<WebPage>(
        Utf8ToWideString(server_.Url(path)), &delegate_,
        std::make_shared<DomDocumentIE>(live->document_object(), nullptr));
    // Moved only after document_object() was read above; live is null from here on.
    live_.push_back(std::move(live));
    return page;
  }
  std::u16string At(const std::string& path) { return Utf8ToWideString(server_.Url(path)); }
  PageElementInfo Element(WebPage& page, const std::u16string& id) {
    DomNodePtr node = page.document->GetElementById(id);
    // An EXPECT, since the ASSERT macros cannot be used in a function that returns a value. A
    // missing id fails the test but still yields an element, with a null node.
    EXPECT_TRUE(node) << WideToUtf8String(id);
    return PageElementInfo(node, page.url);
  }
  // What the feed reader does when a first page comes in.
  static void Deliver(const ContentFeedPtr& feed, const std::vector<ContentItemPtr>& items) {
    // Items are added before the change is announced, so a listener finds them in the feed when it
    // is called. With an empty list only the announcement happens.
    for (const ContentItemPtr& item : items)
      feed->AddItem(feed->GetUrl(), item, true);
    feed->feedChanged(feed);
  }
  // Makes an item that a page element can match in three ways: by its link, its thumbnail or its
  // content. The addresses do not depend on the guid, so items made for two feeds compete for the
  // same pictures.
  ContentItemPtr Item(const ContentFeedPtr& feed, const std::string& guid) {
    auto item = std::make_shared<ContentItem>(feed);
    item->guid = Utf8ToWideString(guid);
    item->link = At("/photos/1.html");
    MediaContent thumbnail;
    thumbnail.url = At("/thumbs/~one.jpg");
    item->thumbnails.push_back(thumbnail);
    MediaContent content;
    content.url = At("/media/two.jpg");
    item->contents.push_back(content);
    return item;
  }

  ovtest::TestHttpServer server_;
  std::vector<std::unique_ptr<ovp::Page>> live_;
  // Every WebPage holds a pointer to this delegate, so it has to outlive them; they are locals of
  // the test bodies.
  CountingPageDelegate delegate_;
  std::unique_ptr<RssPageHandler> handler_ = std::make_unique<RssPageHandler>();
};

TEST_F(RssPageHandlerTest, MakesOneFeedPerAdvertisedFeedLink) {
  // A failed ASSERT returns from the lambda only, so the whole test body stands inside it and
  // nothing runs on after the failure.
  ovtest::RunOnAppThread([&] {
    auto page = Open("/discovery_page.html");
    ASSERT_TRUE(page);
    handler_->pageLoaded(page.get());
    ASSERT_EQ(2u, page->feeds.size());
    EXPECT_EQ(At("/feed.xml"), page->feeds[0]->GetUrl());
    EXPECT_EQ(At("/other.xml"), page->feeds[1]->GetUrl());
    EXPECT_EQ(ContentSources::kRss, page->feeds[0]->type);
    EXPECT_TRUE(page->feeds[0]->initialized);
    // Advertised feeds alone do not make the page launchable; that waits for one of them to
    // deliver items.
    EXPECT_FALSE(page->launchable);
    // A second load of the same document makes no feed twice.
    handler_->pageLoaded(page.get());
    EXPECT_EQ(2u, page->feeds.size());
  });
}

TEST_F(RssPageHandlerTest, AFeedThatDeliversMakesThePageLaunchableAndMapsItsPictures) {
  ovtest::RunOnAppThread([&] {
    auto page = Open("/discovery_page.html");
    ASSERT_TRUE(page);
    handler_->pageLoaded(page.get());
    ContentFeedPtr feed = page->feeds[0];
    ContentItemPtr item = Item(feed, "photo-1");
    // Read after pageLoaded, so that only the call caused by the delivery is counted.
    int told = delegate_.calls;
    Deliver(feed, {item});
    EXPECT_TRUE(page->launchable);
    EXPECT_EQ(told + 1, delegate_.calls);

    struct Case {
      const char16_t* id;
      bool accepted;
    } cases[] = {
        {u"by-link", true},       // the anchor's href is the item's link
        {u"by-thumbnail", true},  // "%7E" on the page, "~" in the feed
        {u"by-content", true},
        {u"unknown-span", false},  // a span names an unknown feed: nothing else is tried
        {u"not-an-image", false},
    };
    // The two queries have to agree in each case: whatever CanHandle accepts, CreateFeedForElement
    // must be able to open.
    for (const Case& c : cases) {
      SCOPED_TRACE(WideToUtf8String(c.id));
      PageElementInfo element = Element(*page, c.id);
      EXPECT_EQ(c.accepted, handler_->CanHandle(page.get(), element));
      ContentFeedPtr found;
      ContentItemPtr found_item;
      EXPECT_EQ(c.accepted, handler_->CreateFeedForElement(page.get(), element, found, found_item));
      if (c.accepted) {
        // Compares pointers: the answer is the page's own feed and the delivered item themselves,
        // not equal copies.
        EXPECT_EQ(feed, found);
        EXPECT_EQ(item, found_item);
      }
    }
    ContentFeedPtr whole;
    EXPECT_TRUE(handler_->GetFeedForPage(page.get(), whole));
    EXPECT_EQ(feed, whole);
  });
}

TEST_F(RssPageHandlerTest, LooksAtEachFeedsFirstPageOnly) {
  ovtest::RunOnAppThread([&] {
    auto page = Open("/discovery_page.html");
    ASSERT_TRUE(page);
    handler_->pageLoaded(page.get());
    ContentFeedPtr feed = page->feeds[0];
    // The empty answer uses up the feed's one look, so the item in the second delivery neither
    // makes the page launchable nor maps a picture.
    Deliver(feed, {});
    EXPECT_FALSE(page->launchable) << "a feed without items launches nothing";
    Deliver(feed, {Item(feed, "late")});
    EXPECT_FALSE(page->launchable);
    EXPECT_FALSE(handler_->CanHandle(page.get(), Element(*page, u"by-thumbnail")));
  });
}

TEST_F(RssPageHandlerTest, APictureTwoFeedsCarryMapsToTheFirstDelivered) {
  ovtest::RunOnAppThread([&] {
    auto page = Open("/discovery_page.html");
    ASSERT_TRUE(page);
    handler_->pageLoaded(page.get());
    ASSERT_EQ(2u, page->feeds.size());
    // Delivered in the reverse of their order in page->feeds, so that the order of delivery, not
    // the position in the list, must decide.
    ContentFeedPtr first = page->feeds[1];
    ContentFeedPtr second = page->feeds[0];
    ContentItemPtr first_item = Item(first, "from-the-first");
    Deliver(first, {first_item});
    // Looked up between the deliveries and after both: the earlier stays.
    for (int lookup = 0; lookup < 2; ++lookup) {
      SCOPED_TRACE(lookup);
      ContentFeedPtr found;
      ContentItemPtr found_item;
      ASSERT_TRUE(handler_->CreateFeedForElement(page.get(), Element(*page, u"by-thumbnail"),
                                                 found, found_item));
      EXPECT_EQ(first, found);
      EXPECT_EQ(first_item, found_item);
      if (lookup == 0)
        Deliver(second, {Item(second, "from-the-second")});
    }
  });
}

TEST_F(RssPageHandlerTest, UnloadedAndDestroyedPagesHearNoMore) {
  ovtest::RunOnAppThread([&] {
    auto page = Open("/discovery_page.html");
    ASSERT_TRUE(page);
    handler_->pageLoaded(page.get());
    ContentFeedPtr unloaded = page->feeds[0];
    handler_->pageUnloaded(page.get());
    Deliver(unloaded, {Item(unloaded, "photo-1")});
    EXPECT_FALSE(page->launchable);

    // This page is destroyed without a pageUnloaded, so its destruction alone has to end the
    // notifications. No expectation follows, as no page is left to ask.
    auto gone = Open("/discovery_page.html");
    ASSERT_TRUE(gone);
    handler_->pageLoaded(gone.get());
    ContentFeedPtr orphan = gone->feeds[0];
    gone.reset();
    // The feed outlives its page; its answer must not touch the page.
    Deliver(orphan, {Item(orphan, "photo-1")});
  });
}

TEST_F(RssPageHandlerTest, MarkedLinksNameTheWholePageFeedAndTheGalleryFeed) {
  ovtest::RunOnAppThread([&] {
    auto page = Open("/marked_page.html");
    ASSERT_TRUE(page);
    handler_->pageLoaded(page.get());
    EXPECT_TRUE(page->launchable) << "an exclusive feed makes the page launchable at once";
    ASSERT_EQ(2u, page->feeds.size()) << "the link with an id only names a feed";
    EXPECT_EQ(At("/whole.xml"), page->feeds[0]->GetUrl());
    EXPECT_EQ(At("/atom.xml"), page->feeds[1]->GetUrl());

    ContentFeedPtr whole;
    ASSERT_TRUE(handler_->GetFeedForPage(page.get(), whole));
    EXPECT_EQ(At("/whole.xml"), whole->GetUrl());
    EXPECT_NE(page->feeds[0], whole) << "a new feed, not the page's";

    ContentFeedPtr feed;
    ContentItemPtr item;
    // No Deliver comes before this query, so the gallery feed and its item must be there without a
    // feed's answer being played.
    ASSERT_TRUE(handler_->CreateFeedForElement(page.get(), Element(*page, u"marked"), feed, item));
    EXPECT_EQ(At("/gallery.xml"), feed->GetUrl());
    ASSERT_TRUE(item);
    EXPECT_EQ(u"photo-17", item->guid);
    EXPECT_EQ(feed, item->GetFeed());

    // An attribute key names the feed; the item is left to the caller.
    feed = nullptr;
    // Cleared so that the item of the query above cannot pass for an answer of the next one.
    item = nullptr;
    ASSERT_TRUE(
        handler_->CreateFeedForElement(page.get(), Element(*page, u"by-link-key"), feed, item));
    EXPECT_EQ(At("/gallery.xml"), feed->GetUrl());
    EXPECT_FALSE(item);
  });
}

TEST_F(RssPageHandlerTest, ElementQueriesBeforeAnyLoadAndOnExcludedSitesAnswerNo) {
  ovtest::RunOnAppThread([&] {
    auto page = Open("/discovery_page.html");
    ASSERT_TRUE(page);
    EXPECT_FALSE(handler_->CanHandle(page.get(), Element(*page, u"by-link")));
    ContentFeedPtr whole;
    EXPECT_FALSE(handler_->GetFeedForPage(page.get(), whole));

    // The matching label is the second entry, after a comma and a space, so a list of several
    // entries is covered too.
    SetSettingOverride(kSiteHostsSettingsGroup, kFeedDiscoveryExcludedLabelsKey, u"elsewhere, 0");
    // "127.0.0.1" has "0" as its second-level label.
    handler_->pageLoaded(page.get());
    EXPECT_TRUE(page->feeds.empty());
  });
}

TEST(FeedMarkerPattern, NamesTheKeyAndTheValueWithoutItsEndingWhiteSpace) {
  const std::u16string run(20000, u' ');
  struct Case {
    const char* name;
    std::u16string text;
    bool matches;
    std::u16string key;
    // What follows the one separating space, less the white space at its end, but never empty: of
    // the three spaces in "#k   " the first separates, the second is the value and the third is
    // dropped.
    std::u16string value;
  } cases[] = {
      {"plain", u"#gallery photo-17", true, u"gallery", u"photo-17"},
      {"white space around", u"  #gallery photo-17 \t\n", true, u"gallery", u"photo-17"},
      {"attribute key, inner spaces kept", u"#gallery,linkUrl http://x.test/a b", true,
       u"gallery,linkUrl", u"http://x.test/a b"},
      {"a second space belongs to the value", u"#k  a", true, u"k", u" a"},
      {"nothing but white space: its first character", u"#k   ", true, u"k", u" "},
      {"lines", u"#k v\nw\n", true, u"k", u"v\nw"},
      {"a long run inside", u"#k a" + run + u"b", true, u"k", u"a" + run + u"b"},
      {"long runs around", run + u"#k v" + run, true, u"k", u"v"},
      {"a long run after the key", u"#k " + run + u"v", true, u"k", run + u"v"},
      {"no value", u"#k", false, {}, {}},
      {"no mark", u"k v", false, {}, {}},
      {"a tab is not the space", u"#k\tv", false, {}, {}},
      {"a long run without a mark", run + u"k v", false, {}, {}},
  };
  const RegexPtr pattern = CompileRegex(kFeedMarkerPattern);
  // Taken before the loop and compared after it: a match that gave up at a limit could look like a
  // plain "no match" and let a false case pass for the wrong reason.
  const size_t hits = RegexLimitHitCount();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RegexMatchResult match;
    ASSERT_EQ(RegexMatchWithGroups(pattern, match, c.text), c.matches);
    if (!c.matches)
      continue;
    std::u16string key, value;
    EXPECT_TRUE(match.GetGroup(1, key));
    EXPECT_TRUE(match.GetGroup(2, value));
    EXPECT_EQ(key, c.key);
    EXPECT_EQ(value, c.value);
  }
  EXPECT_EQ(RegexLimitHitCount(), hits);
}

// The work of a match, counted as the steps the interpreter takes through
// the pattern (one callout per item tried), with nothing made possessive so
// that every backtracking step shows.
size_t MatchSteps(const std::u16string& pattern, const std::string& subject) {
  // Compiled without PCRE2_UTF, so the match goes byte by byte; the subjects used here are ASCII,
  // one byte to a character.
  const std::string utf8 = WideToUtf8String(pattern);
  int code = 0;
  PCRE2_SIZE offset = 0;
  // Without PCRE2_NO_START_OPTIMIZE a subject could be turned down before the interpreter starts,
  // and its steps would not show. The two anchoring options make the pattern cover the whole
  // subject, and PCRE2_DOTALL lets a dot match a newline.
  pcre2_code* compiled = pcre2_compile(
      reinterpret_cast<PCRE2_SPTR>(utf8.data()), utf8.size(),
      PCRE2_AUTO_CALLOUT | PCRE2_NO_AUTO_POSSESS | PCRE2_NO_START_OPTIMIZE | PCRE2_ANCHORED |
          PCRE2_ENDANCHORED | PCRE2_DOTALL,
      &code, &offset, nullptr);
  EXPECT_TRUE(compiled);
  if (!compiled)
    return 0;
  size_t steps = 0;
  pcre2_match_context* context = pcre2_match_context_create(nullptr);
  // The lambda captures nothing, so that it converts to the C function pointer; the counter
  // reaches it through the data argument. Returning 0 lets the match go on as if there were no
  // callout.
  pcre2_set_callout(
      context,
      [](pcre2_callout_block*, void* data) {
        ++*static_cast<size_t*>(data);
        return 0;
      },
      &steps);
  pcre2_match_data* data = pcre2_match_data_create_from_pattern(compiled, nullptr);
  const int rc = pcre2_match(compiled, reinterpret_cast<PCRE2_SPTR>(subject.data()),
                             subject.size(), 0, PCRE2_NO_JIT, data, context);
  // Any other negative code, such as a match limit reached, means that the match stopped early,
  // and its low step count would prove nothing.
  EXPECT_TRUE(rc > 0 || rc == PCRE2_ERROR_NOMATCH) << rc;
  pcre2_match_data_free(data);
  pcre2_match_context_free(context);
  pcre2_code_free(compiled);
  return steps;
}

TEST(FeedMarkerPattern, CannotBacktrackOverALongRunOfWhiteSpace) {
  // The lazy "(.+?)\s*" of the first form retries the trailing white space
  // at every character of the run: a million steps here.
  constexpr size_t kRun = 2000;
  const std::string run(kRun, ' ');
  // The run stands in a different place each time: inside the value, around the marker, as the
  // whole value, before text without a mark, and twice in one value.
  for (const std::string& text : {"#k a" + run + "b", run + "#k v" + run, "#k " + run,
                                  run + "k v", "#k " + run + "v" + run + "w"}) {
    SCOPED_TRACE(text.size());
    // The bound is linear: 20 * 2000 = 40000 steps. The longest subject has 4005 characters, which
    // leaves it just under ten steps for each.
    EXPECT_LT(MatchSteps(kFeedMarkerPattern, text), 20 * kRun);
  }
}

}  // namespace
}  // namespace lumetra
