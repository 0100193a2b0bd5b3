/*
 * Loads pages off screen through PluginIE on the application thread, mostly from a local test
 * server, and checks what comes back. A test calls Create with an address and a Completions
 * object; the page's callback fills that object and fulfils a promise, which the test thread waits
 * on before reading the results. Some tests then look at the server's record of requests and at
 * the list of open pages. Teardown closes the remaining background pages before the browser tabs.
 */
#include "src/ie/background_web_page.h"

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/browser/browser.h"
#include "platform/browser/html_interfaces.h"
#include "platform/com/com_object.h"
#include "src/core/app/string_utils.h"
#include "src/core/feeds/web_page.h"
#include "src/ie/dom_document_ie.h"
#include "src/ie/plugin_ie.h"
#include "src/win/com_identity.h"
#include "tests/support/app_thread.h"
#include "tests/support/browser_visit.h"
#include "tests/support/fresh_profile.h"
#include "tests/support/test_http_server.h"
#include "tests/support/wait_deadline.h"

namespace lumetra {
namespace {

using ovtest::TestHttpServer;

// What the completions of one test saw, written on the application thread.
struct Completions {
  std::atomic<int> calls{0};
  std::atomic<int> null_pages{0};
  // The strings and the flag are plain members: they are written before the promise is fulfilled,
  // so a test reads them after WaitForFirst.
  std::u16string url;            // of the last page
  std::u16string scripted_text;  // the text of #made, which the page's script adds
  bool handlers_had_run = false;
  std::promise<void> first;
  std::atomic<bool> first_set{false};

  // The returned function keeps a pointer to this object, which therefore has to stay alive until
  // the call has come.
  std::function<void(WebPage*)> Callback() {
    return [this](WebPage* page) {
      ++calls;
      if (!page) {
        ++null_pages;
      } else {
        url = page->url;
        if (DomNodePtr made = page->document->GetElementById(u"made"))
          scripted_text = made->GetText();
        // A page's feeds are filled in by the page handlers, so an empty list here means that they
        // have not run yet.
        handlers_had_run = !page->feeds.empty();
      }
      // Setting a promise twice throws, so the exchange lets the first call alone do it; a second
      // call still shows up in the count.
      if (!first_set.exchange(true))
        first.set_value();
    };
  }
  bool WaitForFirst() {
    // get_future may be called once per promise, so this can be used once on each object. It
    // returns false if the deadline passes.
    return first.get_future().wait_for(ovtest::kWaitDeadline) == std::future_status::ready;
  }
};

class BackgroundPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The page brings one thing of each kind under test: a feed link, a script and an image. The
    // script adds a second image and the text that proves it ran.
    server_.Route("/hidden.html",
                  TestHttpServer::Response::Text(
                      "<html><head><title>Hidden</title>"
                      "<link rel='alternate' type='application/rss+xml' href='/feed.xml'>"
                      "<script src='/page.js'></script></head>"
                      "<body><img src='/picture.jpg'><p id='text'>words</p></body></html>",
                      "text/html"));
    server_.Route("/page.js",
                  TestHttpServer::Response::Text(
                      "var p = document.createElement('p'); p.id = 'made';"
                      "p.innerText = 'by script'; document.body.appendChild(p);"
                      "var i = document.createElement('img'); i.src = '/scripted.jpg';"
                      "document.body.appendChild(i);",
                      "text/javascript"));
    server_.Route("/feed.xml", TestHttpServer::Response::Text(
                                   ovtest::MediaRssFeed(server_, {"one"}), "application/rss+xml"));
    tabs_.Open();
  }
  void TearDown() override {
    ovtest::RunOnAppThreadAndFlush([] { PluginIE::Instance()->CloseAllBackgroundPages(); });
    // Every page, sink and document is given back.
    tabs_.Close();
  }

  void Create(const std::string& url, Completions& into) {
    // Returns when the creating task has ended, so a refusal has already reached the callback by
    // then.
    ovtest::RunOnAppThread([&] {
      PluginIE::Instance()->CreateBackgroundPage(Utf8ToWideString(url), into.Callback());
    });
  }
  size_t OpenPages() {
    size_t count = 0;
    ovtest::RunOnAppThread([&] { count = PluginIE::Instance()->background_pages().size(); });
    return count;
  }
  int RequestsFor(const std::string& path) {
    return static_cast<int>(server_.RequestsFor(path).size());
  }

  // Members are destroyed in reverse order, so the profile outlasts the server and the browser.
  ovtest::FreshProfile profile_;
  TestHttpServer server_;
  ovtest::PluginBrowser tabs_;
};

