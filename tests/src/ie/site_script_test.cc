// Site scripts the service configuration names: injected into the pages
// they match, they serve the page, its script feeds and property groups.
// Pages of the browser stand-in run on the application thread here, with a
// real scripting context, against the loopback server.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "src/core/app/method_invocation.h"
#include "src/core/app/settings_override.h"
#include "src/core/app/string_utils.h"
#include "src/core/app/thread_queue.h"
#include "src/core/app/trust.h"
#include "src/core/app/worker_pool.h"
#include "src/core/feeds/content_feed.h"
#include "src/core/feeds/java_script_content_feed.h"
#include "src/core/feeds/java_script_page_handler.h"
#include "src/core/feeds/search_providers.h"
#include "src/core/service/pyrrax_config.h"
#include "src/ie/page_item_listing.h"
#include "src/ie/plugin_ie.h"
#include "tests/src/core/feeds/counting_page_delegate.h"
#include "tests/src/ie/scripted_page.h"
#include "tests/support/app_thread.h"
#include "tests/support/feed_watcher.h"
#include "tests/support/fresh_profile.h"
#include "tests/support/manual_clock.h"
#include "tests/support/run_until_idle.h"
#include "tests/support/test_data.h"
#include "tests/support/test_http_server.h"

namespace lumetra {
namespace {

std::string EscapeForPattern(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '.' || c == '?' || c == '+' || c == '*')
      out += '\\';
    out += c;
  }
  return out;
}

// What --list-items prints for the configured script search of |query|.
int ListAlbumSearch(const char* query, std::vector<std::string>& lines) {
  return OrvellaListSearchItems(
      "Album search", query,
      [](const char* line, void* context) {
        static_cast<std::vector<std::string>*>(context)->push_back(line);
      },
      &lines);
}

class SiteScriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_.Route("/site/page.html", ovtest::TestHttpServer::Response::Text(
                                         ovtest::ReadTestData("feeds/site_page.html"), "text/html"));
    server_.Route("/site/other.html", ovtest::TestHttpServer::Response::Text(
                                          ovtest::ReadTestData("feeds/site_page.html"), "text/html"));
    server_.Route("/site/script.js",
                  ovtest::TestHttpServer::Response::Text(
                      ovtest::ReadTestData("feeds/site_script.js"), "text/javascript"));
    // The loopback server has no TLS: this test-only setting lets its plain
    // http script stand for the maker's https one.
    SetSettingOverride(kSiteHostsSettingsGroup, kTrustHttpKey, u"true");
    ovtest::RunOnAppThread([&] { PyrraxConfig::Instance().UseConfig(Config(), Origin()); });
  }
  void TearDown() override {
    ovtest::RunOnAppThread([&] {
      page_.reset();
      // A page loaded off screen whose script never answers stays open for
      // its pending request; the next test starts without it.
      PluginIE::Instance()->CloseAllBackgroundPages();
      PyrraxConfig::Instance().UseConfig(ClientConfig(), PyrraxConfig::Origin::kBuiltIn);
      SearchProviders::Instance().UpdateProviders();
    });
    ovtest::FlushQueue(ApplicationQueue());
    ClearSettingOverrides();
  }
  virtual PyrraxConfig::Origin Origin() { return PyrraxConfig::Origin::kService; }

  // A configuration whose only site script serves page.html (and, through
  // its pattern, the search address) of the loopback server.
  ClientConfig Config() {
    ClientConfig config;
    config.set_cookie("test");
    auto* entry = config.add_scraper_config();
    entry->set_url_sld("*");
    entry->set_url_regex(EscapeForPattern(server_.Url("/site/")) + "(page\\.html|search.*)");
    entry->set_script_url(server_.Url("/site/script.js"));
    auto* search = config.add_search_provider_config();
    search->set_name("Album search");
    search->set_type(ClientConfig::SearchProviderConfig::kTypeJavascript);
    search->set_url(server_.Url("/site/search?q={searchTerms}"));
    return config;
  }
  std::string PageUrl() { return server_.Url("/site/page.html"); }
  std::u16string PageUrl16() { return Utf8ToWideString(PageUrl()); }
  // Application thread: visits the page and lets its scripts run.
  ScriptedPage& Visit(const std::string& url, const std::string& before = "") {
    page_ = std::make_unique<ScriptedPage>(url, &delegate_);
    EXPECT_TRUE(page_->page);
    // A script that loops is stopped soon, not after the usual seconds.
    page_->page->script().set_time_limit_micros(200'000);
    if (!before.empty())
      page_->Eval(before);
    page_->Visit();
    return *page_;
  }
  std::shared_ptr<JavaScriptPageHandler> Handler() {
    return page_->web_page->pageHandlerRef.lock();
  }
  std::vector<std::u16string> Titles(const ContentFeedPtr& feed) {
    std::vector<std::u16string> titles;
    for (const ContentItemPtr& item : feed->GetItems())
      titles.push_back(item->title);
    return titles;
  }

  ovtest::FreshProfile profile_;
  ovtest::TestHttpServer server_;
  CountingPageDelegate delegate_;
  std::unique_ptr<ScriptedPage> page_;
};

