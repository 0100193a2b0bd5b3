/*
 * Runs document loads against a local HTTP server and checks what is reported, on which thread,
 * and when the loader lets go of its owner. A test routes canned answers, starts a load through
 * the fixture and blocks on a promise that a Collector fulfils from the final report; then it
 * compares the recorded reports. Loaders are created, started and cancelled on the application
 * thread, while the parsed report comes from a parse thread. After a cancel the application queue
 * is drained, since deletion is posted there. Text decoding and byte parsing are also checked
 * directly, without a loader.
 */
#include "src/win/dom_loader_win.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "src/core/app/dom_node.h"
#include "src/core/app/string_utils.h"
#include "src/core/app/thread_trampoline.h"
#include "src/ie/thread_queue_ie.h"
#include "tests/support/app_thread.h"
#include "tests/support/run_until_idle.h"
#include "tests/support/test_http_server.h"

namespace lumetra {
namespace {

using ovtest::TestHttpServer;
using Response = TestHttpServer::Response;

// Bounds the wait for a promise, so a report that does not come fails the test instead of hanging
// it.
constexpr auto kWait = std::chrono::seconds(60);

// Tells the test when its load let go of it.
struct Owner {
  // Runs when the last shared_ptr goes, which can be on a thread other than the test's. With
  // |destroyed| left null nothing is signalled.
  ~Owner() {
    if (destroyed)
      destroyed->set_value();
  }
  void LoaderReleased() {
    ++released;
    // A second set_value on a promise throws, so just the first release fulfils it; later ones
    // still show up in the count.
    if (released == 1)
      released_promise.set_value();
  }
  // Not owned. The promise must outlive the last reference to this owner, because the destructor
  // writes to it.
  std::promise<void>* destroyed = nullptr;
  int released = 0;
  std::promise<void> released_promise;
};

// The release function of a load that |owner| started; it holds the owner.
DomLoader::ReleaseCallback ReleaseOf(std::shared_ptr<Owner> owner) {
  // Without an owner the loader gets an empty function.
  if (!owner)
    return nullptr;
  // The captured copy keeps the owner alive as long as this function or a copy of it exists; tests
  // read that off the use count or a weak_ptr.
  return [owner] { owner->LoaderReleased(); };
}

// A copy of what the callback saw, so a test can compare it later without touching the result
// object after the callback has returned.
struct Report {
  int32_t status;
  uint32_t presence;
  bool on_app_thread;
  std::u16string text;
  std::u16string url;
  // Name of the document's root element; empty when the report has no document or the document has
  // no root.
  std::u16string root;
  uintptr_t user_data;
};

// Collects the reports of one load; the last one (0 or 2) fulfils |done|.
struct Collector {
  // Guards |reports|, which is filled from the parse thread and from the application thread. Tests
  // read it without the lock, after a promise has shown that the load can add nothing more.
  std::mutex mutex;
  std::vector<Report> reports;
  // Can be fulfilled once, so a Collector serves a single load; the loops below make a new one for
  // each case.
  std::promise<void> done;
  // Runs inside the status 1 report, on the parse thread.
  std::function<void(DomLoaderResults&)> at_parsed;

  // The function holds a bare |this|: the collector must stay alive until its load can no longer
  // report.
  DomLoader::Callback Callback() {
    return [this](DomLoaderResults& result) {
      // Copied before |at_parsed| runs, so the record shows the user data and flags as the loader
      // sent them, not as the hook leaves them.
      Report r{result.status,   result.presence, ThreadQueueIE::Instance()->IsOwningThread(),
               result.text,     result.url,      {},
               result.user_data};
      if (result.document) {
        if (DomNodePtr root = result.document->GetDocumentElement())
          r.root = root->GetNodeName();
      }
      {
        // Held for the push alone; a hook that blocks must not keep the lock.
        std::lock_guard<std::mutex> lock(mutex);
        reports.push_back(r);
      }
      if (result.status == DomLoaderResults::kParsed && at_parsed)
        at_parsed(result);
      // Comes last: the test thread may read |reports| as soon as the promise is set, so the
      // record has to be in place by then.
      if (result.status != DomLoaderResults::kParsed)
        done.set_value();
    };
  }
};

class DomLoaderWinTest : public ::testing::Test {
 protected:
  // Starts a load on the application thread; the loader pointer comes back.
  DomLoader* StartLoad(const std::string& path,
                       bool html,
                       Collector* collector,
                       uintptr_t user_data = 0,
                       std::shared_ptr<Owner> owner = nullptr) {
    // RunOnAppThread must finish the lambda before it returns, since the lambda captures locals by
    // reference and fills in this pointer.
    DomLoader* loader = nullptr;
    ovtest::RunOnAppThread([&] {
      // The test does not delete this pointer; it gives the loader up through Cancel.
      loader = DomLoader::Create(Utf8ToWideString(server_.Url(path)), html, collector->Callback(),
                                 user_data, ReleaseOf(owner));
      EXPECT_TRUE(loader->Start());
    });
    return loader;
  }

