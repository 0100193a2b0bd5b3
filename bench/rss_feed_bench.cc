// Reading a 5,000-item Media RSS page: the whole reader (parse, rank the
// contents, regroup them, write each item's text) against parsing the same
// bytes with libxml2 alone. Each is repeated, the repetitions of the two
// run in a shuffled order so that both meet the same load on a shared
// machine, and the program ends with the reader's median items/s over
// libxml2's.

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include <benchmark/benchmark.h>
#include <libxml/parser.h>

#include "bench/media_rss_page.h"
#include "src/core/app/dom_loader.h"
#include "src/core/feeds/rss_content_feed.h"

namespace {

constexpr int kItems = 5000;

const std::vector<uint8_t>& MediaRssPage() {
  static const std::vector<uint8_t> bytes = [] {
    const std::string xml = ovbench::MediaRssPage(kItems);
    return std::vector<uint8_t>(xml.begin(), xml.end());
  }();
  return bytes;
}

constexpr char16_t kFeedUrl[] = u"http://feeds.example/photos/feed.xml";

// The whole reader once, the feed and its items freed again; false when
// items were lost.
bool ReadOnce(const std::vector<uint8_t>& bytes) {
  auto feed = std::make_shared<lumetra::RssContentFeed>(kFeedUrl);
  feed->Initialize();
  feed->LoadFromDocument(lumetra::ParseDocumentBytes(bytes, false), kFeedUrl);
  if (feed->GetItems().size() != kItems) return false;
  benchmark::DoNotOptimize(feed->GetItems().back()->mediaRss.size());
  return true;
}

void ParseOnceWithLibXml2(const std::vector<uint8_t>& bytes) {
  xmlDocPtr doc = xmlReadMemory(reinterpret_cast<const char*>(bytes.data()),
                                static_cast<int>(bytes.size()), nullptr, nullptr,
                                XML_PARSE_NONET);
  benchmark::DoNotOptimize(doc);
  xmlFreeDoc(doc);
}

void BM_ReadMediaRssPage(benchmark::State& state) {
  const std::vector<uint8_t>& bytes = MediaRssPage();
  for (auto _ : state) {
    if (!ReadOnce(bytes)) state.SkipWithError("items lost");
  }
  state.SetItemsProcessed(state.iterations() * kItems);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_ReadMediaRssPage)->Unit(benchmark::kMillisecond);

void BM_LibXml2ParseOnly(benchmark::State& state) {
  const std::vector<uint8_t>& bytes = MediaRssPage();
  for (auto _ : state) ParseOnceWithLibXml2(bytes);
  state.SetItemsProcessed(state.iterations() * kItems);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_LibXml2ParseOnly)->Unit(benchmark::kMillisecond);


// Prints the runs as usual, then the ratio of the two medians.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (run.run_type == Run::RT_Aggregate && !median) continue;
      auto rate = run.counters.find("items_per_second");
      if (rate != run.counters.end()) rates_[run.run_name.function_name] = rate->second.value;
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    auto reader = rates_.find("BM_ReadMediaRssPage");
    auto library = rates_.find("BM_LibXml2ParseOnly");
    if (reader == rates_.end() || library == rates_.end() || library->second <= 0) return;
    std::printf("reader/libxml2 items/s (medians): %.3f\n", reader->second / library->second);
  }

 private:
  std::map<std::string, double> rates_;
};

}  // namespace

int main(int argc, char** argv) {
  // Defaults first, so that what is given on the command line wins.
  std::vector<char*> args{argv[0]};
  std::string defaults[] = {"--benchmark_repetitions=8", "--benchmark_enable_random_interleaving=true",
                            "--benchmark_report_aggregates_only=true"};
  for (std::string& option : defaults) args.push_back(option.data());
  for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