TEST_F(SiteScriptTest, TheConfiguredScriptClaimsItsPagesAndAnswersForThem) {
  ovtest::RunOnAppThread([&] {
    ScriptedPage& page = Visit(PageUrl());
    auto handler = Handler();
    ASSERT_TRUE(handler);
    EXPECT_TRUE(handler->siteScriptInjected);
    EXPECT_FALSE(handler->builtInHandlersEnabled);
    ASSERT_TRUE(handler->scriptObject) << "the script registered its page handler";
    EXPECT_TRUE(page.web_page->launchable) << "\"launchable\" is there, whatever its value";
    page.Eval("handlerEvents.launchableChanged(false);");
    EXPECT_FALSE(page.web_page->launchable);

    std::u16string feed_url;
    uint32_t source = 0;
    ASSERT_TRUE(page.web_page->GetScriptFeedForUrl(feed_url, source));
    EXPECT_EQ(feed_url, u"jsfeed:" + PageUrl16());
    EXPECT_EQ(source, ContentSources::kJavaScript);

    DomNodePtr picture = page.web_page->document->GetElementById(u"one");
    DomNodePtr words = page.web_page->document->GetElementById(u"text");
    ASSERT_TRUE(picture && words);
    std::u16string item_key;
    ASSERT_TRUE(page.web_page->GetFeedUrlForElement(picture, feed_url, source, item_key));
    EXPECT_EQ(feed_url, u"jsfeed:" + PageUrl16());
    EXPECT_EQ(item_key, u"g1");
    EXPECT_EQ(source, ContentSources::kJavaScript);
    EXPECT_FALSE(page.web_page->GetFeedUrlForElement(words, feed_url, source, item_key))
        << "an entry without \"feedUri\"";
    // A 40 by 20 icon: fitted into the script's 100 by 100 box at (10, 10);
    // a box of three numbers is none, so the icon sits at the lower left of
    // its 40 by 40 picture, shrunk to a quarter of it at most; a box without
    // width keeps the icon's size at the box's place.
    const struct {
      const char16_t* element;
      float expected[4];
    } icons[] = {
        {u"one", {10, 35, 100, 50}},
        {u"three-numbers", {0, 40 - 10 * 1.41421356f, 20 * 1.41421356f, 10 * 1.41421356f}},
        {u"no-width", {5, 6, 40, 20}},
    };
    for (const auto& icon : icons) {
      SCOPED_TRACE(WideToUtf8String(icon.element));
      float rect[4] = {0, 0, 40, 20};
      ASSERT_TRUE(page.web_page->GetElementIconRect(
          page.web_page->document->GetElementById(icon.element), rect));
      for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(rect[i], icon.expected[i], 0.001f) << i;
    }

    // Its pattern: the search address matches whole, the other page not.
    EXPECT_TRUE(handler->AcceptsUrl(server_.Url("/site/search?q=a")));
    EXPECT_FALSE(handler->AcceptsUrl(server_.Url("/site/other.html")));
    EXPECT_FALSE(handler->AcceptsUrl("x" + PageUrl())) << "a match inside the URL is none";
  });
}