  // Do not use the pointer afterwards: a task on the application queue may delete the loader at
  // any time once Cancel has been called.
  void CancelLoad(DomLoader* loader) {
    ovtest::RunOnAppThread([loader] { loader->Cancel(); });
  }

  // googletest builds a new fixture for each test, so routes and logged requests do not carry over
  // between tests.
  TestHttpServer server_;
};

TEST_F(DomLoaderWinTest, LoadsPagesAndFeedsOffTheApplicationThread) {
  server_.Route("/page.html",
                Response::Text("<html><body><p>Hello</p><img src='a.jpg'></body></html>"));
  server_.Route("/feed.xml", Response::Text("<?xml version=\"1.0\"?><rss version=\"2.0\"><channel>"
                                            "<title>T</title></channel></rss>",
                                            "application/rss+xml"));
  struct Case {
    const char* path;
    bool html;
    const char16_t* root;
  } cases[] = {{"/page.html", true, u"html"}, {"/feed.xml", false, u"rss"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    Collector collector;
    auto owner = std::make_shared<Owner>();
    DomLoader* loader = StartLoad(c.path, c.html, &collector, 0, owner);
    // An ASSERT, because reading |reports| while the load still runs would race with its
    // callbacks.
    ASSERT_EQ(collector.done.get_future().wait_for(kWait), std::future_status::ready);
    ASSERT_EQ(collector.reports.size(), 2u);
    const Report& parsed = collector.reports[0];
    const Report& completed = collector.reports[1];
    EXPECT_EQ(parsed.status, DomLoaderResults::kParsed);
    EXPECT_FALSE(parsed.on_app_thread);
    EXPECT_EQ(completed.status, DomLoaderResults::kCompleted);
    EXPECT_TRUE(completed.on_app_thread);
    for (const Report& r : collector.reports) {
      // Compared for equality, so a report with any further flag fails too. The load passes 0 as
      // user data, and no user data flag is expected for it.
      EXPECT_EQ(r.presence, DomLoaderResults::kHasStatus | DomLoaderResults::kHasLoader |
                                DomLoaderResults::kHasText | DomLoaderResults::kHasDocument |
                                DomLoaderResults::kHasUrl);
      EXPECT_EQ(WideToUtf8String(r.url), server_.Url(c.path));
      EXPECT_FALSE(r.text.empty());
    }
    EXPECT_EQ(parsed.root, c.root);
    // The last report dropped the owner; a finished load does not call back.
    ovtest::FlushQueue(ThreadQueueIE::Instance());
    // One means that the test's own pointer is the last. |done| is set inside the callback, so the
    // flush above is needed to let that task end before the count is read.
    EXPECT_EQ(owner.use_count(), 1);
    CancelLoad(loader);
    ovtest::FlushQueue(ThreadQueueIE::Instance());
    EXPECT_EQ(owner->released, 0);
  }
}

// A failed load gives a single report, with no parsed report before it. The cases are an error
// status with a readable body, an empty body, and XML that stops before its closing tags.
TEST_F(DomLoaderWinTest, FailedAndEmptyAnswersReportFailureOnly) {
  server_.Route("/missing", Response::Status(404, "<html><body>gone</body></html>"));
  server_.Route("/empty", Response::Text(""));
  server_.Route("/bad.xml", Response::Text("<rss><channel>", "text/xml"));
  struct Case {
    const char* path;
    bool html;
  } cases[] = {{"/missing", true},
               {"/missing", false},
               {"/empty", true},
               {"/empty", false},
               {"/bad.xml", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + (c.html ? " html" : " xml"));
    Collector collector;
    DomLoader* loader = StartLoad(c.path, c.html, &collector);
    ASSERT_EQ(collector.done.get_future().wait_for(kWait), std::future_status::ready);
    ASSERT_EQ(collector.reports.size(), 1u);
    EXPECT_EQ(collector.reports[0].status, DomLoaderResults::kFailed);
    EXPECT_TRUE(collector.reports[0].on_app_thread);
    // No text or document is passed on, not even for the 404, whose body is well-formed HTML.
    EXPECT_EQ(collector.reports[0].presence,
              DomLoaderResults::kHasStatus | DomLoaderResults::kHasLoader);
    CancelLoad(loader);
  }
  // One drain covers the deletions posted by the cancels of all the cases.
  ovtest::FlushQueue(ThreadQueueIE::Instance());
}

TEST_F(DomLoaderWinTest, ALoadWithoutAParseThreadReportsFailure) {
  server_.Route("/page.html", Response::Text("<html><body><p>Hello</p></body></html>"));
  Collector collector;
  // The system has no thread to give when the answer is in.
  RefuseThreadStartsForTesting(1);
  // The refusal is armed before this call, because the load may ask for its parse thread at any
  // time after Start.
  DomLoader* loader = StartLoad("/page.html", true, &collector);
  // Kept in a variable so that the refusal is lifted before the assertion can leave the test;
  // otherwise it would carry over into later tests.
  const bool reported = collector.done.get_future().wait_for(kWait) == std::future_status::ready;
  RefuseThreadStartsForTesting(0);
  ASSERT_TRUE(reported) << "the load ended without a report";
  ASSERT_EQ(collector.reports.size(), 1u);
  EXPECT_EQ(collector.reports[0].status, DomLoaderResults::kFailed);
  EXPECT_TRUE(collector.reports[0].on_app_thread);
  // Nothing runs any more, so Cancel frees the loader (and its job went with
  // the failure); the leak check of the sanitizer build sees what stays.
  CancelLoad(loader);
  ovtest::FlushQueue(ThreadQueueIE::Instance());
}

TEST_F(DomLoaderWinTest, UserDataLeftInTheParsedReportComesBackCompleted) {
  server_.Route("/feed.xml", Response::Text("<feed/>", "text/xml"));
  Collector collector;
  int parse_result = 0;
  // Writes into the loader's own result object. The completed report must bring the same value,
  // which is how a result made on the parse thread reaches the application thread.
  collector.at_parsed = [&](DomLoaderResults& result) {
    parse_result = 7;
    result.user_data = reinterpret_cast<uintptr_t>(&parse_result);
    result.presence |= DomLoaderResults::kHasUserData;
  };
  DomLoader* loader = StartLoad("/feed.xml", false, &collector, 42);
  ASSERT_EQ(collector.done.get_future().wait_for(kWait), std::future_status::ready);
  ASSERT_EQ(collector.reports.size(), 2u);
  EXPECT_EQ(collector.reports[0].user_data, 42u);
  // Recorded before the hook ran, so this flag stems from the 42 given at the start and not from
  // the hook.
  EXPECT_TRUE(collector.reports[0].presence & DomLoaderResults::kHasUserData);
  EXPECT_EQ(collector.reports[1].user_data, reinterpret_cast<uintptr_t>(&parse_result));
  CancelLoad(loader);
  ovtest::FlushQueue(ThreadQueueIE::Instance());
}

TEST_F(DomLoaderWinTest, CancelBeforeStartReportsNothingAndFreesTheLoaderNextTurn) {
  Collector collector;
  auto owner = std::make_shared<Owner>();
  // Create, Cancel and the check share one task, so a deletion posted by Cancel cannot run in
  // between. As separate tasks, |released| could already be 1 at the check.
  ovtest::RunOnAppThread([&] {
    DomLoader* loader = DomLoader::Create(Utf8ToWideString(server_.Url("/never")), false,
                                          collector.Callback(), 0, ReleaseOf(owner));
    loader->Cancel();
    // Deletion is a posted task, never inside Cancel.
    EXPECT_EQ(owner->released, 0);
  });
  ASSERT_EQ(owner->released_promise.get_future().wait_for(kWait), std::future_status::ready);
  // The promise is set from inside the release call. The flush waits for that task to end, so the
  // loader's reference is gone before the use count is read.
  ovtest::FlushQueue(ThreadQueueIE::Instance());
  EXPECT_EQ(owner->released, 1);
  EXPECT_EQ(owner.use_count(), 1);
  EXPECT_TRUE(collector.reports.empty());
  EXPECT_TRUE(server_.RequestsFor("/never").empty());
}

// Holds the parse thread inside its report while the application thread cancels. The hook sets
// |in_parse| and waits; the test cancels, drains the queue, finds the owner still alive, sets
// |resume| and then waits for the owner's destruction.
TEST_F(DomLoaderWinTest, CancelDuringTheParseReportsNothingMore) {
  for (bool html : {false, true}) {
    SCOPED_TRACE(html ? "html" : "xml");
    if (html)
      server_.Route("/page", Response::Text("<html><body><p>x</p></body></html>"));
    else
      server_.Route("/page", Response::Text("<root><p>x</p></root>", "text/xml"));
    Collector collector;
    std::promise<void> owner_gone;
    auto owner = std::make_shared<Owner>();
    owner->destroyed = &owner_gone;
    // Watches without keeping the owner alive. The strong reference is moved into StartLoad, so
    // once that returns the load is the last holder.
    std::weak_ptr<Owner> watch = owner;
    std::promise<void> in_parse;
    std::promise<void> resume;
    std::shared_future<void> resumed = resume.get_future().share();
    collector.at_parsed = [&](DomLoaderResults&) {
      in_parse.set_value();
      EXPECT_EQ(resumed.wait_for(kWait), std::future_status::ready) << "the test never resumed";
    };
    DomLoader* loader = StartLoad("/page", html, &collector, 0, std::move(owner));
    ASSERT_EQ(in_parse.get_future().wait_for(kWait), std::future_status::ready);
    CancelLoad(loader);
    // Gives a deletion that was posted too early the chance to run, so the check below would
    // notice it.
    ovtest::FlushQueue(ThreadQueueIE::Instance());
    // The parse thread is still inside its report; the loader must outlive
    // it (a deletion now would be a use after free under the sanitizer).
    EXPECT_FALSE(watch.expired());
    resume.set_value();
    ASSERT_EQ(owner_gone.get_future().wait_for(kWait), std::future_status::ready);
    ovtest::FlushQueue(ThreadQueueIE::Instance());
    // The parsed report was already running when Cancel came; the completed one that would have
    // followed is held back.
    ASSERT_EQ(collector.reports.size(), 1u);
    EXPECT_EQ(collector.reports[0].status, DomLoaderResults::kParsed);
  }
}

TEST_F(DomLoaderWinTest, PagesAreDecodedByTheCharsetTheAnswerDeclares) {
  // E9 on its own is not valid UTF-8 but is U+00E9 in windows-1252, so the expected paragraph
  // shows that the bytes were not simply read as UTF-8.
  server_.Route("/latin.html", Response::Text("<html><body><p>caf\xe9</p></body></html>",
                                              "text/html; charset=windows-1252"));
  Collector collector;
  std::u16string paragraph;
  collector.at_parsed = [&](DomLoaderResults& result) {
    DomNodeList list;
    result.document->GetElementsByTagName(u"p", list);
    // A page without a paragraph leaves the text empty, and the comparison after the load then
    // fails.
    if (!list.empty())
      paragraph = list[0]->GetText();
  };
  DomLoader* loader = StartLoad("/latin.html", true, &collector);
  ASSERT_EQ(collector.done.get_future().wait_for(kWait), std::future_status::ready);
  EXPECT_EQ(paragraph, u"caf\u00e9");
  CancelLoad(loader);
  ovtest::FlushQueue(ThreadQueueIE::Instance());
}

// The text is the answer's bytes read as UTF-8, in both reports; bytes that
// are not UTF-8 give no text, and the document still comes.
TEST_F(DomLoaderWinTest, ReportsTheAnswerAsUtf8TextWhenItIsUtf8) {
  // C3 A9 is U+00E9 and E2 82 AC is U+20AC, so these five bytes become two UTF-16 units in the
  // expected text.
  const std::string utf8 = "<?xml version=\"1.0\"?><r>caf\xC3\xA9 \xE2\x82\xAC</r>";
  server_.Route("/utf8.xml", Response::Text(utf8, "text/xml"));
  server_.Route("/latin.html", Response::Text("<html><body><p>caf\xe9</p></body></html>",
                                              "text/html; charset=windows-1252"));
  struct Case {
    const char* path;
    bool html;
    std::u16string text;
  } cases[] = {
      {"/utf8.xml", false, u"<?xml version=\"1.0\"?><r>caf\u00e9 \u20ac</r>"},
      {"/latin.html", true, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    Collector collector;
    DomLoader* loader = StartLoad(c.path, c.html, &collector);
    ASSERT_EQ(collector.done.get_future().wait_for(kWait), std::future_status::ready);
    ASSERT_EQ(collector.reports.size(), 2u);
    for (const Report& r : collector.reports) {
      EXPECT_EQ(r.text, c.text);
      // Flag and string must agree: an empty text goes with a missing kHasText.
      EXPECT_EQ((r.presence & DomLoaderResults::kHasText) != 0, !c.text.empty());
      EXPECT_NE(r.presence & DomLoaderResults::kHasDocument, 0u);
    }
    CancelLoad(loader);
    ovtest::FlushQueue(ThreadQueueIE::Instance());
  }
}

TEST(DomLoaderText, DecodesOnReadAndCopiesReadOnTheirOwn) {
  auto bytes = std::make_shared<std::vector<uint8_t>>(std::vector<uint8_t>{'h', 0xC3, 0xA9});
  DomLoaderText text = DomLoaderText::FromUtf8(bytes);
  // Copied before either is read, so the reads below show that each gives the full text by itself.
  // The three bytes decode to two characters, h and U+00E9.
  DomLoaderText copy = text;
  EXPECT_FALSE(text.empty());
  EXPECT_EQ(text.get(), u"h\u00e9");
  EXPECT_EQ(copy.get(), u"h\u00e9");
  // FF cannot occur in UTF-8, so this text counts as empty although it has a byte, just like one
  // made from a null pointer.
  const DomLoaderText broken =
      DomLoaderText::FromUtf8(std::make_shared<std::vector<uint8_t>>(std::vector<uint8_t>{0xFF}));
  EXPECT_TRUE(broken.empty());
  EXPECT_EQ(broken.get(), u"");
  EXPECT_TRUE(DomLoaderText::FromUtf8(nullptr).empty());
  EXPECT_EQ(DomLoaderText(u"as given").get(), u"as given");
}

TEST_F(DomLoaderWinTest, ParseDocumentBytesRejectsNothingToParse) {
  std::vector<uint8_t> empty;
  // No bytes give a null document under either flag, not a document without a root.
  EXPECT_EQ(ParseDocumentBytes(empty, true), nullptr);
  EXPECT_EQ(ParseDocumentBytes(empty, false), nullptr);
  std::string xml = "<a>  <b/>  </a>";
  DomDocumentPtr doc = ParseDocumentBytes(std::vector<uint8_t>(xml.begin(), xml.end()), false);
  // ASSERTs, because the calls after them go through these pointers.
  ASSERT_NE(doc, nullptr);
  ASSERT_NE(doc->GetDocumentElement(), nullptr);
  EXPECT_EQ(doc->GetDocumentElement()->GetNodeName(), u"a");
}

}  // namespace
}  // namespace lumetra
