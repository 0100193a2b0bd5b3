#include <cstddef>
#include <cstdint>
#include <string_view>

#include "src/core/app/dom_document.h"
#include "src/core/app/dom_utils.h"
#include "src/core/app/xml_document.h"

// Any bytes either fail to load or give a tree that can be walked, searched
// and written out again.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  lumetra::DomDocumentPtr doc = lumetra::LoadXmlDocumentFromBytes(size % 2, bytes);
  if (!doc) return 0;
  lumetra::DomNodePtr root = doc->GetDocumentElement();
  lumetra::DomNodeList all;
  doc->GetElementsByTagName(u"*", all);
  for (const lumetra::DomNodePtr& node : all) {
    node->GetText();
    node->LookupPrefix(u"urn:x");
    lumetra::DomNodePtr copy = node->CloneNode(true);
    if (copy && root) root->AppendChild(copy);
  }
  doc->SelectNodes(u"//namespace::* | //@*", all);
  doc->GetXml();
  return 0;
}
