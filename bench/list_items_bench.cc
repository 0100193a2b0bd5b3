// A feed visit end to end: "orvella-browser --list-items" on a 10,000-item
// Media RSS feed served from the loopback server (start-up, the browser's
// fetch and preview, the plug-in finding, fetching and reading the feed, the
// listing), its wall time and peak resident memory, next to the reader alone
// on the same bytes in this process. "x_reader" is the end-to-end time as a
// multiple of the reader's, the two timed in turn.

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/media_rss_page.h"
#include "src/core/app/dom_loader.h"
#include "src/core/feeds/rss_content_feed.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_home.h"
#include "tests/support/test_http_server.h"

namespace {

constexpr int kItems = 10000;
constexpr double kKbPerMb = 1024.0;

const std::string& FeedText() {
  static const std::string text = ovbench::MediaRssPage(kItems);
  return text;
}

ovtest::TestHttpServer& Server() {
  static ovtest::TestHttpServer* server = [] {
    auto* made = new ovtest::TestHttpServer;
    made->Route("/feed.xml",
                ovtest::TestHttpServer::Response::Text(FeedText(), "application/rss+xml"));
    return made;
  }();
  return *server;
}

long PeakResidentKb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// Parses and reads the same bytes as the plug-in does once they arrived, and
// drops the feed again; the seconds it took.
double ReadOnce(const std::vector<uint8_t>& bytes, benchmark::State& state) {
  const std::u16string url = u"http://127.0.0.1/feed.xml";
  const auto start = std::chrono::steady_clock::now();
  auto feed = std::make_shared<lumetra::RssContentFeed>(url);
  feed->Initialize();
  feed->LoadFromDocument(lumetra::ParseDocumentBytes(bytes, false), url);
  if (feed->GetItems().size() != kItems)
    state.SkipWithError("items lost");
  feed.reset();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

const std::vector<uint8_t>& FeedBytes() {
  static const std::vector<uint8_t> bytes(FeedText().begin(), FeedText().end());
  return bytes;
}

void BM_ReaderAlone(benchmark::State& state) {
  double seconds = 0;
  for (auto _ : state)
    seconds += ReadOnce(FeedBytes(), state);
  state.counters["peak_resident_MB"] = PeakResidentKb() / kKbPerMb;
  state.SetItemsProcessed(state.iterations() * kItems);
  benchmark::DoNotOptimize(seconds);
}
BENCHMARK(BM_ReaderAlone)->Unit(benchmark::kMillisecond)->UseRealTime();

// The program's own peak, through "peak-memory": spawned straight from this
// process it would count this process's peak as well.
long PeakOfRun(const std::string& report) {
  std::ifstream in(report);
  long kb = 0;
  in >> kb;
  return kb;
}

// Each visit is paired with one pass of the reader alone, taken right after
// it, so that "x_reader" compares the two at the machine's same pace.
void BM_ListItemsEndToEnd(benchmark::State& state) {
  ovtest::TempHome home;  // the plug-in keeps its settings there
  const std::string url = Server().Url("/feed.xml");
  const std::string report = (home.root() / "peak-kb").string();
  ReadOnce(FeedBytes(), state);  // the reader's memory warm, as in its own benchmark
  long peak_kb = 0;
  double seconds = 0;
  double reader_seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    ovtest::ProgramResult run = ovtest::RunProgram({ovtest::BuiltProgram("peak-memory"), report,
                                                    ovtest::BuiltProgram("orvella-browser"),
                                                    "--list-items", url},
                                                   {}, 120);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (run.exit_code != 0 || std::count(run.out.begin(), run.out.end(), '\n') != kItems) {
      state.SkipWithError(("the listing failed: " + run.err).c_str());
      break;
    }
    peak_kb = std::max(peak_kb, PeakOfRun(report));
    state.PauseTiming();
    reader_seconds += ReadOnce(FeedBytes(), state);
    state.ResumeTiming();
  }
  state.counters["peak_resident_MB"] = peak_kb / kKbPerMb;
  if (reader_seconds > 0)
    state.counters["x_reader"] = seconds / reader_seconds;
  state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_ListItemsEndToEnd)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(6);

}  // namespace
