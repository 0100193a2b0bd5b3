/*
 * Checks how a page runs its scripts: load order, errors, timers, posted tasks, and the limits on
 * time, memory and timers. A test builds a Page from markup or an address, runs script in it and
 * reads the effect back as text or from script_errors(). Timers, posted tasks and late script
 * elements wait until the test calls RunPendingTasks(). Where time matters, a ManualClock moves
 * only when told, so a test advances it first and then runs the tasks. Endless scripts are broken
 * off by moving that clock or setting a stop flag, mostly from a second thread.
 */
#include "platform/browser/page.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "platform/win32/time_source.h"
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

// A script that fails marks the test as failed but does not end it, and the caller goes on with
// whatever is in result, which starts out empty. Values come back as text, so the number 2 is
// compared as "2".
std::string Eval(Page& page, const std::string& source) {
  std::string result;
  EXPECT_TRUE(page.RunScript(source, &result)) << source;
  return result;
}

// GoogleTest builds a new fixture for each test, so added routes and counted requests do not carry
// over to the next one.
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
  // One task runs both the script and its onload handler, hence the count of 1.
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
  // Loading has already run the scripts, so RunPendingTasks() is not needed. The second script
  // fails while running and the third fails to parse; their errors are kept in that order.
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
  // The http base address is what makes the difference, as the file page above loaded the same
  // lib.js. For a variable that does not exist, typeof gives "undefined" instead of throwing, so
  // Eval can ask without adding an error.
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
  // The interval was due at 40 but runs at 99, and its next time counts from then, at 139. The
  // missed turn at 80 is not made up, so n is 1. At 1100 it runs once more, reaches 2 and clears
  // itself, which leaves no timer.
  EXPECT_EQ("1", Eval(*page, "n"));
  clock.AdvanceMillis(1);
  page->RunPendingTasks();
  EXPECT_EQ("string,t12", Eval(*page, "fired.join()"));
  clock.AdvanceMillis(1000);
  page->RunPendingTasks();
  EXPECT_EQ("2", Eval(*page, "n"));
  EXPECT_FALSE(page->NextTimerDue());
}

// Lets another thread act once page script has called started(): move the
// clock, or set a stop flag. Past the deadline it acts anyway, so a script
// that never gets there cannot hang the test.
class OnceStarted {
 public:
  // The native function keeps a pointer to this object, so page script must not call started()
  // once the object is gone. The tests give it a block of its own around the endless script.
  OnceStarted(Page& page, std::function<void()> act) {
    page.script().DefineNativeFunction("started", [this](const std::vector<std::string>&) {
      std::lock_guard<std::mutex> lock(mutex_);
      started_ = true;
      started_cv_.notify_all();
    });
    actor_ = std::thread([this, act] {
      std::unique_lock<std::mutex> lock(mutex_);
      // The predicate is checked before waiting, so a started() call that comes first is not
      // missed.
      EXPECT_TRUE(started_cv_.wait_for(lock, ovtest::kWaitDeadline, [&] { return started_; }))
          << "the script never started";
      // act() runs without the lock, so it cannot hold up a script that is inside started().
      lock.unlock();
      act();
    });
  }
  // After the join act() has finished, so a test can read the outcome as soon as the block ends,
  // and the thread does not outlive the members and locals it uses.
  ~OnceStarted() { actor_.join(); }

 private:
  std::mutex mutex_;
  std::condition_variable started_cv_;
  bool started_ = false;
  std::thread actor_;
};

// A script that never ends is stopped by the time limit, and the page goes on
// answering. The clock moves from another thread once the loop has begun, so
// the test does not depend on how fast the machine is.
TEST(PageTimeLimit, EndlessScriptIsStoppedAndThePageStaysUsable) {
  ovtest::ManualClock clock;
  auto page = Page::FromMarkup("<p id=p>still here</p>", "http://127.0.0.1/");
  // The limit is 2 s and the helper moves the clock by 3 s, so a single move passes it.
  page->script().set_time_limit_micros(2'000'000);
  {
    OnceStarted mover(*page, [&] { clock.AdvanceSeconds(3); });
    // Catching the stop does not help the script: it keeps being stopped.
    EXPECT_FALSE(page->RunScript("started(); for (;;) { try { for (;;) {} } catch (e) {} }"));
  }
  ASSERT_EQ(1u, page->script_errors().size());
  EXPECT_TRUE(page->script_errors()[0].timed_out);
  EXPECT_EQ("still here", Eval(*page, "document.getElementById('p').innerText"));
  EXPECT_EQ("3", Eval(*page, "1 + 2"));
}