TEST_F(SiteScriptTest, PagesNoScriptIsConfiguredForGoToTheBuiltInHandlers) {
  ovtest::RunOnAppThread([&] {
    ScriptedPage& page = Visit(server_.Url("/site/other.html"));
    auto handler = Handler();
    EXPECT_FALSE(handler->siteScriptInjected);
    EXPECT_TRUE(handler->builtInHandlersEnabled);
    EXPECT_FALSE(handler->scriptObject);
    EXPECT_EQ("undefined", page.Eval("typeof siteLog"));
  });
}

// Where the configuration came from, and what its script is, decide.
class UntrustedConfigurationTest : public SiteScriptTest {
  PyrraxConfig::Origin Origin() override { return PyrraxConfig::Origin::kOther; }
};

TEST_F(UntrustedConfigurationTest, NamesNoScript) {
  ovtest::RunOnAppThread([&] {
    ScriptedPage& page = Visit(PageUrl());
    EXPECT_FALSE(Handler()->siteScriptInjected);
    EXPECT_TRUE(Handler()->builtInHandlersEnabled);
    EXPECT_EQ("undefined", page.Eval("typeof siteLog"));
  });
}

TEST_F(SiteScriptTest, APlainHttpScriptRunsOnlyWhereTheTestSettingAllowsIt) {
  ClearSettingOverrides();
  ovtest::RunOnAppThread([&] {
    std::string pattern;
    std::u16string script;
    EXPECT_FALSE(PyrraxConfig::Instance().FindScraperScript(PageUrl16(), pattern, script));
    SetSettingOverride(kSiteHostsSettingsGroup, kTrustHttpKey, u"true");
    EXPECT_TRUE(PyrraxConfig::Instance().FindScraperScript(PageUrl16(), pattern, script));
    EXPECT_EQ(script, Utf8ToWideString(server_.Url("/site/script.js")));
  });
}

