// Reading a 5,000-item Media RSS page: the whole reader (parse, rank the
// contents, regroup them, write each item's text) against parsing the same
// bytes with libxml2 alone.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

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

void BM_ReadMediaRssPage(benchmark::State& state) {
  const std::vector<uint8_t>& bytes = MediaRssPage();
  const std::u16string url = u"http://feeds.example/photos/feed.xml";
  for (auto _ : state) {
    auto feed = std::make_shared<lumetra::RssContentFeed>(url);
    feed->Initialize();
    feed->LoadFromDocument(lumetra::ParseDocumentBytes(bytes, false), url);
    if (feed->GetItems().size() != kItems)
      state.SkipWithError("items lost");
    benchmark::DoNotOptimize(feed->GetItems().back()->mediaRss.size());
  }
  state.SetItemsProcessed(state.iterations() * kItems);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_ReadMediaRssPage)->Unit(benchmark::kMillisecond);

void BM_LibXml2ParseOnly(benchmark::State& state) {
  const std::vector<uint8_t>& bytes = MediaRssPage();
  for (auto _ : state) {
    xmlDocPtr doc = xmlReadMemory(reinterpret_cast<const char*>(bytes.data()),
                                  static_cast<int>(bytes.size()), nullptr, nullptr,
                                  XML_PARSE_NONET);
    benchmark::DoNotOptimize(doc);
    xmlFreeDoc(doc);
  }
  state.SetItemsProcessed(state.iterations() * kItems);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_LibXml2ParseOnly)->Unit(benchmark::kMillisecond);

}  // namespace
