#include "src/core/feeds/orvella_quick_page_handler.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/browser/page.h"
#include "src/core/app/page_element_info.h"
#include "src/core/app/string_utils.h"
#include "src/core/feeds/orvella_quick_content_feed.h"
#include "src/core/feeds/web_page.h"
#include "src/ie/dom_document_ie.h"
#include "src/ie/thread_queue_ie.h"
#include "tests/src/core/feeds/counting_page_delegate.h"
#include "tests/support/app_thread.h"
#include "tests/support/feed_watcher.h"
#include "tests/support/run_until_idle.h"
#include "tests/support/test_data.h"
#include "tests/support/test_http_server.h"

namespace lumetra {
namespace {

using ovtest::TestHttpServer;

// Quick feeds of live pages of the browser stand-in, with a handler of the
// test's own; the quick documents load for real from the loopback server.
class QuickPageHandler : public ::testing::Test {
 protected:
  void SetUp() override {
    server_.Route("/quick_page.html",
                  TestHttpServer::Response::Text(ovtest::ReadTestData("feeds/quick_page.html"),
                                                 "text/html"));
    server_.Route("/quick.xml", TestHttpServer::Response::Text(
                                    ovtest::ReadTestData("feeds/quick.xml"), "text/xml"));
    server_.Route("/other-quick.xml", TestHttpServer::Response::Status(404));
  }
  void TearDown() override {
    ovtest::RunOnAppThread([&] {
      if (page_) {
        for (const ContentFeedPtr& feed : page_->feeds)
          feed->feedChanged.disconnect(&watcher_);
        handler_->pageUnloaded(page_.get());
      }
      page_.reset();
      handler_.reset();
      live_.reset();
    });
    ovtest::FlushQueue(ThreadQueueIE::Instance());
  }

  // On the application thread.
  void Open(const std::string& path) {
    std::string error;
    live_ = ovp::Page::Load(server_.Url(path), &error);
    ASSERT_TRUE(live_) << error;
    page_ = std::make_unique<WebPage>(
        At(path), &delegate_, std::make_shared<DomDocumentIE>(live_->document_object(), nullptr));
  }
  std::u16string At(const std::string& path) { return Utf8ToWideString(server_.Url(path)); }
  PageElementInfo Element(const std::u16string& id) {
    DomNodePtr node = page_->document->GetElementById(id);
    EXPECT_TRUE(node) << WideToUtf8String(id);
    return PageElementInfo(node, page_->url);
  }

  TestHttpServer server_;
  std::unique_ptr<ovp::Page> live_;
  std::unique_ptr<WebPage> page_;
  CountingPageDelegate delegate_;
  ovtest::FeedWatcher watcher_;
  std::unique_ptr<OrvellaQuickPageHandler> handler_ = std::make_unique<OrvellaQuickPageHandler>();
};

TEST_F(QuickPageHandler, MakesOneFeedPerQuickLinkAndMapsThePicturesOnceItDelivers) {
  ovtest::RunOnAppThread([&] {
    Open("/quick_page.html");
    handler_->pageLoaded(page_.get());
    // The same href twice makes one feed; the type is matched in any case;
    // a web page's link to a local document is not opened.
    ASSERT_EQ(page_->feeds.size(), 2u);
    EXPECT_EQ(page_->feeds[0]->GetUrl(), At("/quick.xml"));
    EXPECT_EQ(page_->feeds[1]->GetUrl(), At("/other-quick.xml"));
    EXPECT_EQ(page_->feeds[0]->type, ContentSources::kOrvellaQuick);
    EXPECT_TRUE(page_->feeds[0]->initialized);
    EXPECT_FALSE(page_->launchable);
    page_->feeds[0]->feedChanged.connect(&watcher_, &ovtest::FeedWatcher::OnChanged);
    // Nothing is known before the feed has delivered.
    EXPECT_FALSE(handler_->CanHandle(page_.get(), Element(u"linked")));
  });
  ASSERT_TRUE(watcher_.WaitFor(1));
  ovtest::RunOnAppThread([&] {
    ContentFeedPtr quick = page_->feeds[0];
    ASSERT_EQ(quick->GetItems().size(), 2u);
    const ContentItem& a = *quick->GetItems()[0];
    EXPECT_EQ(a.thumbnails[0].url, At("/g/thumbs/a.jpg"));
    EXPECT_EQ(a.contents[0].url, At("/g/full/a.jpg"));
    EXPECT_EQ(a.link, At("/photos/a.html"));
    EXPECT_EQ(quick->GetItems()[1]->contents[0].url, At("/g/full/b c.jpg"));
    EXPECT_TRUE(page_->launchable);
    EXPECT_EQ(delegate_.calls, 2);  // once as the page was made, once now

    struct Case {
      const char16_t* id;
      bool accepted;
      size_t item;
    } cases[] = {
        {u"linked", true, 0},      // its source is the item's thumbnail
        {u"unlinked", true, 1},    // "%20" on the page, a blank in the item
        {u"by-link", true, 0},     // its link is the item's link
        {u"by-content", true, 0},  // its source is the item's content
        {u"icon", false, 0},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(WideToUtf8String(c.id));
      PageElementInfo element = Element(c.id);
      EXPECT_EQ(handler_->CanHandle(page_.get(), element), c.accepted);
      ContentFeedPtr feed;
      ContentItemPtr item;
      EXPECT_EQ(handler_->CreateFeedForElement(page_.get(), element, feed, item), c.accepted);
      if (c.accepted) {
        EXPECT_EQ(feed, quick);
        EXPECT_EQ(item, quick->GetItems()[c.item]);
      }
    }
    ContentFeedPtr whole;
    EXPECT_TRUE(handler_->GetFeedForPage(page_.get(), whole));
    EXPECT_EQ(whole, quick);
    // A second look at the page makes nothing new.
    handler_->pageLoaded(page_.get());
    EXPECT_EQ(page_->feeds.size(), 2u);
  });
}

TEST_F(QuickPageHandler, TheFactoryMakesTheQuickFeedOfAnOpenPage) {
  ovtest::RunOnAppThread([&] {
    Open("/quick_page.html");
    auto feed = ContentFeed::Create(page_->url, ContentSources::kOrvellaQuick);
    ASSERT_TRUE(feed);
    // The first quick link of the page, whatever follows.
    EXPECT_EQ(feed->GetUrl(), At("/quick.xml"));
    auto* quick = dynamic_cast<OrvellaQuickContentFeed*>(feed.get());
    ASSERT_TRUE(quick);
    EXPECT_EQ(quick->image_sources().size(), 5u);
    page_->feeds.push_back(feed);
    feed->feedChanged.connect(&watcher_, &ovtest::FeedWatcher::OnChanged);
    feed->RequestRange({0, 1});
  });
  ASSERT_TRUE(watcher_.WaitFor(1));
  ovtest::RunOnAppThread([&] {
    EXPECT_EQ(page_->feeds[0]->GetItems().size(), 2u);
    // Without an open page of that address there is nothing to read.
    auto lone = ContentFeed::Create(At("/closed.html"), ContentSources::kOrvellaQuick);
    ASSERT_TRUE(lone);
    EXPECT_EQ(lone->GetUrl(), At("/closed.html"));
    EXPECT_TRUE(dynamic_cast<OrvellaQuickContentFeed*>(lone.get())->image_sources().empty());
  });
}

}  // namespace
}  // namespace lumetra
