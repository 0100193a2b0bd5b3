// Feeds bytes to the live page's decoder and parser, then walks, serialises
// and re-parses what came out.

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/browser/html_document.h"
#include "platform/browser/page_fetcher.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::string text = ovp::PageFetcher::DecodeText(bytes, "");
  auto document = ovp::HtmlDocument::Parse(text, "http://127.0.0.1/");
  for (const auto& element : document->GetElementsByTagName("*")) {
    element->BoundingRect();
    element->InnerText();
  }
  const std::string html = document->root()->OuterHtml();
  document->ParseFragment(html.substr(0, 4096));
  return 0;
}
