// The live page's costs: parsing a large page into the mutable tree next to
// gumbo parsing it alone (the ratio is what our tree adds), loading a page
// with its scripts, and a script loop reaching the DOM.

#include <string>

#include <benchmark/benchmark.h>
#include <gumbo.h>

#include "platform/browser/html_document.h"
#include "platform/browser/page.h"

namespace ovp {
namespace {

std::string GalleryPage(int items) {
  std::string html = "<!DOCTYPE html><html><head><title>Gallery</title></head><body><div id=g>";
  for (int i = 0; i < items; ++i) {
    const std::string n = std::to_string(i);
    html += "<div class='cell c" + n + "'><a href='/photo/" + n + "'><img src='/img/" + n +
            ".jpg' data-rect='0,0,100,100'></a><p>Photo <b>" + n + "</b> caption</p></div>";
  }
  return html + "</div></body></html>";
}

void BM_GumboAlone(benchmark::State& state) {
  const std::string html = GalleryPage(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    GumboOutput* output = gumbo_parse_with_options(&kGumboDefaultOptions, html.data(), html.size());
    benchmark::DoNotOptimize(output);
    gumbo_destroy_output(&kGumboDefaultOptions, output);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * html.size()));
}
BENCHMARK(BM_GumboAlone)->Arg(100)->Arg(2000);

void BM_LiveTreeParse(benchmark::State& state) {
  const std::string html = GalleryPage(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto document = HtmlDocument::Parse(html, "http://127.0.0.1/");
    benchmark::DoNotOptimize(document);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * html.size()));
}
BENCHMARK(BM_LiveTreeParse)->Arg(100)->Arg(2000);

void BM_PageWithScript(benchmark::State& state) {
  const std::string html =
      GalleryPage(200) +
      "<script>var n = 0; var imgs = document.getElementsByTagName('img');"
      "for (var i = 0; i < imgs.length; ++i) n += imgs[i].getAttribute('src').length;</script>";
  for (auto _ : state) {
    auto page = Page::FromMarkup(html, "http://127.0.0.1/");
    benchmark::DoNotOptimize(page);
  }
}
BENCHMARK(BM_PageWithScript);

}  // namespace
}  // namespace ovp
