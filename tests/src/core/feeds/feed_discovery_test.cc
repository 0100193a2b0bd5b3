// A page visit as the browser host makes it: a live page of the browser
// stand-in, its WebPage and the page events, with the page's feeds loaded
// from the test server by the real feed reader.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/browser/page.h"
#include "src/core/app/string_utils.h"
#include "src/core/feeds/web_page.h"
#include "src/ie/dom_document_ie.h"
#include "tests/src/core/feeds/counting_page_delegate.h"
#include "tests/support/app_thread.h"
#include "tests/support/test_data.h"
#include "tests/support/feed_watcher.h"
#include "tests/support/test_http_server.h"

namespace lumetra {
namespace {

using ovtest::RunOnAppThread;
using Response = ovtest::TestHttpServer::Response;

// Only a guard against a hung load; nothing waits for time to pass.
constexpr auto kGuard = std::chrono::seconds(60);

using Watcher = ovtest::FeedWatcher;

std::string FeedPage(const std::string& link) {
  return "<html><head><title>Photos</title>" + link +
         "</head><body><a href=\"/other.html\"><img id=\"photo\" src=\"/thumbs/2.jpg\"></a>"
         "<img id=\"stranger\" src=\"/thumbs/9.jpg\"></body></html>";
}

class FeedDiscoveryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string feed =
        "<?xml version=\"1.0\"?><rss version=\"2.0\" "
        "xmlns:media=\"http://search.yahoo.com/mrss/\"><channel><title>Photos</title>";
    for (int i = 1; i <= 3; ++i) {
      std::string n = std::to_string(i);
      feed += "<item><title>Photo " + n + "</title><guid>photo-" + n + "</guid><link>" +
              server_.Url("/photo/" + n) + "</link><media:content url=\"" +
              server_.Url("/media/" + n + ".jpg") +
              "\" type=\"image/jpeg\"/><media:thumbnail url=\"" +
              server_.Url("/thumbs/" + n + ".jpg") + "\"/></item>";
    }
    feed += "</channel></rss>";
    server_.Route("/feed.xml", Response::Text(feed, "application/rss+xml"));
    server_.Route("/not-a-feed.html", Response::Text("<html><body>hi</body></html>", "text/html"));
    const std::string alternate = "<link rel=\"alternate\" type=\"application/rss+xml\" href=\"";
    pages_ = {
        {"/with-feed.html", FeedPage(alternate + "feed.xml\">")},
        {"/no-feed.html", FeedPage("<link rel=\"stylesheet\" href=\"style.css\">")},
        {"/missing-feed.html", FeedPage(alternate + "missing.xml\">")},
        {"/html-feed.html", FeedPage(alternate + "not-a-feed.html\">")},
        {"/refused-feed.html", FeedPage(alternate + "http://127.0.0.1:1/feed.xml\">")},
    };
    for (const auto& [path, markup] : pages_)
      server_.Route(path, Response::Text(markup, "text/html"));
  }
  void TearDown() override {
    RunOnAppThread([&] {
      if (page_)
        page_->NotifyPageUnloaded();
      page_.reset();
      live_.reset();
    });
  }

  // Loads |path| in the browser stand-in and fires the page events, on the
  // application thread; waits for the first answer of the page's first feed.
  void Visit(const std::string& path) {
    size_t feeds = 0;
    watcher_.Reset();
    RunOnAppThread([&] {
      std::string error;
      live_ = ovp::Page::Load(server_.Url(path), &error);
      ASSERT_TRUE(live_) << error;
      page_ = std::make_unique<WebPage>(
          Utf8ToWideString(server_.Url(path)), &delegate_,
          std::make_shared<DomDocumentIE>(live_->document_object(), nullptr));
      page_->NotifyPageLoaded();
      page_->NotifyPageReady();
      feeds = page_->feeds.size();
      if (feeds)
        page_->feeds[0]->feedChanged.connect(&watcher_, &Watcher::OnChanged);
    });
    if (feeds) {
      ASSERT_TRUE(watcher_.WaitFor(1));
    }
  }

  ovtest::TestHttpServer server_;
  std::vector<std::pair<std::string, std::string>> pages_;
  std::unique_ptr<ovp::Page> live_;
  std::unique_ptr<WebPage> page_;
  CountingPageDelegate delegate_;
  Watcher watcher_;
};

TEST_F(FeedDiscoveryTest, APageWithAFeedOpensItWholeAndAtThePicturesItem) {
  Visit("/with-feed.html");
  RunOnAppThread([&] {
    ASSERT_EQ(1u, page_->feeds.size());
    EXPECT_TRUE(page_->launchable);
    EXPECT_EQ(2, delegate_.calls) << "once at construction, once when the feed answered";

    std::u16string feed_url;
    uint32_t source = 0;
    ASSERT_TRUE(page_->GetScriptFeedForUrl(feed_url, source));
    EXPECT_EQ(Utf8ToWideString(server_.Url("/feed.xml")), feed_url);
    EXPECT_EQ(ContentSources::kRss, source);

    std::u16string item_key;
    ASSERT_TRUE(page_->GetFeedUrlForElement(page_->document->GetElementById(u"photo"), feed_url,
                                            source, item_key));
    EXPECT_EQ(Utf8ToWideString(server_.Url("/feed.xml")), feed_url);
    EXPECT_EQ(ContentSources::kRss, source);
    EXPECT_EQ(u"photo-2", item_key);
    EXPECT_FALSE(page_->GetFeedUrlForElement(page_->document->GetElementById(u"stranger"), feed_url,
                                             source, item_key));

    float rect[4] = {0, 0, 40, 20};
    EXPECT_TRUE(page_->GetElementIconRect(page_->document->GetElementById(u"photo"), rect));
  });
}

TEST_F(FeedDiscoveryTest, PagesWithoutAWorkingFeedStayNotLaunchable) {
  for (const char* path :
       {"/no-feed.html", "/missing-feed.html", "/html-feed.html", "/refused-feed.html"}) {
    SCOPED_TRACE(path);
    Visit(path);
    RunOnAppThread([&] {
      EXPECT_FALSE(page_->launchable);
      std::u16string feed_url;
      uint32_t source = 0;
      std::u16string item_key;
      EXPECT_FALSE(page_->GetScriptFeedForUrl(feed_url, source));
      EXPECT_FALSE(page_->GetFeedUrlForElement(page_->document->GetElementById(u"photo"), feed_url,
                                               source, item_key));
      float rect[4] = {0, 0, 40, 20};
      EXPECT_FALSE(page_->GetElementIconRect(page_->document->GetElementById(u"photo"), rect));
      EXPECT_TRUE(live_->script_errors().empty());
      page_->NotifyPageUnloaded();
      page_.reset();
    });
  }
}

}  // namespace
}  // namespace lumetra
