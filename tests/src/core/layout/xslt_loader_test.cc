/*
 * Checks how layout addresses are expanded and how XSLT sheets are downloaded, joined with their
 * includes, compiled and shared. A test HTTP server supplies the sheets and records the requests,
 * which shows whether a sheet was fetched again. Loaders are created and given listeners on the
 * app thread, while the test thread waits on a Told listener before it looks at the result. Failed
 * loads must reach the listener as well, since the tests wait for them in the same way.
 */
#include "src/core/layout/xslt_loader.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "src/core/app/dom_node.h"
#include "src/core/app/locale.h"
#include "src/core/app/url.h"
#include "src/core/app/utf.h"
#include "src/core/app/xml_document.h"
#include "tests/support/app_thread.h"
#include "tests/support/test_http_server.h"
#include "tests/support/test_resource_folder.h"
#include "tests/support/wait_deadline.h"

namespace lumetra {
namespace {

using ovtest::TestHttpServer;
using Response = TestHttpServer::Response;

// Wraps the body in a stylesheet root that binds the xsl prefix; without that binding the xsl
// elements in the body would not be well-formed with namespaces.
std::string Sheet(const std::string& body) {
  return "<?xml version='1.0'?>"
         "<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>" +
         body + "</xsl:stylesheet>";
}

// Counts the loaders it was told of; waits for them with a deadline.
class Told : public XsltLoader::XsltListener {
 public:
  // The test thread may be waiting or counting meanwhile, so the list changes under the mutex.
  // Notifying before the lock is released keeps a woken waiter from returning, and perhaps
  // destroying this object, while notify_all still runs.
  void xsltLoaded(XsltLoader* loader) override {
    std::lock_guard<std::mutex> hold(mutex_);
    // Repeats are kept, so a loader that tells twice shows up in the count.
    loaders_.push_back(loader);
    changed_.notify_all();
  }
  // The condition is tested before the first sleep, so a call that came earlier is not missed.
  // More calls than asked for also pass; a test that needs an exact number checks count(). A
  // timeout records a failure but returns, so the caller carries on.
  bool WaitFor(size_t count) {
    std::unique_lock<std::mutex> hold(mutex_);
    const bool ok = changed_.wait_for(hold, ovtest::kWaitDeadline,
                                      [&] { return loaders_.size() >= count; });
    EXPECT_TRUE(ok) << "told " << loaders_.size() << " times, not " << count;
    return ok;
  }
  size_t count() {
    std::lock_guard<std::mutex> hold(mutex_);
    return loaders_.size();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<XsltLoader*> loaders_;
};

// The text of the result's document element after running |loader|'s
// transform over "<in/>"; "(no transform)" without one.
std::u16string RunOver(XsltLoader& loader) {
  XslTransform* transform = loader.GetTransform();
  if (!transform)
    return u"(no transform)";
  DomDocumentPtr out = transform->Transform(LoadXmlDocumentFromBytes("<in/>"), {});
  DomNodePtr root = out ? out->GetDocumentElement() : nullptr;
  // Gives name and text in one string: a result of <out>one</out> reads "out:one".
  return root ? root->GetLocalName() + u":" + root->GetText() : u"(empty)";
}

class XsltLoaderTest : public testing::Test {
 protected:
  // Addresses are unique per test: the loaders live for the whole process.
  std::u16string Url(const std::string& path) {
    // The test's name becomes the query of the address, while routes and request records are
    // looked up by path alone.
    const std::string test = testing::UnitTest::GetInstance()->current_test_info()->name();
    return Utf8ToWideString(server.Url(path + "?" + test));
  }
  // Needs a listener that has heard nothing yet, or the wait ends at once. The wait is outside the
  // app thread's step, so that thread stays free while the load is under way.
  std::shared_ptr<XsltLoader> LoadAndWait(const std::u16string& url, Told& told) {
    std::shared_ptr<XsltLoader> loader;
    ovtest::RunOnAppThread([&] {
      loader = XsltLoader::Create(url);
      loader->AddListener(&told);
    });
    told.WaitFor(1);
    return loader;
  }