// The engine's own functions loop without running instructions between
// which the limit is checked; it holds inside them as well.
TEST(PageTimeLimit, TheEnginesOwnLongLoopsAreStoppedToo) {
  struct Case {
    const char* name;
    // Each script prepares its data before it calls started(), so the clock moves for the long
    // part and not for the set-up. In the string case the set-up doubles 'x' until it has 1 << 24,
    // or 16,777,216, characters. The regular expression has exponentially many ways to split the
    // run of a's before it can tell that no b follows.
    const char* source;
  } cases[] = {
      {"join over 2^32 - 1 holes", "var a = []; a.length = 4294967295; started(); a.join('');"},
      {"indexOf over 2^31 - 1 holes", "var a = []; a.length = 2147483647; started(); a.indexOf(1);"},
      {"a growing array joined again and again",
       "var parts = []; started(); for (;;) { parts.push('xxxxxxxxxxxxxxxx'); parts.join(''); }"},
      // Locals: no property is touched, only the allocator sees the work.
      {"a huge string copied by each instruction",
       "(function () { var big = 'x'; while (big.length < (1 << 24)) big += big; started();"
       "  var t; for (;;) t = big + 'y'; })();"},
      {"a backtracking regular expression",
       "var s = 'aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa'; started(); /(a+)+b/.test(s);"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ovtest::ManualClock clock;
    auto page = Page::FromMarkup("", "http://127.0.0.1/");
    page->script().set_time_limit_micros(2'000'000);
    {
      OnceStarted mover(*page, [&] { clock.AdvanceSeconds(3); });
      EXPECT_FALSE(page->RunScript(c.source));
    }
    ASSERT_EQ(1u, page->script_errors().size());
    EXPECT_TRUE(page->script_errors()[0].timed_out) << page->script_errors()[0].message;
    EXPECT_EQ("3", Eval(*page, "1 + 2"));
  }
}

// A page's load, and each turn of its task loop, is one turn: its scripts
// share one limit, so twenty endless ones take one limit, not twenty.
TEST(PageTimeLimit, TheScriptsOfOneTurnShareTheLimit) {
  ovtest::ManualClock clock;
  auto page = Page::FromMarkup("", "http://127.0.0.1/");
  page->script().set_time_limit_micros(2'000'000);
  // Moves the clock on the script's own thread, 3 s against a limit of 2 s, so the first script
  // needs no helper thread to end it.
  page->script().DefineNativeFunction(
      "spend", [&](const std::vector<std::string>&) { clock.AdvanceSeconds(3); });
  // Should a script get a limit of its own, the clock would stand still for
  // it; past the deadline it is moved on so that the test ends, failing.
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;
  std::thread guard([&] {
    std::unique_lock<std::mutex> lock(mutex);
    if (finished.wait_for(lock, ovtest::kWaitDeadline, [&] { return done; }))
      return;
    ADD_FAILURE() << "a script of the turn ran on with a limit of its own";
    // Waiting releases the mutex, so the test can still set done while this loop keeps moving the
    // clock.
    while (!finished.wait_for(lock, std::chrono::milliseconds(10), [&] { return done; }))
      clock.AdvanceSeconds(100);
  });
  {
    // The turn lasts as long as this object. The first script uses up the limit, and the 19 after
    // it are stopped although the clock stands still, because they share what is already spent.
    ScriptContext::Turn turn(&page->script());
    EXPECT_FALSE(page->RunScript("spend(); for (;;) {}"));
    for (int i = 0; i < 19; ++i)
      EXPECT_FALSE(page->RunScript("for (;;) {}"));
  }
  {
    std::lock_guard<std::mutex> lock(mutex);
    done = true;
  }
  finished.notify_all();
  // The join has to come before any ASSERT: a failing one returns from the test, and destroying a
  // std::thread that is still joinable ends the process.
  guard.join();
  ASSERT_EQ(20u, page->script_errors().size());
  for (const ScriptError& error : page->script_errors())
    EXPECT_TRUE(error.timed_out) << error.message;
  // The next turn has a limit again.
  EXPECT_EQ("3", Eval(*page, "1 + 2"));
}

TEST(PageTasks, ATurnGivesTheThreadBackOnceItsBudgetIsSpent) {
  ovtest::ManualClock clock;
  auto page = Page::FromMarkup("", "http://127.0.0.1/");
  // Each step is 0.4 of the budget, so 0.8 is spent after two tasks and 1.2 after three. The third
  // still starts because the budget is not yet used up, and it runs to its end.
  const int64_t step = Page::kTurnBudgetMicros * 2 / 5;
  int ran = 0;
  for (int i = 0; i < 5; ++i) {
    page->Post([&] {
      ++ran;
      clock.AdvanceMicros(step);
    });
  }
  // Three steps pass the budget; the rest wait for the next turn, which is
  // due at once.
  EXPECT_EQ(3, page->RunPendingTasks());
  EXPECT_EQ(3, ran);
  ASSERT_TRUE(page->NextRunDue());
  EXPECT_LE(*page->NextRunDue(), ovp::MonotonicMicros());
  EXPECT_EQ(2, page->RunPendingTasks());
  EXPECT_FALSE(page->NextRunDue());

  // Timers that keep coming due are handed out a turn at a time too.
  page->script().DefineNativeFunction(
      "spend", [&](const std::vector<std::string>&) { clock.AdvanceMicros(step); });
  // spend() moves the clock on, which brings the intervals due again while the turn is still
  // running; the budget ends it after three calls.
  Eval(*page, "var n = 0; setInterval(function () { ++n; spend(); }, 0);"
              "setInterval(function () { ++n; spend(); }, 0);");
  clock.AdvanceMillis(10);
  EXPECT_EQ(3, page->RunPendingTasks());
  EXPECT_EQ("3", Eval(*page, "n"));
}

TEST(PageTimers, TimersFireInDueOrderTiesInTheOrderSet) {
  ovtest::ManualClock clock;
  auto page = Page::FromMarkup("", "http://127.0.0.1/");
  // The timers are set out of order, and those due by 30 run in one call. The two at 10 keep the
  // order they were set in, the interval's 12 falls between 10 and 20, and the one at 15 is
  // cleared before it can run.
  Eval(*page,
       "var fired = [];"
       "function mark(name) { return function () { fired.push(name); }; }"
       "setTimeout(mark('c30'), 30); setTimeout(mark('a10'), 10); setTimeout(mark('b20'), 20);"
       "setTimeout(mark('a10-second'), 10); var gone = setTimeout(mark('never'), 15);"
       "setTimeout(mark('now'), 0); clearTimeout(gone);"
       "var iv = setInterval(mark('iv'), 12);");
  clock.AdvanceMillis(30);
  page->RunPendingTasks();
  // The interval came due at 12 and, fired then, again at 42.
  EXPECT_EQ("now,a10,a10-second,iv,b20,c30", Eval(*page, "fired.join()"));
  clock.AdvanceMillis(12);
  page->RunPendingTasks();
  EXPECT_EQ("now,a10,a10-second,iv,b20,c30,iv", Eval(*page, "fired.join()"));
}

TEST(PageTimers, APageHasABoundedNumberOfLiveTimers) {
  ovtest::ManualClock clock;
  auto page = Page::FromMarkup("", "http://127.0.0.1/");
  const std::string cap = std::to_string(Page::kMaxLiveTimers);
  // Intervals stay live until cleared, so the page fills up to the limit and the last 10 calls get
  // the id 0, which stands for no timer.
  Eval(*page, "var ids = []; for (var i = 0; i < " + cap +
                  " + 10; ++i) ids.push(setInterval(function () {}, 1000));"
                  "var refused = ids.filter(function (id) { return id === 0; }).length;");
  EXPECT_EQ("10", Eval(*page, "refused"));
  ASSERT_EQ(1u, page->script_errors().size()) << "said once";
  EXPECT_NE(std::string::npos, page->script_errors()[0].message.find("too many timers"));
  // A timer cleared makes room for one more.
  EXPECT_EQ("true", Eval(*page, "clearInterval(ids[0]); setTimeout(function () {}, 5) > 0"));
  // The timer set just before took the freed place, so the page is full again.
  EXPECT_EQ("0", Eval(*page, "setTimeout(function () {}, 5)"));
}

TEST(PageStop, TheStopFlagEndsTheRunningScriptAndEveryLaterOne) {
  ovtest::ManualClock clock;  // the time limit plays no part
  // Atomic because the helper thread sets it while the script runs, and declared before the page,
  // which gets its address, so that it is destroyed later.
  std::atomic<bool> stop{false};
  auto page = Page::FromMarkup("<p id=p>x</p>", "http://127.0.0.1/", &stop);
  {
    OnceStarted stopper(*page, [&] { stop = true; });
    EXPECT_FALSE(page->RunScript("started(); for (;;) { try { for (;;) {} } catch (e) {} }"));
  }
  ASSERT_EQ(1u, page->script_errors().size());
  EXPECT_TRUE(page->script_errors()[0].stopped);
  EXPECT_FALSE(page->script_errors()[0].timed_out);
  EXPECT_NE(std::string::npos, page->script_errors()[0].message.find("page is closing"));
  // Nothing of the page's runs any more.
  EXPECT_FALSE(page->RunScript("1 + 2"));
  bool ran = false;
  // After the stop a posted task is neither run nor reported as due, and the refused script above
  // adds no second error.
  page->Post([&] { ran = true; });
  EXPECT_EQ(0, page->RunPendingTasks());
  EXPECT_FALSE(ran);
  EXPECT_FALSE(page->NextRunDue());
  EXPECT_EQ(1u, page->script_errors().size());
}

}  // namespace
}  // namespace ovp

