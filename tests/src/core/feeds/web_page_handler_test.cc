/*
 * Tests how page handlers are asked, told of page events and tied to pages. Scripted handlers
 * write each question into one shared log, so the tests can check both the answer and the order in
 * which the list was walked. The calls that pass no list go to the registered handlers, which
 * decide by a page's host, a typed keyword or the page's feeds. A counting delegate and a counting
 * context make visible how often a page reports itself launchable and when the state kept for a
 * handler dies. Tests that make pages run their bodies on the application thread.
 */
#include "src/core/feeds/web_page_handler.h"

#include <string>
#include <typeinfo>
#include <vector>

#include <gtest/gtest.h>

#include "src/core/app/page_element_info.h"
#include "src/core/app/string_utils.h"
#include "src/core/app/xml_document.h"
#include "src/core/feeds/aol_images_page_handler.h"
#include "src/core/feeds/ask_images_page_handler.h"
#include "src/core/feeds/bebo_page_handler.h"
#include "src/core/feeds/friendster_page_handler.h"
#include "src/core/feeds/hi5_page_handler.h"
#include "src/core/feeds/kodak_page_handler.h"
#include "src/core/feeds/local_file_page_handler.h"
#include "src/core/feeds/orvella_quick_page_handler.h"
#include "src/core/feeds/rss_content_feed.h"
#include "src/core/feeds/rss_page_handler.h"
#include "src/core/feeds/web_page.h"
#include "tests/support/app_thread.h"

namespace lumetra {
namespace {

// Keeps one entry for each call. A page already reports once while it is being constructed, so the
// tests count from 1 and not from 0.
class CountingDelegate : public WebPage::Delegate {
 public:
  void LaunchableChanged(WebPage* page) override { calls.push_back(page); }
  std::vector<WebPage*> calls;
};

// A handler whose answers are set by the test and which logs being asked.
class ScriptedHandler : public WebPageHandler {
 public:
  // The log is borrowed and must outlive the handler. Either feed may be null, which makes the
  // handler refuse that question.
  ScriptedHandler(std::string name, std::vector<std::string>* log, bool can_handle,
                  ContentFeedPtr element_feed, ContentFeedPtr page_feed)
      : name(std::move(name)),
        log(log),
        canHandle(can_handle),
        elementFeed(std::move(element_feed)),
        pageFeed(std::move(page_feed)) {}
  void pageLoaded(WebPage*) override { log->push_back(name + ".loaded"); }
  void pageReady(WebPage*) override { log->push_back(name + ".ready"); }
  void pageUnloaded(WebPage*) override { log->push_back(name + ".unloaded"); }
  bool CanHandle(WebPage*, const PageElementInfo&) override {
    log->push_back(name + ".can");
    return canHandle;
  }
  bool CreateFeedForElement(WebPage*, const PageElementInfo&, ContentFeedPtr& feed,
                            ContentItemPtr& item) override {
    // Logged before the decision, so that a refusal also shows in the log.
    log->push_back(name + ".create");
    // A handler can claim an element through CanHandle and still fail here. This is how the tests
    // build a claim that leads to no feed.
    if (!elementFeed)
      return false;
    feed = elementFeed;
    item = std::make_shared<ContentItem>(elementFeed);
    // The guid carries the handler's name, so a test can tell from the item alone which handler
    // made it.
    item->guid = Utf8ToWideString(name);
    return true;
  }
  bool GetFeedForPage(WebPage*, ContentFeedPtr& feed) override {
    log->push_back(name + ".page");
    if (!pageFeed)
      return false;
    feed = pageFeed;
    return true;
  }