TEST_F(SiteScriptTest, TheScriptFeedFillsThroughTheItemReaderAndLoadsRanges) {
  std::shared_ptr<ContentFeed> feed;
  ovtest::FeedWatcher watcher;
  ovtest::RunOnAppThread([&] {
    ScriptedPage& page = Visit(PageUrl());
    feed = Handler()->GetFeedForPage(page.web_page.get());
    ASSERT_TRUE(feed);
    EXPECT_EQ(feed->GetUrl(), PageUrl16());
    EXPECT_EQ(feed->webLink, u"http://album.test/web");
    std::u16string icon;
    feed->GetPropertyGroup()->Get(kNavBarIconKey, icon);
    EXPECT_EQ(icon, u"http://album.test/logo.png");
    DomNodePtr data = feed->CloneFeedData();
    ASSERT_TRUE(data);
    EXPECT_EQ(data->GetNodeName(), u"album");
    EXPECT_EQ(Titles(feed), (std::vector<std::u16string>{u"Picture 0", u"Picture 1"}));
    EXPECT_EQ(feed->loadedRange, (IndexRange{0, 2}));
    // Relative references resolve against the feed's address.
    const ContentItemPtr& first = feed->GetItems()[0];
    EXPECT_EQ(first->contents.at(0).url, Utf8ToWideString(server_.Url("/site/media/0.jpg")));
    EXPECT_EQ(first->link, Utf8ToWideString(server_.Url("/site/photo/0")));
    EXPECT_NE(first->mediaRss.find(u"<title>Picture 0</title>"), std::u16string::npos);
    EXPECT_EQ(first->GetFeed(), feed);
    EXPECT_EQ("", page.Eval("siteLog.slice(1).join(';')")) << "nothing asked before the wall";

    feed->RequestRange({0, 4});
    feed->RequestRange({1, 3});  // inside the pending range: nothing more
    EXPECT_EQ("loadRange 0,4", page.Eval("siteLog.slice(1).join(';')"));
    page.Pump();  // the script answers on its own timer
    EXPECT_EQ(Titles(feed).size(), 4u);
    EXPECT_EQ(feed->GetItems()[3]->title, u"Picture 3");
    EXPECT_EQ(feed->loadedRange, (IndexRange{0, 4}));
    EXPECT_EQ(feed->bounds, (IndexRange{0, 5}));

    // The XML form is read on the feed thread and applied back here.
    page.Eval("rangeMode = 'xml';");
    feed->RequestRange({0, 60});  // cut to the bounds
    EXPECT_EQ("loadRange 0,4;loadRange 0,5", page.Eval("siteLog.slice(1).join(';')"));
    feed->feedChanged.connect(&watcher, &ovtest::FeedWatcher::OnChanged);
    page.Pump();
  });
  ASSERT_TRUE(watcher.WaitFor(1));
  ovtest::RunOnAppThread([&] {
    watcher.disconnect_all();
    // Answers for what is loaded add nothing; the new fifth is appended.
    ASSERT_EQ(Titles(feed).size(), 5u);
    EXPECT_EQ(feed->GetItems()[4]->title, u"Picture 4");
    EXPECT_EQ(feed->GetItems()[4]->contents.at(0).url,
              Utf8ToWideString(server_.Url("/site/media/4.jpg")));
    EXPECT_NE(feed->GetItems()[4]->mediaRss.find(u"Picture 4"), std::u16string::npos);
    EXPECT_EQ(feed->loadedRange, (IndexRange{0, 5}));
    feed.reset();
    EXPECT_EQ("-1", page_->Eval("siteLog.join(';').indexOf('dispose')")) << "not from inside";
  });
  ovtest::FlushQueue(ApplicationQueue());
  ovtest::RunOnAppThread([&] {
    EXPECT_EQ("1", page_->Eval("siteLog.filter(function(l) { return l == 'dispose Picture '; })"
                               ".length"));
  });
}

TEST_F(SiteScriptTest, AJsfeedUrlFindsTheLivePageThatServesIt) {
  ovtest::RunOnAppThread([&] {
    ScriptedPage& page = Visit(PageUrl());
    const std::u16string search = Utf8ToWideString(server_.Url("/site/search?q=cats"));
    ContentFeedPtr feed = ContentFeed::CreateForUrl(u"jsfeed:" + search);
    ASSERT_TRUE(feed);
    EXPECT_EQ(feed->type, ContentSources::kJavaScript);
    // Made on the application thread, the feed finds its page at once and
    // has the script's first items before any range is asked for.
    EXPECT_NE(page.Eval("siteLog.join(';')").find("feedForUrl " + server_.Url("/site/search")),
              std::string::npos);
    EXPECT_EQ(Titles(feed), (std::vector<std::u16string>{u"Found 0", u"Found 1"}));
    EXPECT_EQ(feed->loadedRange, (IndexRange{0, 2}));
    EXPECT_EQ(page.Eval("siteLog.join(';').indexOf('loadRange')"), "-1");
  });
}

