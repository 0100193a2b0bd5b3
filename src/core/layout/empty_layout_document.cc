/*
 * Builds the placeholder from XML text held in the code, with a function-local static pointer as
 * its cache.
 */
#include "src/core/layout/empty_layout_document.h"

#include <string_view>

#include "src/core/app/xml_document.h"
#include "src/core/layout/layout_reader.h"

namespace orvella_layout {

namespace {

constexpr std::string_view kEmptyLayoutXml =
    "<?xml version=\"1.0\"?>"
    "<xul:window xmlns:xul=\"http://www.mozilla.org/keymaster/gatekeeper/there.is.only.xul\">"
    "<xul:box/></xul:window>";

}  // namespace

OvLayoutPtr EmptyLayoutDocument() {
  // Never destroyed: layers may still hold it while statics go.
  static OvLayoutPtr* document = new OvLayoutPtr;
  // The test is on the pointer held, so a failed read leaves it null and the next call parses
  // again.
  if (!*document) {
    const lumetra::DomDocumentPtr xml = lumetra::LoadXmlDocumentFromBytes(0, kEmptyLayoutXml);
    if (xml)
      *document = ParseLayout(xml->GetDocumentElement(), u"", u"");
  }
  return *document;
}

}  // namespace orvella_layout