  std::string name;
  std::vector<std::string>* log;
  bool canHandle;
  ContentFeedPtr elementFeed, pageFeed;
};

// The tests mostly compare these feeds by pointer; the URL matters only where a page looks a feed
// up by it.
ContentFeedPtr Feed(const std::u16string& url) {
  return std::make_shared<RssContentFeed>(url);
}

TEST(WebPageHandler, RegistryHoldsTheNineHandlersInOrder) {
  // Pages and their handlers belong to the application thread.
  ovtest::RunOnAppThread([&] {
    const PageHandlerList& handlers = GetPageHandlers();
    // The order of this table is the order in which handlers get to claim an element, so a new
    // handler needs its entry at the matching place.
    const std::type_info* expected[] = {
        &typeid(AolImagesPageHandler), &typeid(AskImagesPageHandler),
        &typeid(BeboPageHandler),      &typeid(FriendsterPageHandler),
        &typeid(Hi5PageHandler),       &typeid(KodakPageHandler),
        &typeid(RssPageHandler),       &typeid(OrvellaQuickPageHandler),
        &typeid(LocalFilePageHandler),
    };
    // This has to stop the test, because the loop below uses the same index for the table of nine
    // and a longer list would read past its end.
    ASSERT_EQ(handlers.size(), 9u);
    std::vector<WebPageHandler*> first;
    for (size_t i = 0; i < handlers.size(); ++i) {
      SCOPED_TRACE(i);
      // typeid on the dereferenced handler gives the class of the actual object, not the
      // WebPageHandler base.
      EXPECT_EQ(typeid(*handlers[i]), *expected[i]);
      first.push_back(handlers[i].get());
    }
    const PageHandlerList& again = GetPageHandlers();
    EXPECT_EQ(&again, &handlers);
    // The list's address alone would not show handlers being made anew inside it, so each pointer
    // is compared as well.
    for (size_t i = 0; i < again.size(); ++i)
      EXPECT_EQ(again[i].get(), first[i]);
  });
}

TEST(WebPageHandler, HandlersAreAskedInOrderAndTheFirstClaimWins) {
  // Pages and their handlers belong to the application thread.
  ovtest::RunOnAppThread([&] {
    // Declared before the handlers that point to it, so it is destroyed after them.
    std::vector<std::string> log;
    ContentFeedPtr c_feed = Feed(u"http://c.example/");
    ContentFeedPtr d_feed = Feed(u"http://d.example/");
    PageHandlerList handlers;
    // The four play different parts: a refuses the element, b claims it but has no feed, c is the
    // first with a feed, and d could answer too but must not be reached.
    handlers.push_back(std::make_unique<ScriptedHandler>("a", &log, false, nullptr, nullptr));
    handlers.push_back(std::make_unique<ScriptedHandler>("b", &log, true, nullptr, nullptr));
    handlers.push_back(std::make_unique<ScriptedHandler>("c", &log, true, c_feed, c_feed));
    handlers.push_back(std::make_unique<ScriptedHandler>("d", &log, true, d_feed, d_feed));
    WebPage page(u"http://page.example/", nullptr, nullptr);
    PageElementInfo element(nullptr, page.url);

    // Finding a handler looks only at CanHandle, so b is the answer although it could not make a
    // feed.
    EXPECT_EQ(FindHandlerForElement(&page, element, handlers), handlers[1].get());
    EXPECT_EQ(log, (std::vector<std::string>{"a.can", "b.can"}));

    log.clear();
    ContentFeedPtr feed;
    ContentItemPtr item;
    // Here b's claim is not enough. When its creation fails the walk goes on to c, and d stays out
    // of the log.
    ASSERT_TRUE(CreateFeedForElement(&page, element, feed, item, handlers));
    EXPECT_EQ(feed, c_feed);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->guid, u"c");
    // A handler that refused the element is never asked for its feed.
    EXPECT_EQ(log, (std::vector<std::string>{"a.can", "b.can", "b.create", "c.can", "c.create"}));

    log.clear();
    feed.reset();
    // The question for a whole page does not go through CanHandle: a is asked here although it
    // refuses elements.
    ASSERT_TRUE(GetFeedForPage(&page, feed, handlers));
    EXPECT_EQ(feed, c_feed);
    EXPECT_EQ(log, (std::vector<std::string>{"a.page", "b.page", "c.page"}));

    log.clear();
    // Events go to the whole list, including a, and one handler's reaction does not end the walk.
    // Three events to four handlers give twelve entries, grouped by event.
    NotifyPageLoaded(&page, handlers);
    NotifyPageReady(&page, handlers);
    NotifyPageUnloaded(&page, handlers);
    EXPECT_EQ(log,
              (std::vector<std::string>{"a.loaded", "b.loaded", "c.loaded", "d.loaded", "a.ready",
                                        "b.ready", "c.ready", "d.ready", "a.unloaded", "b.unloaded",
                                        "c.unloaded", "d.unloaded"}));

    PageHandlerList refusing;
    // This handler does hold an element feed, so only its CanHandle answer can be the reason that
    // no feed comes out.
    refusing.push_back(std::make_unique<ScriptedHandler>("x", &log, false, c_feed, nullptr));
    // Cleared so that the last check shows that none of the refusals wrote to it.
    feed.reset();
    EXPECT_EQ(FindHandlerForElement(&page, element, refusing), nullptr);
    EXPECT_FALSE(CreateFeedForElement(&page, element, feed, item, refusing));
    EXPECT_FALSE(GetFeedForPage(&page, feed, refusing));
    EXPECT_EQ(feed, nullptr);
  });
}

// Overrides only pageLoaded, so it keeps the base answers.
class LoadOnlyHandler : public WebPageHandler {
 public:
  void pageLoaded(WebPage* page) override { page->launchable = true; }
};

TEST(WebPageHandler, BaseAnswersClaimNothing) {
  // Pages and their handlers belong to the application thread.
  ovtest::RunOnAppThread([&] {
    // The functions are called on the handler directly, without the list walk, so the answers are
    // the base class's own.
    LoadOnlyHandler handler;
    WebPage page(u"http://page.example/", nullptr, nullptr);
    PageElementInfo element(nullptr, page.url);
    ContentFeedPtr feed;
    ContentItemPtr item;
    EXPECT_FALSE(handler.CanHandle(&page, element));
    EXPECT_FALSE(handler.CreateFeedForElement(&page, element, feed, item));
    EXPECT_FALSE(handler.GetFeedForPage(&page, feed));
    EXPECT_EQ(feed, nullptr);
    EXPECT_EQ(item, nullptr);
    EXPECT_FALSE(handler.MatchesKeyword(u""));
    EXPECT_FALSE(handler.MatchesKeyword(u"anything"));
  });
}

TEST(WebPageHandler, KeywordSitesBecomeLaunchable) {
  // Pages and their handlers belong to the application thread.
  ovtest::RunOnAppThread([&] {
    struct Case {
      std::u16string url;
      bool launchable;
    };
    const Case cases[] = {
        {u"http://www.bebo.com/photos", true},
        {u"http://WWW.BEBO.COM/photos", true},
        {u"https://photos.friendster.com/a", true},
        {u"http://hi5.com/", true},
        {u"http://www.kodakgallery.co.uk/album", true},
        {u"http://www.ask.com/pictures?q=x", true},  // the search's own page forms only
        {u"http://www.ask.com/web?q=x", false},
        {u"http://bebo.attacker.example/", false},  // the label is "attacker"
        {u"http://www.notbebo.com/", false},
        {u"http://localhost/", false},
        {u"not a url", false},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(WideToUtf8String(c.url));
      CountingDelegate delegate;
      WebPage page(c.url, &delegate, nullptr);
      ASSERT_EQ(delegate.calls.size(), 1u);  // the page tells once when it is made
      NotifyPageLoaded(&page);
      EXPECT_EQ(page.launchable, c.launchable);
      // One call from construction plus one for becoming launchable makes 2. A page that no
      // handler wants stays at 1.
      EXPECT_EQ(delegate.calls.size(), c.launchable ? 2u : 1u);
    }

    // An already launchable page does not tell its delegate again.
    CountingDelegate delegate;
    WebPage page(u"http://www.bebo.com/", &delegate, nullptr);
    // Setting the field directly tells nobody, so the single call counted below is still the one
    // from construction.
    page.launchable = true;
    NotifyPageLoaded(&page);
    EXPECT_EQ(delegate.calls.size(), 1u);
    // Without a delegate the page still becomes launchable.
    WebPage quiet(u"http://www.bebo.com/", nullptr, nullptr);
    // Called on one handler directly, so the result does not depend on the registry.
    BeboPageHandler().pageLoaded(&quiet);
    EXPECT_TRUE(quiet.launchable);
    // A null page must be tolerated. There is no result to check; the test passes by getting
    // through the call.
    BeboPageHandler().pageLoaded(nullptr);
  });
}

TEST(WebPageHandler, MatchesKeywordIgnoringCase) {
  BeboPageHandler bebo;
  EXPECT_TRUE(bebo.MatchesKeyword(u"bebo"));
  EXPECT_TRUE(bebo.MatchesKeyword(u"BeBo"));
  // The whole keyword is compared; a word that merely begins with it does not match.
  EXPECT_FALSE(bebo.MatchesKeyword(u"bebo2"));
  EXPECT_FALSE(bebo.MatchesKeyword(u""));
  EXPECT_TRUE(OrvellaQuickPageHandler().MatchesKeyword(u"OrvellaQuick"));
  EXPECT_FALSE(RssPageHandler().MatchesKeyword(u"rss"));
}

// Counts its own destruction. The counter must outlive the page that comes to own the context.
class CountedContext : public WebPageHandler::Context {
 public:
  explicit CountedContext(int* deleted) : deleted(deleted) {}
  ~CountedContext() override { ++*deleted; }
  int* deleted;
};

TEST(WebPageHandler, ContextsLiveWithTheirPage) {
  // Pages and their handlers belong to the application thread.
  ovtest::RunOnAppThread([&] {
    int deleted = 0;
    BeboPageHandler bebo;
    Hi5PageHandler hi5;
    {
      // The inner block ends the page while the handlers and the counter are still alive, so the
      // last check sees what the page's destruction released.
      WebPage page(u"http://x.example/", nullptr, nullptr);
      EXPECT_EQ(bebo.GetContext(&page), nullptr);
      EXPECT_EQ(bebo.GetContext(nullptr), nullptr);
      auto context = std::make_unique<CountedContext>(&deleted);
      // Ownership moves to the page on the next line, so the raw pointer is kept only to compare
      // identity.
      CountedContext* kept = context.get();
      bebo.SetContext(&page, std::move(context));
      EXPECT_EQ(bebo.GetContext(&page), kept);
      // Contexts are kept for each handler separately; another handler on the same page does not
      // see this one.
      EXPECT_EQ(hi5.GetContext(&page), nullptr);
      // A new context replaces the old one, which goes at once.
      bebo.SetContext(&page, std::make_unique<CountedContext>(&deleted));
      EXPECT_EQ(deleted, 1);
      hi5.SetContext(&page, std::make_unique<CountedContext>(&deleted));
    }
    // One context went when it was replaced. The page's end took the other two, bebo's second and
    // hi5's only one.
    EXPECT_EQ(deleted, 3);
  });
}

TEST(WebPageHandler, LocalFileHandlerGivesTheFeedAddedUnderThePageUrl) {
  // Pages and their handlers belong to the application thread.
  ovtest::RunOnAppThread([&] {
    WebPage page(u"file:///home/u/Pictures", nullptr, nullptr);
    ContentFeedPtr feed;
    // With no feed added yet, none of the registered handlers answers for this page.
    EXPECT_FALSE(GetFeedForPage(&page, feed));
    ContentFeedPtr other = Feed(u"http://other.example/");
    // The scheme is written in capitals on purpose: the feed must be found under the page's URL
    // without regard to case.
    ContentFeedPtr folder = Feed(u"FILE:///home/u/Pictures");
    // The unrelated feed goes in first, so the right answer below cannot come from simply taking
    // the first feed.
    page.AddFeed(other);
    page.AddFeed(folder);
    page.AddFeed(folder);  // a feed is kept once
    page.AddFeed(nullptr);
    // Four calls leave two feeds, because the repeated one and the null one are dropped.
    EXPECT_EQ(page.feeds.size(), 2u);
    ASSERT_TRUE(GetFeedForPage(&page, feed));
    EXPECT_EQ(feed, folder);
    EXPECT_EQ(page.FindFeed(u"http://OTHER.example/"), other);
    EXPECT_EQ(page.FindFeed(u"http://missing.example/"), nullptr);
  });
}

TEST(WebPageHandler, DocumentHelpers) {
  // A missing document gives no element and an empty list, so callers need no null check before
  // asking.
  EXPECT_EQ(DomDocumentGetElementById(nullptr, u"x"), nullptr);
  EXPECT_TRUE(DomDocumentGetElementsByTagName(nullptr, u"img").empty());
  DomDocumentPtr doc =
      LoadXmlDocumentFromBytes("<page><img src='1'/><p><img src='2'/></p><a/></page>");
  ASSERT_NE(doc, nullptr);
  DomNodeList images = DomDocumentGetElementsByTagName(doc, u"img");
  // The second image lies inside the paragraph, so the search has to go below the root's direct
  // children. Stopping on a wrong count protects the indexing that follows.
  ASSERT_EQ(images.size(), 2u);
  EXPECT_EQ(images[1]->GetAttribute(u"src"), u"2");

  PageElementInfo element(images[0], u"http://page.example/dir/index.html?q=1");
  EXPECT_EQ(element.GetPageUrlText(), u"http://page.example/dir/index.html?q=1");
}

}  // namespace
}  // namespace lumetra