TEST_F(BackgroundPageTest, OnlyWebAddressesAreLoadedAndTheOthersAnswerNoPageAtOnce) {
  // Besides other schemes the list holds an address with no scheme and an empty one, both refused
  // without a request.
  const std::string refused[] = {
      "file:///etc/passwd", "data:text/html,<p>x</p>", "javascript:alert(1)",
      "no-scheme/hidden.html", "", "ftp://127.0.0.1/hidden.html",
  };
  for (const std::string& url : refused) {
    SCOPED_TRACE(url);
    Completions seen;
    Create(url, seen);
    // Called within the creating task, before anything was fetched.
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.null_pages, 1);
    EXPECT_EQ(OpenPages(), 0u);
  }
  EXPECT_TRUE(server_.Requests().empty());
  // Scheme names match whatever their case, and an empty address counts as unknown, not as other.
  EXPECT_EQ(GetUrlScheme(u"HTTP://a.example/"), kUrlSchemeHttp);
  EXPECT_EQ(GetUrlScheme(u"https://a.example/"), kUrlSchemeHttps);
  EXPECT_EQ(GetUrlScheme(u"file:///tmp/x"), kUrlSchemeOther);
  EXPECT_EQ(GetUrlScheme(u""), kUrlSchemeUnknown);
}

TEST_F(BackgroundPageTest, APageLoadsRunsItsScriptFetchesNoImagesAndCallsBackOnce) {
  Completions seen;
  Create(server_.Url("/hidden.html"), seen);
  ASSERT_TRUE(seen.WaitForFirst());
  // Later messages bring no second call.
  ovtest::SettleTabs(nullptr);
  ovtest::RunOnAppThreadAndFlush([] {});
  EXPECT_EQ(seen.calls, 1);
  EXPECT_EQ(seen.null_pages, 0);
  EXPECT_EQ(WideToUtf8String(seen.url), server_.Url("/hidden.html"));
  EXPECT_EQ(WideToUtf8String(seen.scripted_text), "by script");
  // The completion came before the page handlers looked at the page.
  EXPECT_FALSE(seen.handlers_had_run);
  // The page and its script, nothing the page or its script pointed at.
  EXPECT_EQ(RequestsFor("/hidden.html"), 1);
  EXPECT_EQ(RequestsFor("/page.js"), 1);
  EXPECT_EQ(RequestsFor("/picture.jpg"), 0);
  EXPECT_EQ(RequestsFor("/scripted.jpg"), 0);
  // The page stays open after its completion, until something closes it.
  EXPECT_EQ(OpenPages(), 1u);
  ovtest::RunOnAppThread([&] {
    const auto& pages = PluginIE::Instance()->background_pages();
    ASSERT_EQ(pages.size(), 1u);
    WebPage* page = pages[0]->web_page();
    ASSERT_TRUE(page);
    // The page handlers found its feed after the completion.
    EXPECT_EQ(page->feeds.size(), 1u);
    // Its document is found from the document, and served to what it hosts.
    ovp::ComPtr<IHTMLDocument2> served;
    ASSERT_EQ(pages[0]->QueryService(SID_SHostDocument, IID_IHTMLDocument2, served.PutVoid()),
              S_OK);
    EXPECT_EQ(PluginIE::Instance()->FindPageForDocument(served.Get()), page);
    auto* live = static_cast<DomDocumentIE*>(page->document.get());
    // Interface pointers to one COM object can differ, so identity is asked of a helper instead of
    // comparing them.
    EXPECT_TRUE(IsSameComObject(live->document(), served.Get()));
    // An object the page hosts asks the document, which asks its site.
    ovp::ComPtr<IServiceProvider> services;
    ASSERT_EQ(served->QueryInterface(IID_IServiceProvider, services.PutVoid()), S_OK);
    ovp::ComPtr<IHTMLDocument2> from_inside;
    ASSERT_EQ(services->QueryService(SID_SHostDocument, IID_IHTMLDocument2,
                                     from_inside.PutVoid()),
              S_OK);
    EXPECT_TRUE(IsSameComObject(from_inside.Get(), served.Get()));
    ovp::ComPtr<IHTMLDocument2> other;
    // The interface is one the page can hand out, but the service name is not, so the request
    // fails.
    EXPECT_EQ(pages[0]->QueryService(IID_IHTMLDocument2, IID_IHTMLDocument2, other.PutVoid()),
              E_NOINTERFACE);
  });
}

