#include "platform/browser/page.h"

#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "tests/support/manual_clock.h"
#include "tests/support/temp_home.h"
#include "tests/support/test_data.h"
#include "tests/support/test_http_server.h"
#include "tests/support/wait_deadline.h"

namespace ovp {
namespace {

std::string ReadFixture(const std::string& name) {
  return ovtest::ReadTestData("browser/" + name);
}

std::string Eval(Page& page, const std::string& source) {
  std::string result;
  EXPECT_TRUE(page.RunScript(source, &result)) << source;
  return result;
}

class PageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_.Route("/page.html", ovtest::TestHttpServer::Response::Text(
                                    ReadFixture("scripted_page.html"), "text/html"));
    server_.Route("/scripts/second.js",
                  ovtest::TestHttpServer::Response::Text(ReadFixture("scripts/second.js"),
                                                         "text/javascript"));
  }
  ovtest::TestHttpServer server_;
};

TEST_F(PageTest, LoadsOverHttpAndRunsScriptsInOrderBeforeLoad) {
  std::string error;
  auto page = Page::Load(server_.Url("/page.html"), &error);
  ASSERT_TRUE(page) << error;
  EXPECT_EQ("inline-head,external:Fixture page,inline-body,load", Eval(*page, "order.join()"));
  EXPECT_TRUE(page->script_errors().empty());
  EXPECT_EQ(1u, server_.RequestsFor("/scripts/second.js").size());
}

TEST_F(PageTest, ScriptsAppendedLaterRunAfterTheCurrentTask) {
  server_.Route("/late.js", ovtest::TestHttpServer::Response::Text("log.push('late');"));
  auto page = Page::FromMarkup("<head></head><body></body>", server_.Url("/"));
  Eval(*page,
       "var log = ['a'];"
       "var s = document.createElement('script');"
       "s.src = '/late.js'; s.type = 'text/javascript';"
       "s.onload = function () { log.push('onload'); };"
       "document.getElementsByTagName('head')[0].appendChild(s);"
       "log.push('b');");
  EXPECT_EQ("a,b", Eval(*page, "log.join()"));
  EXPECT_EQ(1, page->RunPendingTasks());
  EXPECT_EQ("a,b,late,onload", Eval(*page, "log.join()"));
  // Inserted again, a script that already ran does not run twice.
  Eval(*page, "document.body.appendChild(s)");
  page->RunPendingTasks();
  EXPECT_EQ("a,b,late,onload", Eval(*page, "log.join()"));
}

TEST_F(PageTest, ScriptErrorsAreReportedAndLaterScriptsStillRun) {
  auto page = Page::FromMarkup(
      "<script>var ok = 1;</script><script>undefinedFunction();</script>"
      "<script>this is not script</script><script>ok = 2;</script>",
      server_.Url("/"));
  ASSERT_EQ(2u, page->script_errors().size());
  EXPECT_NE(std::string::npos, page->script_errors()[0].message.find("undefinedFunction"));
  EXPECT_NE(std::string::npos, page->script_errors()[1].message.find("SyntaxError"));
  EXPECT_FALSE(page->script_errors()[0].timed_out);
  EXPECT_EQ("2", Eval(*page, "ok"));
}

TEST_F(PageTest, MissingScriptIsAnErrorNotAFailure) {
  auto page = Page::FromMarkup("<script src='/none.js'></script><script>var after = 1;</script>",
                               server_.Url("/"));
  ASSERT_EQ(1u, page->script_errors().size());
  EXPECT_NE(std::string::npos, page->script_errors()[0].message.find("404"));
  EXPECT_EQ("1", Eval(*page, "after"));
}

