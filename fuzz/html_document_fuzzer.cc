#include <cstddef>
#include <cstdint>
#include <string_view>

#include "src/core/app/dom_document.h"
#include "src/win/dom_document_win.h"

// Any page parses (or is refused) and its tree reads without fault, also
// after the document is released.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  lumetra::DomDocumentPtr doc = lumetra::ParseHtmlDocument(bytes);
  if (!doc) return 0;
  lumetra::DomNodeList all;
  doc->GetElementsByTagName(u"*", all);
  for (const lumetra::DomNodePtr& node : all) {
    node->GetText();
    node->GetAttribute(u"href");
  }
  doc->GetXml();
  doc.reset();
  for (const lumetra::DomNodePtr& node : all) node->GetText();
  return 0;
}
