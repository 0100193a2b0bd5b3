// A page visit as the browser host makes it: a live page of the browser
// stand-in, its WebPage and the page events, with the page's feeds loaded
// from the test server by the real feed reader.

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/browser/page.h"
#include "src/core/app/local_read_scope.h"
#include "src/core/app/page_element_info.h"
#include "src/core/app/string_utils.h"
#include "src/core/feeds/web_page.h"
#include "src/core/feeds/web_page_handler.h"
#include "src/core/service/pyrrax_config.h"
#include "src/ie/dom_document_ie.h"
#include "tests/src/core/feeds/counting_page_delegate.h"
#include "tests/support/app_thread.h"
#include "tests/support/feed_watcher.h"
#include "tests/support/file_open_watch.h"
#include "tests/support/temp_home.h"
#include "tests/support/test_data.h"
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
  // |page_url| stands for the address the page was loaded from (empty: the
  // test server's).
  void Visit(const std::string& path, const std::string& page_url = "") {
    size_t feeds = 0;
    watcher_.Reset();
    RunOnAppThread([&] {
      std::string error;
      live_ = ovp::Page::Load(server_.Url(path), &error);
      ASSERT_TRUE(live_) << error;
      page_ = std::make_unique<WebPage>(
          Utf8ToWideString(page_url.empty() ? server_.Url(path) : page_url), &delegate_,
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

// The launch icon of a picture the built-in handlers know: at the lower
// left, shrunk to a quarter of the picture's area at most, and on the video
// site 15 pixels further right.
TEST_F(FeedDiscoveryTest, TheLaunchIconSitsAtThePicturesLowerLeftCorner) {
  server_.Route("/sized.html",
                Response::Text("<html><head><link rel=\"alternate\" type=\"application/rss+xml\" "
                               "href=\"" + server_.Url("/feed.xml") + "\"></head><body>"
                               "<a href=\"" + server_.Url("/photo/1") + "\"><img id=\"small\" src=\"" +
                               server_.Url("/thumbs/1.jpg") + "\" data-rect=\"0,0,40,40\"></a>"
                               "<a href=\"" + server_.Url("/photo/3") + "\"><img id=\"large\" src=\"" +
                               server_.Url("/thumbs/3.jpg") + "\" data-rect=\"0,0,400,400\"></a>"
                               "</body></html>",
                               "text/html"));
  // A configuration that names no site script: the video site's pages go
  // to the built-in handlers too.
  ClientConfig plain;
  plain.set_cookie("no scripts");
  RunOnAppThread([&] { PyrraxConfig::Instance().UseConfig(plain, PyrraxConfig::Origin::kService); });
  struct Case {
    const char* page_url;  // null: the test server's
    const char16_t* element;
    float expected[4];
  } cases[] = {
      {nullptr, u"small", {0, 20, 20, 20}},
      {nullptr, u"large", {0, 360, 40, 40}},
      {"http://www.youtube.com/watch?v=1", u"small", {15, 20, 20, 20}},
      {"http://www.youtube.com/watch?v=1", u"large", {15, 360, 40, 40}},
      {"http://youtube.example.org/", u"large", {0, 360, 40, 40}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.page_url ? c.page_url : "test server") + " " +
                 WideToUtf8String(c.element));
    Visit("/sized.html", c.page_url ? c.page_url : "");
    RunOnAppThread([&] {
      ASSERT_TRUE(page_->launchable);
      float rect[4] = {0, 0, 40, 40};
      ASSERT_TRUE(page_->GetElementIconRect(page_->document->GetElementById(c.element), rect));
      for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(rect[i], c.expected[i], 0.001f) << i;
      page_->NotifyPageUnloaded();
      page_.reset();
    });
  }
  RunOnAppThread(
      [] { PyrraxConfig::Instance().UseConfig(ClientConfig(), PyrraxConfig::Origin::kBuiltIn); });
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

// Pages and feeds from the web name local files in every form a link can
// take; none of them makes the plug-in open one. The local folder holds a
// real feed, a picture and a page, and every open of any of them is seen.
class LocalFilesFromOutsideTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = local_.path() / "mine";
    std::filesystem::create_directories(folder_);
    const std::string media = FileUrl("pic.jpg");
    std::ofstream(folder_ / "feed.xml")
        << "<?xml version=\"1.0\"?><rss version=\"2.0\" "
           "xmlns:media=\"http://search.yahoo.com/mrss/\"><channel><title>Mine</title>"
           "<item><title>Local</title><guid>local-1</guid><media:content url=\""
        << media << "\"/><media:thumbnail url=\"" << media << "\"/></item></channel></rss>";
    std::ofstream(folder_ / "pic.jpg") << "not really a picture";
    watch_ = std::make_unique<ovtest::FileOpenWatch>(folder_);
  }
  void TearDown() override {
    RunOnAppThread([&] {
      for (auto& [page, live] : visits_)
        page->NotifyPageUnloaded();
      visits_.clear();
    });
  }

  std::string FileUrl(const std::string& name) const {
    return "file://" + (folder_ / name).string();
  }

  // Makes the page of |markup| at |url| with |scope| as the host would, and
  // follows every road to a feed that it offers: the feeds of its links,
  // the feed of the whole page and the feed of its marked image, each asked
  // for items until it answers. The URLs of the feeds that answered.
  std::vector<std::string> Visit(const std::string& markup,
                                 const std::string& url,
                                 const LocalReadScope& scope = LocalReadScope()) {
    std::vector<ContentFeedPtr> feeds;
    RunOnAppThread([&] {
      auto live = ovp::Page::FromMarkup(markup, url);
      auto page = std::make_unique<WebPage>(
          Utf8ToWideString(url), &delegate_,
          std::make_shared<DomDocumentIE>(live->document_object(), nullptr));
      page->localScope = scope;
      page->NotifyPageLoaded();
      page->NotifyPageReady();
      feeds = page->feeds;
      ContentFeedPtr whole;
      if (GetFeedForPage(page.get(), whole))
        feeds.push_back(whole);
      if (DomNodePtr image = page->document->GetElementById(u"marked")) {
        ContentFeedPtr feed;
        ContentItemPtr item;
        if (CreateFeedForElement(page.get(), PageElementInfo(image, page->url), feed, item))
          feeds.push_back(feed);
      }
      visits_.emplace_back(std::move(page), std::move(live));
    });
    std::vector<std::string> answered;
    for (const ContentFeedPtr& feed : feeds) {
      Watcher watcher;
      bool settled = false;
      RunOnAppThread([&] {
        // A feed that answered already has items or closed bounds.
        settled = !feed->GetItems().empty() || feed->bounds != IndexRange{INT32_MIN, INT32_MAX};
        if (!settled) {
          feed->feedChanged.connect(&watcher, &Watcher::OnChanged);
          feed->RequestRange({0, 50});
        }
      });
      if (!settled) {
        EXPECT_TRUE(watcher.WaitFor(1)) << WideToUtf8String(feed->GetUrl());
      }
      RunOnAppThread([&] {
        feed->feedChanged.disconnect(&watcher);
        for (const ContentItemPtr& item : feed->GetItems()) {
          answered.push_back(WideToUtf8String(feed->GetUrl()));
          for (const MediaContent& content : item->contents)
            media_.push_back(WideToUtf8String(content.url));
        }
      });
    }
    return answered;
  }

  ovtest::TempDir local_;
  std::filesystem::path folder_;
  std::unique_ptr<ovtest::FileOpenWatch> watch_;
  ovtest::TestHttpServer server_;
  CountingPageDelegate delegate_;
  std::vector<std::pair<std::unique_ptr<WebPage>, std::unique_ptr<ovp::Page>>> visits_;
  std::vector<std::string> media_;
};

std::string LinkPage(const std::string& href, const std::string& attributes = "") {
  return "<html><head><link rel=\"alternate\" type=\"application/rss+xml\" " + attributes +
         " href=\"" + href +
         "\"></head><body><div><span class=\"mbf-item\">#gallery local-1"
         "</span><img id=\"marked\" src=\"/x.jpg\"></div></body></html>";
}

TEST_F(LocalFilesFromOutsideTest, WebPagesNeverOpenALocalFeed) {
  const std::string feed = FileUrl("feed.xml");
  const std::string upper = "FILE://" + (folder_ / "feed.xml").string();
  const std::string page_url = server_.Url("/page.html");
  struct Case {
    const char* name;
    std::string markup;
    // Forms that resolve as a path on the page's own site are web feeds
    // (that answer nothing); the others are refused, and said so.
    bool refused;
  } cases[] = {
      {"file link", LinkPage(feed), true},
      {"upper-case scheme", LinkPage(upper), true},
      {"feed: wrapped", LinkPage("feed:" + feed), true},
      {"FEED: wrapped, upper-case inside", LinkPage("FEED:" + upper), false},
      {"jsfeed: wrapped", LinkPage("jsfeed:" + feed), true},
      {"localhost", LinkPage("file://localhost" + (folder_ / "feed.xml").string()), true},
      {"the whole page's feed", LinkPage(feed, "class=\"mbf-only\""), true},
      {"the gallery of marked images", LinkPage(feed, "class=\"mbf-only\" id=\"gallery\""), true},
      {"script", LinkPage("javascript:'<rss/>'"), true},
      {"data", LinkPage("data:application/rss+xml,%3Crss%3E%3C/rss%3E"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::internal::CaptureStderr();
    EXPECT_TRUE(Visit(c.markup, page_url).empty());
    const std::string said = testing::internal::GetCapturedStderr();
    if (c.refused) {
      EXPECT_NE(said.find("is not opened"), std::string::npos) << said;
    }
    EXPECT_TRUE(watch_->TakeOpened().empty());
  }
  RunOnAppThread([&] {
    for (auto& [page, live] : visits_)
      EXPECT_FALSE(page->launchable);
  });
}

TEST_F(LocalFilesFromOutsideTest, AFilePageReachedFromTheWebReadsNothingLocal) {
  // The same page on disk, with a relative link to the feed beside it.
  const std::string page_url = FileUrl("page.html");
  EXPECT_TRUE(Visit(LinkPage("feed.xml"), page_url).empty());
  EXPECT_TRUE(Visit(LinkPage("feed.xml", "class=\"mbf-only\" id=\"gallery\""), page_url).empty());
  EXPECT_TRUE(watch_->TakeOpened().empty());

  // Only when the host knows it for the person's own file does it read the
  // feed, and the feed its media: the watch sees what a read would be.
  const std::vector<std::string> answered = Visit(
      LinkPage("feed.xml"), page_url, LocalReadScope::ForPersonsFile(Utf8ToWideString(page_url)));
  EXPECT_EQ(answered, std::vector<std::string>{FileUrl("feed.xml")});
  EXPECT_EQ(media_, std::vector<std::string>{FileUrl("pic.jpg")});
  EXPECT_EQ(watch_->TakeOpened(), std::vector<std::string>{"feed.xml"});
}

TEST_F(LocalFilesFromOutsideTest, AWebFeedNeverLeadsToALocalFile) {
  const std::string next = FileUrl("feed.xml");
  const std::string page_one =
      "<?xml version=\"1.0\"?><rss version=\"2.0\" xmlns:atom=\"http://www.w3.org/2005/Atom\" "
      "xmlns:media=\"http://search.yahoo.com/mrss/\"><channel><title>Web</title>"
      "<atom:link rel=\"next\" href=\"" +
      next + "\"/><atom:link rel=\"previous\" href=\"FILE://" + (folder_ / "feed.xml").string() +
      "\"/><item><guid>w</guid><media:content url=\"" + FileUrl("pic.jpg") +
      "\"/><media:thumbnail url=\"" + server_.Url("/t.jpg") + "\"/></item></channel></rss>";
  server_.Route("/paged.xml", Response::Text(page_one, "application/rss+xml"));
  server_.Route("/moved.xml", Response::Redirect(next));
  for (const char* path : {"/paged.xml", "/moved.xml"}) {
    SCOPED_TRACE(path);
    Visit(LinkPage(path), server_.Url("/page.html"));
    RunOnAppThread([&] {
      const ContentFeedPtr& feed = visits_.back().first->feeds.at(0);
      // Ask far past the first page, both ways, as the wall would.
      feed->RequestRange({-100, 100});
    });
    RunOnAppThread([] {});
  }
  RunOnAppThread([&] {
    const ContentFeedPtr& paged = visits_[0].first->feeds.at(0);
    EXPECT_EQ(paged->GetItems().size(), 1u);
    EXPECT_EQ(paged->bounds, (IndexRange{0, 1})) << "no page after or before the web page";
    EXPECT_TRUE(paged->GetItems()[0]->contents.empty()) << "the local media is dropped";
    EXPECT_TRUE(visits_[1].first->feeds.at(0)->GetItems().empty());
  });
  EXPECT_TRUE(watch_->TakeOpened().empty());
}

}  // namespace
}  // namespace lumetra