TEST(PageFile, LoadsFileUrlsAndKeepsWebPagesOffLocalFiles) {
  ovtest::TempDir dir;
  {
    std::ofstream(dir.path() / "lib.js") << "var fromFile = 'yes';";
    std::ofstream(dir.path() / "page.html")
        << "<script src='lib.js'></script><p id=p>local</p>";
  }
  const std::string folder = "file://" + dir.path().string();
  std::string error;
  auto page = Page::Load(folder + "/page.html", &error);
  ASSERT_TRUE(page) << error;
  EXPECT_EQ("yes", Eval(*page, "fromFile"));
  EXPECT_EQ("local", page->document()->GetElementById("p")->InnerText());

  ovtest::TestHttpServer server;
  auto web = Page::FromMarkup("<script src='" + folder + "/lib.js'></script>", server.Url("/"));
  EXPECT_EQ("undefined", Eval(*web, "typeof fromFile"));
  ASSERT_EQ(1u, web->script_errors().size());
  EXPECT_NE(std::string::npos, web->script_errors()[0].message.find("local files"));

  EXPECT_FALSE(Page::Load(folder + "/missing.html", &error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(Page::Load("ftp://127.0.0.1/x", &error));
}

TEST(PageTimers, SetTimeoutRunsWhenTheClockSaysSo) {
  ovtest::ManualClock clock;
  auto page = Page::FromMarkup("", "http://127.0.0.1/");
  Eval(*page,
       "var fired = [];"
       "setTimeout(function (a, b) { fired.push('t' + a + b); }, 100, 1, 2);"
       "var cancelled = setTimeout(function () { fired.push('no'); }, 50);"
       "clearTimeout(cancelled);"
       "var n = 0; var iv = setInterval(function () { if (++n == 2) clearInterval(iv); }, 40);"
       "setTimeout('fired.push(\"string\")', 0);");
  EXPECT_EQ(1, page->RunPendingTasks());
  EXPECT_EQ("string", Eval(*page, "fired.join()"));
  clock.AdvanceMillis(99);
  page->RunPendingTasks();
  EXPECT_EQ("string", Eval(*page, "fired.join()"));
  EXPECT_EQ("1", Eval(*page, "n"));
  clock.AdvanceMillis(1);
  page->RunPendingTasks();
  EXPECT_EQ("string,t12", Eval(*page, "fired.join()"));
  clock.AdvanceMillis(1000);
  page->RunPendingTasks();
  EXPECT_EQ("2", Eval(*page, "n"));
  EXPECT_FALSE(page->NextTimerDue());
}

// A script that never ends is stopped by the time limit, and the page goes on
// answering. The clock moves from another thread once the loop has begun, so
// the test does not depend on how fast the machine is.
TEST(PageTimeLimit, EndlessScriptIsStoppedAndThePageStaysUsable) {
  ovtest::ManualClock clock;
  auto page = Page::FromMarkup("<p id=p>still here</p>", "http://127.0.0.1/");
  page->script().set_time_limit_micros(2'000'000);
  std::mutex mutex;
  std::condition_variable started_cv;
  bool started = false;
  page->script().DefineNativeFunction("started", [&](const std::vector<std::string>&) {
    std::lock_guard<std::mutex> lock(mutex);
    started = true;
    started_cv.notify_all();
  });
  std::thread mover([&] {
    std::unique_lock<std::mutex> lock(mutex);
    // Moving the clock anyway after the deadline lets a stuck script end.
    EXPECT_TRUE(started_cv.wait_for(lock, ovtest::kWaitDeadline, [&] { return started; }))
        << "the script never started";
    lock.unlock();
    clock.AdvanceSeconds(3);
  });
  // Catching the stop does not help the script: it keeps being stopped.
  EXPECT_FALSE(page->RunScript("started(); for (;;) { try { for (;;) {} } catch (e) {} }"));
  mover.join();
  ASSERT_EQ(1u, page->script_errors().size());
  EXPECT_TRUE(page->script_errors()[0].timed_out);
  EXPECT_EQ("still here", Eval(*page, "document.getElementById('p').innerText"));
  EXPECT_EQ("3", Eval(*page, "1 + 2"));
}

}  // namespace
}  // namespace ovp

namespace ovp {
namespace {

TEST(PageHeapLimit, ScriptThatEatsMemoryFailsAndThePageGoesOn) {
  auto page = Page::FromMarkup("<p id=p>still here</p>", "http://127.0.0.1/");
  const size_t limit = page->script().heap_bytes() + (8u << 20);
  page->script().set_heap_limit_bytes(limit);
  EXPECT_FALSE(page->RunScript(
      "var chunk = 'x'; for (var i = 0; i < 17; ++i) chunk += chunk;"
      "var hoard = []; for (;;) hoard.push(chunk + hoard.length);"));
  ASSERT_EQ(1u, page->script_errors().size());
  EXPECT_FALSE(page->script_errors()[0].timed_out);
  EXPECT_LE(page->script().heap_bytes(), limit);
  std::string result;
  ASSERT_TRUE(page->RunScript("hoard = null; document.getElementById('p').innerText", &result));
  EXPECT_EQ("still here", result);

  // Nodes made by script count too.
  page->ClearScriptErrors();
  const size_t node_limit = page->script().heap_bytes() + (1u << 20);
  page->script().set_heap_limit_bytes(node_limit);
  EXPECT_FALSE(page->RunScript("for (;;) document.createElement('div');"));
  EXPECT_LE(page->script().heap_bytes(), node_limit);
  ASSERT_EQ(1u, page->script_errors().size());
  EXPECT_FALSE(page->script_errors()[0].timed_out) << page->script_errors()[0].message;
}

}  // namespace
}  // namespace ovp
