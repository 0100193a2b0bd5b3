/*
 * Checks the reading of OpenSearch descriptions at two levels: some tests parse XML text in memory
 * and pass the tree straight to ReadDescription, while the download tests run a real loader
 * against a test HTTP server. There the loader is created and destroyed on the application thread,
 * and a listener copies its outcome under a mutex for the waiting test thread. Each load gets a
 * new provider, so what the provider holds afterwards can only come from that load.
 */
#include "src/core/feeds/open_search_loader.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "src/core/app/dom_loader.h"
#include "src/core/app/settings_override.h"
#include "src/core/app/string_utils.h"
#include "src/core/feeds/open_search_provider.h"
#include "src/ie/thread_queue_ie.h"
#include "tests/support/app_thread.h"
#include "tests/support/run_until_idle.h"
#include "tests/support/test_http_server.h"

namespace lumetra {
namespace {

using ovtest::TestHttpServer;

// The one template type these cases expect to be taken; templates of type text/html and
// application/atom+xml are passed over.
constexpr char kRss[] = "application/rss+xml";

// An OpenSearch 1.1 description with |body| inside the document element.
std::string Description(const std::string& body) {
  // The comment ahead of the root means the document's first child is not the document element, so
  // a reader that simply took the first child would fail on these texts.
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<!-- served by the site's search -->\n"
         "<OpenSearchDescription xmlns=\"http://a9.com/-/spec/opensearch/1.1/\">" +
         body + "</OpenSearchDescription>";
}

// Sizes are strings so that cases can pass values that are not plain numbers, such as "18px",
// "big" or an empty string.
std::string Image(const std::string& width, const std::string& height, const std::string& url,
                  const std::string& type = "image/png") {
  return "<Image width=\"" + width + "\" height=\"" + height + "\" type=\"" + type + "\">" + url +
         "</Image>";
}

// The template is not escaped, so an ampersand or a double quote in it would make the XML
// ill-formed.
std::string Url(const std::string& type, const std::string& url_template) {
  return "<Url type=\"" + type + "\" template=\"" + url_template + "\"/>";
}

// A usable description apart from its images.
std::string WithImages(const std::string& images) {
  // The HTML template comes before the RSS one, so a reader that took the first Url regardless of
  // type would return the wrong template.
  return Description("<ShortName>Videos</ShortName><Description>Video search</Description>" +
                     Url("text/html", "http://videos.example/?q={searchTerms}") +
                     Url(kRss, "http://videos.example/rss?q={searchTerms}") + images);
}

// What one ReadDescription call left behind: description is compared when ok is true, why when it
// is false.
struct Read {
  bool ok = false;
  OpenSearchLoader::Description description;
  std::string why;
};

Read ReadText(const std::string& xml) {
  Read r;
  // The false asks for XML parsing instead of HTML.
  DomDocumentPtr document =
      ParseDocumentBytes(std::vector<uint8_t>(xml.begin(), xml.end()), false);
  // GoogleTest's ASSERT macros cannot be used in a function that returns a value, so a case whose
  // text does not parse is recorded here, with that text, and the function goes on.
  EXPECT_TRUE(document) << xml;
  r.ok = OpenSearchLoader::ReadDescription(document, r.description, r.why);
  return r;
}

// An image's distance is that of its larger side from 20, and it has to be under 20. Next to a 16,
// which is 4 away, a 64 is 44 away and loses; a lone 40 is exactly 20 away and is refused, which
// makes the whole description unusable. For 32x16 against 10x40 the distances are 12 and 20, so
// the first wins; comparing widths alone would give 12 and 10 and pick the second.
TEST(OpenSearchDescription, TheImageNearestTwentyPixelsWins) {
  struct Case {
    const char* name;
    // Document order decides ties: 16 and 24 are both 4 away from 20, and whichever comes first is
    // kept.
    std::string images;
    // The size 4294967312 is 2^32 + 16, so a parse that wrapped at 32 bits would see 16 and pick
    // that image; the empty value in that case demands a refusal.
    std::string picked;  // empty: the description is unusable
  } cases[] = {
      {"16 before 64", Image("16", "16", "http://i.example/16.png") +
                           Image("64", "64", "http://i.example/64.png"),
       "http://i.example/16.png"},
      {"16 and 24 are equally near: the first", Image("16", "16", "http://i.example/16.png") +
                                                    Image("24", "24", "http://i.example/24.png"),
       "http://i.example/16.png"},
      {"24 first", Image("24", "24", "http://i.example/24.png") +
                       Image("16", "16", "http://i.example/16.png"),
       "http://i.example/24.png"},
      {"exactly 20 ends the search", Image("20", "20", "http://i.example/20.png") +
                                         Image("20", "20", "http://i.example/later.png"),
       "http://i.example/20.png"},
      {"the larger side counts", Image("32", "16", "http://i.example/32.png") +
                                     Image("10", "40", "http://i.example/40.png"),
       "http://i.example/32.png"},
      {"leading digits", Image("18px", "", "http://i.example/18.png"), "http://i.example/18.png"},
      {"jpeg, jpg and gif count", Image("64", "64", "http://i.example/a.gif", "image/gif") +
                                      Image("30", "30", "http://i.example/b.jpg", "image/jpg"),
       "http://i.example/b.jpg"},
      {"other types do not", Image("20", "20", "http://i.example/a.ico", "image/x-icon") +
                                 Image("20", "20", "http://i.example/a.svg", "image/svg+xml"),
       ""},
      {"one image of 40", Image("40", "40", "http://i.example/40.png"), ""},
      {"no digits", Image("big", "wide", "http://i.example/x.png"), ""},
      {"wrapping sizes are large, not small",
       Image("4294967312", "1", "http://i.example/huge.png"), ""},
      {"an image in a local file", Image("16", "16", "file:///home/me/icon.png"), ""},
      {"no image", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Read r = ReadText(WithImages(c.images));
    EXPECT_EQ(r.ok, !c.picked.empty()) << r.why;
    if (r.ok) {
      EXPECT_EQ(r.description.imageUrl, Utf8ToWideString(c.picked));
      EXPECT_EQ(r.description.name, u"Videos");
      EXPECT_EQ(r.description.urlTemplate, u"http://videos.example/rss?q={searchTerms}");
    } else {
      // A refusal has to come with a reason.
      EXPECT_FALSE(r.why.empty());
    }
  }
}

TEST(OpenSearchDescription, NeedsANameAndAnRssTemplateOnTheWeb) {
  // Each case but the last includes this usable icon, so those refusals cannot come from a missing
  // image.
  const std::string icon = Image("16", "16", "http://i.example/16.png");
  struct Case {
    const char* name;
    std::string xml;
    bool ok;
  } cases[] = {
      {"only an HTML template",
       Description("<ShortName>V</ShortName>" + Url("text/html", "http://v.example/?q=x") + icon),
       false},
      {"no ShortName", Description(Url(kRss, "http://v.example/rss") + icon), false},
      {"an empty ShortName",
       Description("<ShortName></ShortName>" + Url(kRss, "http://v.example/rss") + icon), false},
      {"a local template",
       Description("<ShortName>V</ShortName>" + Url(kRss, "file:///etc/passwd?{searchTerms}") +
                   icon),
       false},
      {"names compare exactly",
       Description("<shortname>V</shortname>" + Url(kRss, "http://v.example/rss") + icon), false},
      {"the later Url and ShortName win",
       Description("<ShortName>A</ShortName>" + Url(kRss, "file:///first") +
                   "<ShortName>B</ShortName>" + Url(kRss, "http://v.example/rss") + icon),
       true},
      {"the RSS template among templates of other types",
       Description("<ShortName>B</ShortName>" + Url("text/html", "http://v.example/html") +
                   Url(kRss, "http://v.example/rss") +
                   Url("application/atom+xml", "http://v.example/atom") + icon),
       true},
      {"another document element", "<OpenSearch><ShortName>V</ShortName></OpenSearch>", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Read r = ReadText(c.xml);
    EXPECT_EQ(r.ok, c.ok) << r.why;
    if (r.ok) {
      EXPECT_EQ(r.description.name, u"B");
      EXPECT_EQ(r.description.urlTemplate, u"http://v.example/rss");
    }
  }
}

// Hears the loader's end on the application thread; the test thread waits.
class Told : public OpenSearchLoader::OpenSearchLoaderListener {
 public:
  // Copies the outcome while still on the application thread, so the test thread reads these
  // copies and not the loader. Calls are counted, not just flagged, so that Load can notice a
  // second one.
  void LoadFinished(OpenSearchLoader* loader) override {
    std::lock_guard<std::mutex> lock(mutex_);
    ++calls_;
    succeeded_ = loader->succeeded;
    failure_ = loader->failure;
    changed_.notify_all();
  }
  // A guard against a hung load only.
  bool Wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate covers a load that ends before the wait begins, since calls_ is then already
    // 1, as well as spurious wakeups. On a timeout the result is false if no call has come.
    return changed_.wait_for(lock, std::chrono::seconds(60), [&] { return calls_ > 0; });
  }
  // Has to run before a further Load in the same test: with calls_ still at 1, Wait would return
  // at once with the old outcome, and the count would reach 2.
  void Reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_ = 0;
    succeeded_ = false;
    failure_.clear();
  }
  int calls() {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
  }
  bool succeeded() {
    std::lock_guard<std::mutex> lock(mutex_);
    return succeeded_;
  }
  std::string failure() {
    std::lock_guard<std::mutex> lock(mutex_);
    return failure_;
  }

 private:
  // Guards the three values below, which the application thread writes and the test thread reads;
  // that is why the getters lock and return copies.
  std::mutex mutex_;
  std::condition_variable changed_;
  int calls_ = 0;
  bool succeeded_ = false;
  std::string failure_;
};

class OpenSearchDownload : public ::testing::Test {
 protected:
  ~OpenSearchDownload() override {
    // Destroys the loader on the thread that made it, while provider_ and told_, to which it was
    // given pointers, still exist. The queue is flushed afterwards, before the members go.
    ovtest::RunOnAppThread([&] { loader_.reset(); });
    ovtest::FlushQueue(ThreadQueueIE::Instance());
  }
  // Loads |url| into a fresh provider and waits for the listener.
  void Load(const std::u16string& url) {
    ovtest::RunOnAppThread([&] {
      provider_ = std::make_unique<OpenSearchProvider>(SearchProvider::kTypeOpenSearch, u"",
                                                        u"", SearchProviderIcon());
      // There is no separate start call: constructing the loader sets it going. The listener is
      // attached within the same application-thread task, ahead of any completion that thread
      // delivers later.
      loader_ = std::make_unique<OpenSearchLoader>(url, true, provider_.get());
      loader_->listener = &told_;
    });
    ASSERT_TRUE(told_.Wait());
    // Nothing more comes.
    ovtest::FlushQueue(ThreadQueueIE::Instance());
    // Counted after the flush, so a repeated notification still in the queue would show up as 2.
    EXPECT_EQ(told_.calls(), 1);
  }
  std::u16string At(const std::string& path) { return Utf8ToWideString(server_.Url(path)); }