namespace ovp {
namespace {

TEST(PageHeapLimit, ScriptThatEatsMemoryFailsAndThePageGoesOn) {
  auto page = Page::FromMarkup("<p id=p>still here</p>", "http://127.0.0.1/");
  // The limit starts from what the page already uses and leaves 8 MiB of room. Doubling 17 times
  // makes a chunk of 131,072 characters, and adding hoard.length makes each stored string a new
  // one; at one byte a character, 64 of them would fill that room.
  const size_t limit = page->script().heap_bytes() + (8u << 20);
  page->script().set_heap_limit_bytes(limit);
  EXPECT_FALSE(page->RunScript(
      "var chunk = 'x'; for (var i = 0; i < 17; ++i) chunk += chunk;"
      "var hoard = []; for (;;) hoard.push(chunk + hoard.length);"));
  ASSERT_EQ(1u, page->script_errors().size());
  EXPECT_FALSE(page->script_errors()[0].timed_out);
  EXPECT_LE(page->script().heap_bytes(), limit);
  std::string result;
  // Setting hoard to null lets go of the strings, so that their memory can be used again.
  ASSERT_TRUE(page->RunScript("hoard = null; document.getElementById('p').innerText", &result));
  EXPECT_EQ("still here", result);

  // Nodes made by script count too.
  page->ClearScriptErrors();
  // Leaves 1 MiB above present use. The script neither keeps the nodes nor puts them in the
  // document, yet the loop has to reach the limit.
  const size_t node_limit = page->script().heap_bytes() + (1u << 20);
  page->script().set_heap_limit_bytes(node_limit);
  EXPECT_FALSE(page->RunScript("for (;;) document.createElement('div');"));
  EXPECT_LE(page->script().heap_bytes(), node_limit);
  ASSERT_EQ(1u, page->script_errors().size());
  EXPECT_FALSE(page->script_errors()[0].timed_out) << page->script_errors()[0].message;
}

}  // namespace
}  // namespace ovp
