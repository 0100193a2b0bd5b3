/*
 * Exercises the static functions of PageFetcher, from plain string work up to fetches over HTTP
 * and from local disk. Decoding and reference resolving run on tables of literals and need no
 * server. The fetch tests set up routes on a test server or files in a temporary folder, call
 * Fetch and read the outcome from the returned FetchResult. The time-out is kept between calls, so
 * the test that shortens it sets it back.
 */
#include "platform/browser/page_fetcher.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/special_files.h"
#include "tests/support/temp_home.h"
#include "tests/support/test_http_server.h"

namespace ovp {
namespace {

// The result is UTF-8 whatever the page came in: byte 0xE9 declared as ISO-8859-1 becomes C3 A9,
// and 0xF0 under koi8-r becomes D0 9F. With no charset in header or meta tag, valid UTF-8 is kept,
// while a lone 0x80 is read as in windows-1252 and gives the euro sign, E2 82 AC.
TEST(PageFetcher, DecodesPagesByTheirDeclaredCharset) {
  struct Case {
    const char* name;
    std::string body;
    std::string content_type;
    std::string text;
  } cases[] = {
      {"utf-8 as is", "caf\xC3\xA9", "text/html; charset=utf-8", "caf\xC3\xA9"},
      {"header names latin-1", "caf\xE9", "text/html; charset=ISO-8859-1", "caf\xC3\xA9"},
      {"meta names windows-1252",
       "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1252\">\x93q\x94",
       "text/html", "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1252\">"
                    "\xE2\x80\x9Cq\xE2\x80\x9D"},
      {"meta charset", "<meta charset='koi8-r'>\xF0", "", "<meta charset='koi8-r'>\xD0\x9F"},
      {"utf-8 byte-order mark dropped", "\xEF\xBB\xBFok", "", "ok"},
      {"undeclared utf-8", "\xE2\x82\xAC", "", "\xE2\x82\xAC"},
      {"undeclared and not utf-8", "\x80", "", "\xE2\x82\xAC"},
      {"unknown charset falls back", "plain", "text/html; charset=no-such-set", "plain"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.text, PageFetcher::DecodeText(c.body, c.content_type));
  }
}

// A relative reference replaces the last segment of the base path: from /a/b.html, c.js gives
// /a/c.js, and ../c.js?x=1 gives /c.js?x=1. A reference that starts with // takes just the scheme
// from the base.
TEST(PageFetcher, ResolvesReferencesAsBrowsersDo) {
  struct Case {
    const char* base;
    const char* reference;
    const char* url;
  } cases[] = {
      {"http://127.0.0.1:8/a/b.html", "c.js", "http://127.0.0.1:8/a/c.js"},
      {"http://127.0.0.1:8/a/b.html", "/c.js", "http://127.0.0.1:8/c.js"},
      {"http://127.0.0.1:8/a/b.html", "../c.js?x=1", "http://127.0.0.1:8/c.js?x=1"},
      {"https://127.0.0.1/a/", "//example.test/x.js", "https://example.test/x.js"},
      {"http://127.0.0.1/a/", "http://127.0.0.2/y.js", "http://127.0.0.2/y.js"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reference);
    EXPECT_EQ(c.url, PageFetcher::Resolve(c.base, c.reference));
  }
}

}  // namespace
}  // namespace ovp