  // The test framework builds a new fixture for each test, so each starts with a server of its
  // own.
  TestHttpServer server;
};

TEST(ExpandLayoutUrl, FillsLocaleAndVersion) {
  ovtest::TestResourceFolder resources{u"/tmp/ov-layouts/"};
  struct Case {
    const char16_t* address;
    std::u16string expected;
  };
  // The user's locale is filled in for http and https, while resource and file addresses get
  // "default". Repeated placeholders are all replaced, and an address without one comes back as it
  // was.
  const Case kCases[] = {
      {u"http://layouts.example/$(sys.locale)/item.xsl",
       u"http://layouts.example/" + GetLocale() + u"/item.xsl"},
      {u"https://layouts.example/v$(sys.client-version)/$(sys.locale)$(sys.locale).xsl",
       u"https://layouts.example/v1011005/" + GetLocale() + GetLocale() + u".xsl"},
      {u"resource:/layouts/$(sys.locale)/item.xsl",
       ResolveUrl(u"", u"resource:/layouts/default/item.xsl")},
      {u"file:///srv/layouts/$(sys.locale).xsl", u"file:///srv/layouts/default.xsl"},
      {u"http://layouts.example/plain.xsl", u"http://layouts.example/plain.xsl"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(WideToUtf8String(c.address));
    EXPECT_EQ(ExpandLayoutUrl(c.address), c.expected);
  }
  // A resource address turns into a file address even when it has no placeholder.
  EXPECT_TRUE(ExpandLayoutUrl(u"resource:/x.xsl").starts_with(u"file:"));
}

TEST(ExpandLayoutUrl, ReplaceAllStartsAfterEachReplacement) {
  std::u16string text = u"aXa";
  // The replacement contains the searched text. Searching again from its start would find the new
  // "a" forever; going on behind it turns each "a" into "aa" just once.
  ReplaceAll(text, u"a", u"aa");
  EXPECT_EQ(text, u"aaXaa");
  // An empty search text matches at every position, so it must change nothing.
  ReplaceAll(text, u"", u"never");
  EXPECT_EQ(text, u"aaXaa");
}

TEST_F(XsltLoaderTest, OneDownloadServesEveryRequestOfTheAddress) {
  server.Route("/one.xsl", Response::Text(Sheet("<xsl:template match='/'><out>one</out></xsl:template>"),
                                          "text/xml"));
  Told first, second;
  std::shared_ptr<XsltLoader> loader = LoadAndWait(Url("/one.xsl"), first);
  EXPECT_EQ(RunOver(*loader), u"out:one");
  std::shared_ptr<XsltLoader> again;
  ovtest::RunOnAppThread([&] {
    again = XsltLoader::Create(Url("/one.xsl"));
    again->AddListener(&second);
    // Counted within the same app-thread step, so a call posted to that thread for later would not
    // have arrived yet.
    EXPECT_EQ(second.count(), 1u) << "a finished loader tells at once";
  });
  EXPECT_EQ(again, loader);
  EXPECT_EQ(server.RequestsFor("/one.xsl").size(), 1u);
}

TEST_F(XsltLoaderTest, IncludedSheetsAreSplicedInBeforeCompiling) {
  // The called template exists only in the included sheet, so "hello" can appear only if the two
  // were joined before compiling.
  server.Route("/with-include.xsl",
               Response::Text(Sheet("<xsl:include href='greeting-part.xsl'/>"
                                    "<xsl:template match='/'><out><xsl:call-template name='greet'/>"
                                    "</out></xsl:template>"),
                              "text/xml"));
  server.Route("/greeting-part.xsl",
               Response::Text(Sheet("<xsl:template name='greet'>hello</xsl:template>"), "text/xml"));
  Told told;
  std::shared_ptr<XsltLoader> loader = LoadAndWait(Url("/with-include.xsl"), told);
  EXPECT_EQ(RunOver(*loader), u"out:hello");
  DomDocumentPtr spliced = loader->document();
  ASSERT_TRUE(spliced);
  // A plain text search is enough, as nothing else in the two sheets contains this word.
  EXPECT_EQ(spliced->GetXml().find(u"include"), std::u16string::npos) << "the include element went";
}

TEST_F(XsltLoaderTest, AMissingIncludeFailsTheWholeSheetAndStaysFailed) {
  // The sheet's own template is fine; the failure comes from the included part alone.
  server.Route("/broken.xsl", Response::Text(Sheet("<xsl:template match='/'><out/></xsl:template>"
                                                   "<xsl:include href='missing-part.xsl'/>"),
                                             "text/xml"));
  server.Route("/missing-part.xsl", Response::Status(404));
  Told told;
  std::shared_ptr<XsltLoader> loader = LoadAndWait(Url("/broken.xsl"), told);
  // A failed loader still counts as finished, so finished() alone does not promise a document or a
  // transform.
  EXPECT_TRUE(loader->finished());
  EXPECT_EQ(loader->document(), nullptr);
  EXPECT_EQ(loader->GetTransform(), nullptr);
  EXPECT_EQ(told.count(), 1u);
  // Asked again, the address answers the same failed loader, without a new
  // download.
  Told later;
  EXPECT_EQ(LoadAndWait(Url("/broken.xsl"), later), loader);
  EXPECT_EQ(server.RequestsFor("/broken.xsl").size(), 1u);
}

TEST_F(XsltLoaderTest, AnImportEndsTheSearchForIncludes) {
  server.Route("/imports.xsl",
               Response::Text(Sheet("<xsl:import href='imported.xsl'/>"
                                    "<xsl:include href='never-fetched.xsl'/>"
                                    "<xsl:template match='/'><out>kept</out></xsl:template>"),
                              "text/xml"));
  Told told;
  std::shared_ptr<XsltLoader> loader = LoadAndWait(Url("/imports.xsl"), told);
  // Stops here without a document, as the next line goes through the pointer.
  ASSERT_TRUE(loader->document());
  // The include stays in the document as written, since the search ended at the import before it.
  EXPECT_NE(loader->document()->GetXml().find(u"never-fetched.xsl"), std::u16string::npos);
  EXPECT_TRUE(server.RequestsFor("/never-fetched.xsl").empty());
  EXPECT_TRUE(server.RequestsFor("/imported.xsl").empty());
}

TEST_F(XsltLoaderTest, SheetsThatIncludeEachOtherFailInsteadOfWaitingForever) {
  struct Case {
    const char* path;
    const char* body;
  };
  // The first loop is one sheet including itself. In the second, ping needs pong and pong needs
  // ping, so neither could finish by waiting for the other.
  const Case kCases[] = {
      {"/self.xsl", "<xsl:include href='self.xsl'/>"},
      {"/ping.xsl", "<xsl:include href='pong.xsl'/>"},
  };
  server.Route("/pong.xsl", Response::Text(Sheet("<xsl:include href='ping.xsl'/>"), "text/xml"));
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.path);
    server.Route(c.path, Response::Text(Sheet(c.body), "text/xml"));
    Told told;
    // Relative includes lose the query, so the cycle closes on these names.
    std::shared_ptr<XsltLoader> loader =
        LoadAndWait(Utf8ToWideString(server.Url(c.path)), told);
    EXPECT_TRUE(loader->finished());
    EXPECT_EQ(loader->GetTransform(), nullptr);
  }
}

TEST_F(XsltLoaderTest, MalformedOrUnreachableSheetsFinishWithoutADocument) {
  server.Route("/not-xml.xsl", Response::Text("<xsl:stylesheet", "text/xml"));
  server.Route("/not-xslt.xsl", Response::Text("<html><body/></html>", "text/xml"));
  // Covers cut-off XML, well-formed XML that is not a stylesheet, and a path the server has no
  // route for.
  for (const char* path : {"/not-xml.xsl", "/not-xslt.xsl", "/nowhere.xsl"}) {
    SCOPED_TRACE(path);
    Told told;
    std::shared_ptr<XsltLoader> loader = LoadAndWait(Url(path), told);
    EXPECT_TRUE(loader->finished());
    EXPECT_EQ(loader->GetTransform(), nullptr);
  }
  Told told;
  // The returned pointer is dropped at once, so the loader must stay alive without its caller to
  // reach the listener.
  ovtest::RunOnAppThread([&] { XsltLoader::Create(u"file:///etc/passwd")->AddListener(&told); });
  ASSERT_TRUE(told.WaitFor(1));
  // The listener has been told by now, so a null document means a failed load and not one still
  // running.
  ovtest::RunOnAppThread([&] {
    EXPECT_EQ(XsltLoader::Create(u"file:///etc/passwd")->document(), nullptr)
        << "files outside the installation are never read";
  });
}

}  // namespace
}  // namespace lumetra
