// Loads small feeds from the loopback server, a fixed number at a time, as
// the feed and image loaders do: through HttpRequest alone, and through the
// document loader (fetch, parse on its thread, complete); reports requests/s.

#include <future>
#include <string>

#include <benchmark/benchmark.h>

#include "src/core/app/dom_loader.h"
#include "src/core/app/http_request.h"
#include "src/core/app/string_utils.h"
#include "src/ie/thread_queue_ie.h"
#include "tests/support/test_http_server.h"

namespace lumetra {
namespace {

// Must stay above zero, since the promise is set only when the count of ended loads reaches it.
// With 50 routes, 200 loads fetch each address four times per iteration.
constexpr int kFeeds = 200;
constexpr int kAtATime = 6;

// Only the title depends on n, so feeds 0 to 9 are one byte shorter than feeds 10 to 49 and the
// loads stay comparable.
std::string SmallFeed(int n) {
  std::string feed = "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>Feed " +
                     std::to_string(n) + "</title>";
  for (int i = 0; i < 10; ++i)
    feed += "<item><title>Item " + std::to_string(i) + "</title><link>http://127.0.0.1/" +
            std::to_string(i) + "</link></item>";
  return feed + "</channel></rss>";
}

// Keeps |kAtATime| loads running until |kFeeds| have ended; application
// thread only.
class Pacer {
 public:
  explicit Pacer(const ovtest::TestHttpServer& server) : server_(server) {}
  virtual ~Pacer() = default;

  void Start() {
    for (int i = 0; i < kAtATime; ++i)
      StartNext();
  }

  // A promise can be set only once, so each iteration needs a new Pacer. Setting it also publishes
  // the failure count to the benchmark thread, which reads it after the wait without a lock.
  std::promise<void> done;
  int failures = 0;

 protected:
  virtual void Launch(const std::string& url) = 0;

  // Call once per launched load. Each end starts one successor, so six stay in flight until the
  // 200th has started, then the rest drain. The benchmark thread may destroy this object once the
  // promise is set, so callers make this their last step.
  void Ended(bool ok) {
    if (!ok)
      ++failures;
    if (++ended_ == kFeeds)
      done.set_value();
    else
      StartNext();
  }

 private:
  void StartNext() {
    // The index wraps at the number of routes RunLoads registers: load 49 asks for /feed/49 and
    // load 50 for /feed/0 again. Change both numbers together.
    if (started_ < kFeeds)
      Launch(server_.Url("/feed/" + std::to_string(started_++ % 50)));
  }

  const ovtest::TestHttpServer& server_;
  int started_ = 0;
  int ended_ = 0;
};

// Plain requests.
class RequestLoads : public Pacer, public HttpRequest::Listener {
 public:
  using Pacer::Pacer;

 private:
  void Launch(const std::string& url) override {
    HttpRequest* request = HttpRequest::Create(Utf8ToWideString(url), u"GET");
    // The listener is set before sending so that no state change is missed.
    request->SetListener(this);
    request->Send();
  }

  void readyStateChanged(HttpRequest* request) override {
    if (request->GetReadyState() != HttpRequest::kReadyStateDone)
      return;
    // Starts at 0 so that a request that yields no status counts as a failure.
    int32_t status = 0;
    request->GetStatus(&status);
    request->Release();
    Ended(status == 200);
  }
};

// Fetched, parsed on the loader's thread and completed.
class DocumentLoads : public Pacer {
 public:
  using Pacer::Pacer;

 private:
  void Launch(const std::string& url) override {
    DomLoader* loader = DomLoader::Create(
        Utf8ToWideString(url), false, [this](DomLoaderResults& result) { Report(result); }, 0,
        nullptr);
    loader->Start();
  }

  void Report(DomLoaderResults& result) {
    // The parsed report is an intermediate step; counting it as well would end one load twice.
    if (result.status == DomLoaderResults::kParsed)
      return;
    result.loader->Cancel();
    Ended(result.status == DomLoaderResults::kCompleted);
  }
};

// Runs |Loads| over 50 feeds, 200 loads per iteration.
template <typename Loads>
void RunLoads(benchmark::State& state) {
  ovtest::TestHttpServer server;
  for (int i = 0; i < 50; ++i)
    server.Route("/feed/" + std::to_string(i),
                 ovtest::TestHttpServer::Response::Text(SmallFeed(i), "application/rss+xml"));
  for (auto _ : state) {
    Loads loads(server);
    std::future<void> finished = loads.done.get_future();
    // Starting on the application thread keeps the counters on one thread. Capturing by reference
    // works because the wait below keeps the object alive until the last load ends.
    ThreadQueueIE::Instance()->Post([&loads] { loads.Start(); });
    finished.wait();
    if (loads.failures)
      state.SkipWithError("a feed failed to load");
  }
  state.SetItemsProcessed(state.iterations() * kFeeds);
  state.counters["requests_per_second"] = benchmark::Counter(
      static_cast<double>(state.iterations() * kFeeds), benchmark::Counter::kIsRate);
}

void BM_LoadSmallFeeds(benchmark::State& state) {
  RunLoads<RequestLoads>(state);
}
// The benchmark thread mostly sleeps while other threads work, so its CPU time would say little;
// wall time also drives the rates.
BENCHMARK(BM_LoadSmallFeeds)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoadAndParseSmallFeeds(benchmark::State& state) {
  RunLoads<DocumentLoads>(state);
}
BENCHMARK(BM_LoadAndParseSmallFeeds)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace lumetra