namespace ovp {
namespace {

TEST(PageFetcher, FollowsRedirectsOnlyToTheWeb) {
  ovtest::TestHttpServer server;
  server.Route("/page", ovtest::TestHttpServer::Response::Text("<p>here</p>", "text/html"));
  server.Route("/moved", ovtest::TestHttpServer::Response::Redirect("/page"));
  server.Route("/to-file", ovtest::TestHttpServer::Response::Redirect("file:///etc/hostname"));
  server.Route("/gone", ovtest::TestHttpServer::Response::Status(404, "no"));

  FetchResult moved = PageFetcher::Fetch(server.Url("/moved"));
  ASSERT_TRUE(moved.ok) << moved.error;
  EXPECT_EQ(server.Url("/page"), moved.final_url);
  EXPECT_EQ("<p>here</p>", moved.body);
  EXPECT_EQ(200, moved.status);

  // The server answers normally; what is refused is the target. A web server must not be able to
  // point the fetcher at a local file, so no body may come back.
  FetchResult to_file = PageFetcher::Fetch(server.Url("/to-file"));
  EXPECT_FALSE(to_file.ok);
  EXPECT_TRUE(to_file.body.empty());
  EXPECT_FALSE(to_file.error.empty());

  FetchResult gone = PageFetcher::Fetch(server.Url("/gone"));
  EXPECT_FALSE(gone.ok);
  EXPECT_EQ(404, gone.status);

  // A file address with an empty host is accepted, as in the local-file test below; one that names
  // another machine is refused.
  EXPECT_FALSE(PageFetcher::Fetch("javascript:alert(1)").ok);
  EXPECT_FALSE(PageFetcher::Fetch("file://otherhost/etc/hostname").ok);
}

// Each failure says what happened, in words and as a kind.
TEST(PageFetcher, FailuresSayWhatHappened) {
  ovtest::TestHttpServer server;
  server.Route("/gone", ovtest::TestHttpServer::Response::Status(404, "no"));
  server.Route("/a", ovtest::TestHttpServer::Response::Redirect("/b"));
  server.Route("/b", ovtest::TestHttpServer::Response::Redirect("/a", 301));
  server.Route("/self", ovtest::TestHttpServer::Response::Redirect("/self", 307));
  // The loop includes kMaxRedirects itself. With a maximum of 10, /hop0 to /hop10 make 11
  // redirects, one too many, and /hop11 needs no route because the fetch gives up first.
  for (int i = 0; i <= PageFetcher::kMaxRedirects; ++i) {
    server.Route("/hop" + std::to_string(i),
                 ovtest::TestHttpServer::Response::Redirect("/hop" + std::to_string(i + 1)));
  }
  server.Route("/slow", ovtest::TestHttpServer::Response::Delayed(
                           ovtest::TestHttpServer::Response::Text("late"), 2000));
  const std::string refused_url = ovtest::TestHttpServer::ClosedUrl("/x");

  struct Case {
    std::string url;
    FetchFailure failure;
    // Part of the error text. Its numbers follow the settings: 10 is kMaxRedirects, and 0.3 s is
    // the 300 ms set in the loop below.
    const char* says;
  } const cases[] = {
      {server.Url("/gone"), FetchFailure::kHttpStatus, "HTTP status 404"},
      {refused_url, FetchFailure::kRefused, "connection refused"},
      {server.Url("/a"), FetchFailure::kRedirectLoop, "redirect loop"},
      {server.Url("/self"), FetchFailure::kRedirectLoop, "redirect loop"},
      {server.Url("/hop0"), FetchFailure::kTooManyRedirects, "more than 10 redirects"},
      {server.Url("/slow"), FetchFailure::kTimeout, "timed out after 0.3 s"},
      {"file:///no/such/file.xml", FetchFailure::kUnreadable, "no such file: /no/such/file.xml"},
      {"gopher://h/", FetchFailure::kNotAllowed, "unsupported address"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    // Only the slow page meets a short time-out: on a busy machine any
    // other answer could take that long too.
    PageFetcher::SetTimeout(c.failure == FetchFailure::kTimeout
                                ? std::chrono::milliseconds(300)
                                : std::chrono::milliseconds(PageFetcher::kTimeoutSeconds * 1000));
    const FetchResult result = PageFetcher::Fetch(c.url);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.failure, c.failure);
    EXPECT_NE(result.error.find(c.says), std::string::npos) << result.error;
  }
  // The time-out belongs to no object, so a short one would carry over to the fetch below and to
  // later tests in this process.
  PageFetcher::SetTimeout(std::chrono::seconds(PageFetcher::kTimeoutSeconds));
  // A chain of exactly the allowed length still arrives.
  server.Route("/hop" + std::to_string(PageFetcher::kMaxRedirects),
               ovtest::TestHttpServer::Response::Text("end"));
  // Registering /hop10 again turned its redirect into a page, which leaves the 10 redirects of
  // /hop0 to /hop9. That has to wait until the loop above has used the longer chain.
  const FetchResult chain = PageFetcher::Fetch(server.Url("/hop0"));
  EXPECT_TRUE(chain.ok) << chain.error;
  EXPECT_EQ(chain.body, "end");
  EXPECT_EQ(chain.failure, FetchFailure::kNone);
}

}  // namespace
}  // namespace ovp

namespace ovp {
namespace {

TEST(PageFetcher, ReadsOnlyRegularLocalFilesAndSaysWhatTheRestIs) {
  ovtest::TempDir dir;
  ovtest::SpecialFiles special(dir.path());
  for (const auto& entry : special.entries()) {
    SCOPED_TRACE(entry.path);
    // A folder is shown as a page naming it, as a browser shows one; its
    // names are not read into it.
    if (std::string(entry.what) == "a folder") {
      // The temporary stream closes the file at the end of the statement, before the fetch. The
      // file gives the folder a name that a listing would show.
      std::ofstream(std::filesystem::path(entry.path) / "<b>.jpg") << "x";
      FetchResult folder = PageFetcher::Fetch("file://" + entry.path);
      EXPECT_TRUE(folder.ok) << folder.error;
      EXPECT_EQ(folder.content_type, "text/html; charset=utf-8");
      EXPECT_NE(folder.body.find("<title>Index of " + entry.path + "</title>"), std::string::npos)
          << folder.body;
      EXPECT_EQ(folder.body.find("b>.jpg"), std::string::npos) << folder.body;
      continue;
    }
    FetchResult fetched =
        special.Guarded("fetching", [&] { return PageFetcher::Fetch("file://" + entry.path); });
    EXPECT_FALSE(fetched.ok);
    EXPECT_TRUE(fetched.body.empty()) << fetched.body.size() << " bytes";
    EXPECT_NE(fetched.error.find(std::string("it is ") + entry.what), std::string::npos)
        << fetched.error;
  }
  // An ordinary file in the same folder is still read, so the refusals above come from the kind of
  // file and not from its place.
  std::ofstream(dir.path() / "page.html") << "<p>local</p>";
  FetchResult page = PageFetcher::Fetch("file://" + (dir.path() / "page.html").string());
  EXPECT_TRUE(page.ok) << page.error;
  EXPECT_EQ(page.body, "<p>local</p>");
}

}  // namespace
}  // namespace ovp
