// Reads arbitrary bytes as a layout document and, when the reader accepts
// it, lays it out and renders it: neither may crash or run without end.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "src/core/app/xml_document.h"
#include "src/core/layout/layout_context.h"
#include "src/core/layout/layout_reader.h"
#include "src/core/layout/node.h"
#include "src/core/layout/render_context.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace orvella_layout;
  const lumetra::DomDocumentPtr doc = lumetra::LoadXmlDocumentFromBytes(
      0, std::string_view(reinterpret_cast<const char*>(data), size));
  if (!doc)
    return 0;
  const OvLayoutPtr layout =
      ParseLayout(doc->GetDocumentElement(), u"http://feeds.example/", u"http://cdn.example/");
  if (!layout)
    return 0;
  DefaultMeasurementRenderContext measuring;
  LayoutContext context(&measuring);
  LayoutConstraints constraints;
  constraints.max_rect = LmRect{0, 0, 640, 480};
  MeasureResult result;
  context.Measure(*layout->root, constraints, result);
  context.Render(LmRect{0, 0, 640, 480});
  return 0;
}
