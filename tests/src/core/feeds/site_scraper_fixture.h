#pragma once

// The site scrapers against fixture pages (tests/data/scrapers/<site>/).
// The sites' host names lead to the loopback test server, so feeds made by
// the feed factory fetch and walk their pages for real; the pause between
// pages runs on a manual clock. Handlers see live pages of the browser
// stand-in made from the same fixtures under the sites' addresses.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/browser/page.h"
#include "src/core/app/page_element_info.h"
#include "src/core/feeds/relative_paging_content_feed.h"
#include "src/core/feeds/web_page.h"
#include "src/core/feeds/web_page_handler.h"
#include "tests/src/core/feeds/counting_page_delegate.h"
#include "tests/support/feed_watcher.h"
#include "tests/support/manual_clock.h"
#include "tests/support/test_http_server.h"

namespace lumetra {

// An item as a scraper should read it.
struct ExpectedItem {
  std::string guid;
  std::string title;
  std::string link;
  std::vector<std::string> thumbnails;
  std::vector<std::string> contents;
};

// What a site handler makes of one element of the visited page.
struct ElementCase {
  const char16_t* id;  // the element's
  bool offered;        // CanHandle
  const char* feed;    // the URL of the feed it opens; empty: refused
  const char* item;    // the guid of the item selected in it, or empty
};

// Whether a page at |url| becomes launchable when it has loaded.
struct LaunchCase {
  const char16_t* url;
  bool launchable;
};

// Every field and media URL of |items| against |expected|, in order; media
// entries have no referer, type or size.
void ExpectItems(const ContentItemList& items, const std::vector<ExpectedItem>& expected);
std::vector<std::string> GuidsOf(const ContentItemList& items);

// The fixture tests/data/scrapers/<file>.
std::string ReadScraperFixture(const std::string& file);

class SiteScraperTest : public ::testing::Test {
 protected:
  SiteScraperTest();
  ~SiteScraperTest() override;

  // |path| answers with the fixture that |files| names for the request's
  // query as sent (an absent query is ""); any other query gets a 404.
  void ServeByQuery(const std::string& path, std::map<std::string, std::string> files);
  // The requests that reached |path| with that query.
  size_t RequestsFor(const std::string& path, const std::string& query) const;
  // The Host header of every request that reached |path|.
  std::vector<std::string> HostsAsked(const std::string& path) const;

  // A feed from the factory, as a launch from outside makes it (no local
  // scope), watched; empty when the factory refuses.
  ContentFeedPtr OpenFeed(const std::u16string& url, uint32_t type);
  // ParsePage of a fresh feed of |type| on the fixture, read offline.
  PageResult ParseFixture(uint32_t type, const std::string& file, const std::u16string& page_url);
  PageResult ParseMarkup(uint32_t type, const std::string& markup, const std::u16string& page_url);

  void Request(IndexRange range);
  // Lets |millis| of the pause between pages pass.
  void Advance(int millis);
  // Waits for |count| change signals since the feed was opened.
  bool WaitForChanges(int count);
  // Asks for everything and lets the walk run page by page: |pages| change
  // signals, then one more pause that must load nothing.
  void WalkPages(int pages);

  struct FeedState {
    IndexRange loaded;
    IndexRange bounds;
    bool loading = false;
    bool pausing = false;
    ContentItemList items;
  };
  FeedState State();

  // A live page of the fixture at |url|, on the application thread; the
  // page's events are not fired.
  WebPage* Visit(const std::string& file, const std::u16string& url);
  PageElementInfo Element(const char16_t* id);
  // CanHandle and CreateFeedForElement of |handler| on the element, whose
  // feed must be of |feed_type|.
  void ExpectElementFeed(WebPageHandler& handler, uint32_t feed_type, const ElementCase& c);
  // pageLoaded of |handler| on the fixture |file| at the case's URL, twice:
  // a page made launchable tells its delegate once.
  void ExpectLaunchable(WebPageHandler& handler, const std::string& file, const LaunchCase& c);

  ovtest::ManualClock clock_;
  ovtest::TestHttpServer server_;
  ovtest::FeedWatcher watcher_;
  ContentFeedPtr feed_;
  CountingPageDelegate delegate_;
  std::unique_ptr<ovp::Page> live_;
  std::unique_ptr<WebPage> page_;
};

}  // namespace lumetra