  TestHttpServer server_;
  Told told_;
  std::unique_ptr<OpenSearchProvider> provider_;
  std::unique_ptr<OpenSearchLoader> loader_;
};

TEST_F(OpenSearchDownload, ADescriptionFillsInTheProvider) {
  server_.Route("/opensearch.xml",
                TestHttpServer::Response::Text(WithImages(Image("16", "16", "http://i.example/16.png")),
                                               "application/opensearchdescription+xml"));
  Load(At("/opensearch.xml"));
  EXPECT_TRUE(told_.succeeded()) << told_.failure();
  ovtest::RunOnAppThread([&] {
    // Load passes true to the constructor, and the flag has to be set still when the load is over.
    EXPECT_TRUE(loader_->defaultFlag);
    EXPECT_EQ(loader_->request, nullptr);
    EXPECT_EQ(provider_->GetName(), u"Videos");
    EXPECT_EQ(provider_->GetUrl(), u"http://videos.example/rss?q={searchTerms}");
    EXPECT_EQ(provider_->GetIcon(), SearchProviderIcon::FromUrl(u"http://i.example/16.png"));
  });
  auto requests = server_.RequestsFor("/opensearch.xml");
  // Stops the test when the count is wrong, since the next lines index the first request.
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].Header("Connection"), "close");
}

