/*
 * Times loading an XML feed and an HTML page through the lumetra document functions, each beside
 * the bare parser (libxml2 or gumbo) on identical generated text. The input is built before the
 * timed loop, and its size follows the benchmark's argument. Each parsing pair reports bytes per
 * second, so its two results compare directly as long as both keep the same argument. A further
 * benchmark loads a feed once and times only finding its items and reading their text.
 */
#include <string>

#include <benchmark/benchmark.h>
#include <gumbo.h>
#include <libxml/parser.h>

#include "src/core/app/dom_document.h"
#include "src/core/app/xml_document.h"
#include "src/win/dom_document_win.h"

namespace {

// The &amp; in every description makes the parser decode an entity per item, and the media prefix
// makes it resolve a namespace.
std::string Feed(int items) {
  std::string xml =
      "<?xml version=\"1.0\"?><rss version=\"2.0\" xmlns:media=\"http://search.yahoo.com/mrss/\">"
      "<channel><title>Photos</title>";
  for (int i = 0; i < items; ++i) {
    const std::string n = std::to_string(i);
    xml += "<item><title>Picture " + n + "</title><link>http://site.example/p/" + n +
           "</link><description>A picture &amp; its story</description><media:content url=\""
           "http://site.example/i/" + n + ".jpg\" type=\"image/jpeg\"/></item>\n";
  }
  return xml + "</channel></rss>";
}

std::string Page(int images) {
  std::string html = "<html><head><title>Album</title></head><body><div class=album>";
  for (int i = 0; i < images; ++i) {
    const std::string n = std::to_string(i);
    html += "<div class=photo><a href=\"/p/" + n + "\"><img src=\"/t/" + n +
            ".jpg\"></a><span>Picture " + n + "</span></div>\n";
  }
  return html + "</div></body></html>";
}

void BM_LoadXmlDocument(benchmark::State& state) {
  const std::string xml = Feed(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    lumetra::DomDocumentPtr doc = lumetra::LoadXmlDocumentFromBytes(0, xml);
    benchmark::DoNotOptimize(doc);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * xml.size()));
}
BENCHMARK(BM_LoadXmlDocument)->Arg(200);

void BM_RawLibxml2Parse(benchmark::State& state) {
  const std::string xml = Feed(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    // XML_PARSE_NONET forbids network access during the parse.
    xmlDocPtr doc = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), nullptr, nullptr,
                                  XML_PARSE_NONET);
    benchmark::DoNotOptimize(doc);
    // Freed within the iteration, so teardown is part of the measured time and trees do not pile
    // up across iterations.
    xmlFreeDoc(doc);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * xml.size()));
}
BENCHMARK(BM_RawLibxml2Parse)->Arg(200);

void BM_ReadFeedItems(benchmark::State& state) {
  lumetra::DomDocumentPtr doc =
      lumetra::LoadXmlDocumentFromBytes(0, Feed(static_cast<int>(state.range(0))));
  for (auto _ : state) {
    lumetra::DomNodeList items;
    doc->GetElementsByTagName(u"item", items);
    size_t total = 0;
    // Summing the lengths makes the result depend on every item's text, so no read can be dropped
    // as unused.
    for (const auto& item : items) total += item->GetText().size();
    benchmark::DoNotOptimize(total);
  }
}
BENCHMARK(BM_ReadFeedItems)->Arg(200);

void BM_ParseHtmlDocument(benchmark::State& state) {
  const std::string html = Page(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    lumetra::DomDocumentPtr doc = lumetra::ParseHtmlDocument(html);
    benchmark::DoNotOptimize(doc);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * html.size()));
}
BENCHMARK(BM_ParseHtmlDocument)->Arg(200);

void BM_RawGumboParse(benchmark::State& state) {
  const std::string html = Page(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    // Gumbo's tree points into the source text, so html has to outlive output; it is declared
    // outside the loop.
    GumboOutput* output = gumbo_parse_with_options(&kGumboDefaultOptions, html.data(), html.size());
    benchmark::DoNotOptimize(output);
    // Needs the same options as the parse, because they carry the deallocator matching the
    // allocator that built the tree.
    gumbo_destroy_output(&kGumboDefaultOptions, output);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * html.size()));
}
BENCHMARK(BM_RawGumboParse)->Arg(200);

}  // namespace