TEST_F(SiteScriptTest, AScriptThatFailsGivesAnEmptyFeedAndSaysWhy) {
  const struct {
    const char* mode;
  } cases[] = {{"throw"}, {"loop"}, {"junk"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    std::shared_ptr<JavaScriptContentFeed> feed;
    ovtest::FeedWatcher watcher;
    ovtest::RunOnAppThread([&] {
      ScriptedPage& page = Visit(PageUrl(), std::string("siteMode = '") + c.mode + "';");
      EXPECT_TRUE(Handler()->scriptObject);
      EXPECT_FALSE(Handler()->GetFeedForPage(page.web_page.get()));
      // Asked by address: no live page gives a feed, and the page is gone
      // from the server when the browser host tries to load it off screen,
      // so the feed gives up, with its reason.
      server_.Route("/site/page.html", ovtest::TestHttpServer::Response::Status(404));
      feed = std::dynamic_pointer_cast<JavaScriptContentFeed>(
          ContentFeed::CreateForUrl(u"jsfeed:" + PageUrl16()));
      ASSERT_TRUE(feed);
      feed->feedChanged.connect(&watcher, &ovtest::FeedWatcher::OnChanged);
      feed->RequestRange({0, 10});
    });
    ASSERT_TRUE(feed);
    ovtest::FlushQueue(ApplicationQueue());
    bool failed = false;
    ovtest::RunOnAppThread([&] { failed = !feed->failure.empty(); });
    for (int changes = 1; !failed && watcher.WaitFor(changes); ++changes)
      ovtest::RunOnAppThread([&] { failed = !feed->failure.empty(); });
    ovtest::RunOnAppThread([&] {
      EXPECT_FALSE(feed->failure.empty());
      EXPECT_EQ(feed->GetLoadFailure(), ContentFeed::LoadFailure::kNotLoaded)
          << "a search on it says it could not be done, not that it found nothing";
      EXPECT_TRUE(feed->GetItems().empty());
      EXPECT_EQ(feed->bounds, (IndexRange{0, 0}));
      feed.reset();
      page_.reset();
    });
    server_.Route("/site/page.html", ovtest::TestHttpServer::Response::Text(
                                         ovtest::ReadTestData("feeds/site_page.html"), "text/html"));
  }
}

TEST_F(SiteScriptTest, AListThatClaimsAnyLengthIsReadNoFurtherThanAFeedHolds) {
  ovtest::RunOnAppThread([&] {
    ScriptedPage& page = Visit(PageUrl(), "siteMode = 'huge';");
    ContentFeedPtr feed = Handler()->GetFeedForPage(page.web_page.get());
    ASSERT_TRUE(feed);
    EXPECT_TRUE(feed->GetItems().empty());
    EXPECT_EQ(feed->loadedRange, (IndexRange{0, 0}));
  });
}

TEST_F(SiteScriptTest, AnswersWithoutARangeAreDroppedAndSilenceCountsAsEmpty) {
  const struct {
    const char* mode;
    bool needs_time;  // the script never answers
    bool parsed_on_the_feed_thread;
  } cases[] = {
      {"throw", true, false},
      {"junk", false, false},
      {"norange", false, false},
      {"badxml", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    ovtest::ManualClock clock;
    std::shared_ptr<JavaScriptContentFeed> feed;
    ovtest::RunOnAppThread([&] {
      ScriptedPage& page = Visit(PageUrl(), std::string("rangeMode = '") + c.mode + "';");
      feed = std::dynamic_pointer_cast<JavaScriptContentFeed>(
          Handler()->GetFeedForPage(page.web_page.get()));
      ASSERT_TRUE(feed);
      feed->RequestRange({0, 10});
      page.Pump();
    });
    ASSERT_TRUE(feed);
    if (c.parsed_on_the_feed_thread) {
      ovtest::FlushPool(GetFeedWorkerPool());
      ovtest::FlushQueue(ApplicationQueue());
    }
    if (c.needs_time) {
      clock.AdvanceSeconds(JavaScriptContentFeed::kRangeAnswerSeconds + 1);
      // The deadline's timer posts the time-out from its own thread: wait
      // until it has forgotten the unanswered request.
      ovtest::WaitOnAppThread([&] { return feed->pendingRange == IndexRange{0, 0}; });
    }
    ovtest::FlushQueue(ApplicationQueue());
    ovtest::RunOnAppThread([&] {
      // The feed keeps what it has and may still be asked for more.
      EXPECT_TRUE(feed->failure.empty()) << feed->failure;
      EXPECT_EQ(feed->bounds, (IndexRange{INT32_MIN, INT32_MAX}));
      EXPECT_EQ(feed->loadedRange, (IndexRange{0, 2}));
      EXPECT_EQ(feed->GetItems().size(), 2u);
      // A request the script left unanswered is asked again; one it
      // answered, however badly, waits in its pending range.
      feed->RequestRange({0, 10});
      const std::string asked = page_->Eval("siteLog.filter(function(l) {"
                                            " return l.indexOf('loadRange') == 0; }).length");
      EXPECT_EQ(asked, c.needs_time ? "2" : "1");
      feed.reset();
      page_.reset();
    });
  }
}

TEST_F(SiteScriptTest, TheFeedsPropertyGroupReadsAndWritesThroughItsScriptObject) {
  ovtest::RunOnAppThread([&] {
    ScriptedPage& page = Visit(PageUrl());
    ContentFeedPtr feed = Handler()->GetFeedForPage(page.web_page.get());
    ASSERT_TRUE(feed);
    JavaScriptPropertyGroup* group = feed->GetPropertyGroup();
    ASSERT_EQ("object", page.Eval("typeof feedGroup")) << "bound through setPropertyGroup";

    page.Eval("var seen = []; function watch(g, key, value, mode) {"
              "  seen.push(key + '=' + value + ' ' + mode + (g === feedGroup)); }"
              "feedGroup.addEventListener(watch); feedGroup.addEventListener(watch);");
    page.Eval("feedGroup.setProperty('a', '1');");
    std::u16string value;
    EXPECT_TRUE(group->Get(u"a", value));
    EXPECT_EQ(value, u"1");
    EXPECT_EQ("a=1 2true,a=1 2true", page.Eval("seen.join(',')"));
    EXPECT_EQ("1", page.Eval("feedGroup.getProperty('a')"));

    // Calls of the wrong shape change nothing.
    page.Eval("seen = []; feedGroup.setProperty('b', 2); feedGroup.setProperty('b');"
              "feedGroup.setProperty('b', 'x', 7);");
    EXPECT_FALSE(group->Get(u"b", value));
    EXPECT_EQ("", page.Eval("seen.join(',')"));
    EXPECT_EQ("undefined", page.Eval("typeof feedGroup.getProperty('b')"));

    page.Eval("feedGroup.removeEventListener(watch);");
    group->Set(u"c", u"3", PropertyGroup::kChangeUser);
    EXPECT_EQ("c=3 0true", page.Eval("seen.join(',')")) << "one of the two listeners went";
    page.Eval("feedGroup.removeProperty('c', 1);");
    EXPECT_FALSE(group->Get(u"c", value));
    EXPECT_EQ("c=3 0true,c=undefined 1true", page.Eval("seen.join(',')"));
  });
}

TEST_F(SiteScriptTest, MethodCallsReachTheScriptsDelegateAndComeBackOnce) {
  ovtest::RunOnAppThread([&] {
    ScriptedPage& page = Visit(PageUrl());
    ContentFeedPtr feed = Handler()->GetFeedForPage(page.web_page.get());
    ASSERT_TRUE(feed);
    page.Eval("var answers = {"
              "  list: function(a, b, done) { done([a + b, 'y']); done(['again']); },"
              "  named: function(done) { done({a: 1}); },"
              "  nothing: function(done) { done(); },"
              "  later: function(done) { window.pendingDone = done; } };"
              "feedGroup.setCallMethodDelegate(answers);");
    struct Result {
      bool called = false;
      bool empty = false;
      MethodArguments arguments;
    };
    auto call = [&](const std::u16string& method, std::vector<std::u16string> values) {
      auto result = std::make_shared<Result>();
      auto* invocation = new MethodInvocation;
      invocation->method = method;
      invocation->arguments.values = std::move(values);
      invocation->done = [result](const MethodArguments* answer) {
        result->called = true;
        result->empty = answer == nullptr;
        if (answer)
          result->arguments = *answer;
      };
      feed->GetPropertyGroup()->InvokeMethod(invocation);
      return result;
    };
    auto list = call(u"list", {u"x", u"z"});
    ASSERT_TRUE(list->called);
    EXPECT_EQ(list->arguments.values, (std::vector<std::u16string>{u"xz", u"y"}));
    auto named = call(u"named", {});
    ASSERT_TRUE(named->called);
    EXPECT_EQ(named->arguments.namedValues.at(u"a"), u"1");
    auto nothing = call(u"nothing", {});
    EXPECT_TRUE(nothing->called && nothing->empty);
    auto unknown = call(u"unknown", {});
    EXPECT_TRUE(unknown->called && unknown->empty) << "the delegate has no such member";
    auto later = call(u"later", {});
    EXPECT_FALSE(later->called);
    page.Eval("pendingDone(['late']);");
    ASSERT_TRUE(later->called);
    EXPECT_EQ(later->arguments.values, (std::vector<std::u16string>{u"late"}));
    // A call still waiting for script when its group goes ends with no answer.
    auto dropped = call(u"later", {});
    feed.reset();
    EXPECT_TRUE(dropped->called && dropped->empty);
  });
}

TEST_F(SiteScriptTest, AnItemsGroupFindsItsHandlerAmongTheLivePages) {
  ovtest::RunOnAppThread([&] {
    ScriptedPage& page = Visit(PageUrl());
    ContentFeedPtr feed = ContentFeed::CreateEmpty();
    auto item = std::make_shared<ContentItem>(feed);
    item->guid = u"g9";
    item->propertyGroupUrl = PageUrl16();
    // Its first values are copies (mode 1) and stay with the program until
    // a handler is bound; the first change binds one.
    item->Set(u"shown", u"yes", PropertyGroup::kChangeUser);
    EXPECT_NE(page.Eval("siteLog.join(';')").find("groupFor " + PageUrl()), std::string::npos);
    EXPECT_EQ("object", page.Eval("typeof itemGroup"));
    // Once bound, copies reach script too.
    item->Set(u"copied", u"1", PropertyGroup::kChangeCopied);
    EXPECT_EQ("item shown=yes mode 0;item copied=1 mode 1",
              page.Eval("siteLog.filter(function(l) { return l.indexOf('item') == 0; }).join(';')"));
    EXPECT_EQ("yes", page.Eval("itemGroup.getProperty('shown')"));
    EXPECT_EQ("object", page.Eval("typeof itemGroup.getParentPropertyGroup()"));
  });
}

TEST_F(SiteScriptTest, AScriptSearchIsListedFromThePageThatServesIt) {
  ovtest::RunOnAppThread([&] {
    Visit(PageUrl());
    SearchProviders::Instance().UpdateProviders();
  });
  std::vector<std::string> lines;
  const int result = ListAlbumSearch("cats", lines);
  ASSERT_EQ(result, kOrvellaListOk);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "0\tFound 0\t" + server_.Url("/site/media/0.jpg") + "\t" +
                          server_.Url("/site/thumbs/0.jpg") + "\t" + server_.Url("/site/photo/0"));
}

TEST_F(SiteScriptTest, AScriptSearchNoPageServesEndsEmptyInsteadOfWaiting) {
  ovtest::RunOnAppThread([&] { SearchProviders::Instance().UpdateProviders(); });
  std::vector<std::string> lines;
  const int result = ListAlbumSearch("cats", lines);
  EXPECT_EQ(result, kOrvellaListRefused);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "the script feed " + server_.Url("/site/search?q=cats") +
                          " stopped: no open page serves it and none could be loaded for it");
}

}  // namespace
}  // namespace lumetra