TEST_F(OpenSearchDownload, AnythingButAUsableDescriptionLeavesTheProviderAsItWas) {
  server_.Route("/missing.xml", TestHttpServer::Response::Status(404, "gone"));
  server_.Route("/empty.xml", TestHttpServer::Response::Text("", "text/xml"));
  server_.Route("/html.xml", TestHttpServer::Response::Text("<html><p>search<p>", "text/html"));
  server_.Route("/rss.xml", TestHttpServer::Response::Text(
                                "<rss version=\"2.0\"><channel/></rss>", "text/xml"));
  // Well-formed but past the cap: the download stops there.
  std::string huge = WithImages(Image("16", "16", "http://i.example/16.png"));
  // The filler is an XML comment placed just before the end tag, so the text would be a usable
  // description but for its size. The comment alone is 7 characters longer than the cap.
  huge.insert(huge.find("</OpenSearchDescription>"),
              "<!--" + std::string(OpenSearchLoader::kMaxDescriptionBytes, 'x') + "-->");
  server_.Route("/huge.xml", TestHttpServer::Response::Text(huge, "text/xml"));
  struct Case {
    std::u16string url;
    // A fragment to be found somewhere in the failure text, not the whole message.
    const char* reason;
  } cases[] = {
      {At("/missing.xml"), "HTTP status 404"},
      {At("/empty.xml"), "empty"},
      {At("/html.xml"), "not well-formed"},
      {At("/rss.xml"), "not an OpenSearch description"},
      {At("/huge.xml"), "larger than"},
      {Utf8ToWideString(TestHttpServer::ClosedUrl("/opensearch.xml")), "download failed"},
      // Never read, and the listener still hears of it.
      {u"file:///etc/passwd", "not an http or https URL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8String(c.url));
    told_.Reset();
    Load(c.url);
    EXPECT_FALSE(told_.succeeded());
    EXPECT_NE(told_.failure().find(c.reason), std::string::npos) << told_.failure();
    ovtest::RunOnAppThread([&] {
      EXPECT_EQ(provider_->GetName(), u"");
      EXPECT_EQ(provider_->GetUrl(), u"");
      EXPECT_EQ(provider_->GetIcon(), SearchProviderIcon());
      // The loader was given a bare pointer to provider_, and the next Load replaces provider_
      // before loader_, so the old loader has to go first.
      loader_.reset();
    });
  }
}

}  // namespace
}  // namespace lumetra