TEST_F(BackgroundPageTest, TheAmbientPropertiesAskForASilentPageWithoutImagesButWithScript) {
  ovtest::RunOnAppThread([] {
    ovp::ComPtr<CBackgroundWebPage> page = ovp::MakeComObject<CBackgroundWebPage>();
    VARIANT value;
    VariantInit(&value);
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    ASSERT_EQ(page->Invoke(DISPID_AMBIENT_DLCONTROL, IID_NULL, 0, DISPATCH_PROPERTYGET, &none,
                           &value, nullptr, nullptr),
              S_OK);
    EXPECT_EQ(value.vt, VT_I4);
    EXPECT_EQ(value.lVal, 0x40000500);
    EXPECT_EQ(page->Invoke(DISPID_AMBIENT_USERMODE, IID_NULL, 0, DISPATCH_PROPERTYGET, &none,
                           &value, nullptr, nullptr),
              DISP_E_MEMBERNOTFOUND);
    // A missing place for the result is reported as an error even for a property that is known.
    EXPECT_EQ(page->Invoke(DISPID_AMBIENT_DLCONTROL, IID_NULL, 0, DISPATCH_PROPERTYGET, &none,
                           nullptr, nullptr, nullptr),
              E_POINTER);
  });
}

TEST_F(BackgroundPageTest, APageClosedBeforeItLoadsNeverCallsBack) {
  server_.Route("/slow.html", TestHttpServer::Response::Delayed(
                                  TestHttpServer::Response::Text("<html></html>", "text/html"), 200));
  Completions closed;
  Completions later;
  // Both creations and the closing share one task, so the slow page is closed before that task
  // ends and its answer can be dealt with.
  ovtest::RunOnAppThread([&] {
    PluginIE* plugin = PluginIE::Instance();
    plugin->CreateBackgroundPage(Utf8ToWideString(server_.Url("/slow.html")), closed.Callback());
    ASSERT_EQ(plugin->background_pages().size(), 1u);
    plugin->CloseAllBackgroundPages();
    plugin->CreateBackgroundPage(Utf8ToWideString(server_.Url("/hidden.html")), later.Callback());
  });
  ASSERT_TRUE(later.WaitForFirst());
  // The slow answer has come and gone by the time the server is idle again.
  ovtest::WaitDeadline deadline("the slow page's answer");
  // The server is also idle before the request arrives, so the loop asks for a recorded request as
  // well as nothing in flight.
  while (server_.RequestsFor("/slow.html").empty() || server_.InFlight() > 0) {
    ASSERT_FALSE(deadline.expired());
    ovtest::RunOnAppThreadAndFlush([] {});
  }
  ovtest::RunOnAppThreadAndFlush([] {});
  EXPECT_EQ(closed.calls, 0);
  EXPECT_EQ(later.calls, 1);
}

TEST_F(BackgroundPageTest, PagesCloseByTheirNumberAndAllOnceNoWallWindowIsOpen) {
  Completions first;
  Completions second;
  Create(server_.Url("/hidden.html"), first);
  // The query makes a second address for the same route.
  Create(server_.Url("/hidden.html?two"), second);
  ASSERT_TRUE(first.WaitForFirst());
  ASSERT_TRUE(second.WaitForFirst());
  ovtest::RunOnAppThreadAndFlush([] {
    PluginIE* plugin = PluginIE::Instance();
    ASSERT_EQ(plugin->background_pages().size(), 2u);
    // Taken while the page is open, to check later that its number no longer finds a page.
    const int32_t id = plugin->background_pages()[0]->web_page()->pageId;
    // A number of no off-screen page closes nothing.
    plugin->CloseBackgroundPage(id + 1000);
    EXPECT_EQ(plugin->background_pages().size(), 2u);
    plugin->CloseBackgroundPage(id);
    ASSERT_EQ(plugin->background_pages().size(), 1u);
    EXPECT_NE(plugin->background_pages()[0]->web_page()->pageId, id);
    EXPECT_EQ(WebPage::FromId(id), nullptr);
    // The last wall window closing lets the rest go.
    plugin->uiOpenedOrClosed(nullptr);
    EXPECT_TRUE(plugin->background_pages().empty());
  });
}

TEST_F(BackgroundPageTest, APageThatCannotBeFetchedAnswersNoPageOnce) {
  server_.Route("/gone.html", TestHttpServer::Response::Status(404, "gone"));
  // One address answers with an error and a body, the other has no server behind it; both must
  // give a null page.
  const std::string addresses[] = {server_.Url("/gone.html"), TestHttpServer::ClosedUrl("/x")};
  for (const std::string& url : addresses) {
    SCOPED_TRACE(url);
    Completions seen;
    Create(url, seen);
    ASSERT_TRUE(seen.WaitForFirst());
    // Lets a second call arrive, if there were one, before the count is read.
    ovtest::RunOnAppThreadAndFlush([] {});
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.null_pages, 1);
  }
}

}  // namespace
}  // namespace lumetra
