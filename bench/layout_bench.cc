// Laying out an item page: a layout document of about 200 nodes (rows of
// thumbnails, titles, captions with wrapping text and buttons), measured and
// rendered with the measuring context the layout workers use. The floor
// walks the same tree and reads each node's box properties, without
// measuring anything.

#include <string>

#include <benchmark/benchmark.h>

#include "src/core/app/xml_document.h"
#include "src/core/layout/layout_context.h"
#include "src/core/layout/layout_reader.h"
#include "src/core/layout/node.h"
#include "src/core/layout/render_context.h"

namespace {

using namespace orvella_layout;

// 1 root + 1 header + 22 rows of 9 nodes = 200 nodes.
std::string ItemPageXml() {
  // The prefixes used here are declared on the window element added at the end, so this text is
  // not well-formed XML by itself.
  std::string body =
      "<xul:vbox style='padding: 4px; background-color: #202020'>"
      "<xul:description style='font-size: 18px; -ov-text-truncate-mode: ellipsis'>"
      "Summer at the lake, every picture of the trip</xul:description>";
  // The nine nodes of a row are the row box, image, inner box, title, caption, button box, two
  // buttons and the narrow box at the end. The row number keeps every id unique.
  for (int row = 0; row < 22; ++row) {
    const std::string n = std::to_string(row);
    body += "<xul:hbox id='row" + n + "' align='center' style='margin: 2px'>"
            "<xul:image id='thumb" + n + "' src='t" + n + ".jpg' style='-ov-image-width: 120; "
            "-ov-image-height: 90; -ov-image-resize: scale-both'/>"
            "<xul:vbox flex='1' style='padding: 3px'>"
            "<xul:description id='title" + n + "' style='font-weight: bold; white-space: nowrap;"
            " -ov-text-truncate-mode: ellipsis'>Photo " + n + " of the summer album</xul:description>"
            "<xul:description id='caption" + n + "' flex='1'>A long caption that wraps over "
            "several lines of the cell, with <html:b xmlns:html='http://www.w3.org/1999/xhtml'>"
            "bold</html:b> words and a place name.</xul:description>"
            "<xul:hbox pack='end'>"
            "<ov:button id='like" + n + "' src='like.png'/>"
            "<ov:button id='send" + n + "' src='send.png' style='-ov-priority: 2'/>"
            "</xul:hbox></xul:vbox>"
            "<xul:hbox width='8' style='-ov-z-order: 1; background-color: #fff'/>"
            "</xul:hbox>";
  }
  body += "</xul:vbox>";
  return "<?xml version='1.0'?><xul:window "
         "xmlns:xul='http://www.mozilla.org/keymaster/gatekeeper/there.is.only.xul' "
         "xmlns:ov='http://schemas.orvella.net/layout/2008'>" + body + "</xul:window>";
}

// Parsed on the first call and shared by both benchmarks, which therefore work on the same tree.
// Both call it before their timed loops, so parsing is not measured.
OvLayoutPtr ItemPage() {
  static const OvLayoutPtr layout = [] {
    const lumetra::DomDocumentPtr doc = lumetra::LoadXmlDocumentFromBytes(0, ItemPageXml());
    return ParseLayout(doc->GetDocumentElement(), u"http://feeds.example/", u"");
  }();
  return layout;
}

// A node counts itself plus its descendants, so a leaf gives 1.
int64_t CountNodes(const Node& node) {
  int64_t count = 1;
  for (const auto& child : node.children())
    count += CountNodes(*child);
  return count;
}

void BM_LayoutItemPage(benchmark::State& state) {
  const OvLayoutPtr layout = ItemPage();
  DefaultMeasurementRenderContext measuring;
  for (auto _ : state) {
    // A new context for each pass keeps one layout's results from serving the next. The measuring
    // context is built outside the loop, so its construction is not timed.
    LayoutContext context(&measuring);
    LayoutConstraints constraints;
    // The styles ask for thumbnails 90 high with row margins of 2 above and below, so 22 rows need
    // about 22 * 94 = 2068, which leaves room for the header within 2400.
    constraints.max_rect = LmRect{0, 0, 800, 2400};
    MeasureResult result;
    // Measuring has to come first: rendering is given only a rectangle, no node, and relies on the
    // tree this context has just measured.
    context.Measure(*layout->root, constraints, result);
    context.Render(LmRect{0, 0, 800, 2400});
    benchmark::DoNotOptimize(result);
  }
  // Counted after the loop, so this extra walk adds nothing to the measured time.
  state.counters["nodes"] = static_cast<double>(CountNodes(*layout->root));
  state.counters["layouts/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LayoutItemPage);

// Visits a node before its children. The sum has no meaning of its own; it makes every property
// read count towards a result.
void Walk(const Node& node, float& sink) {
  const BoxProperties box = ReadBoxProperties(node);
  sink += box.margin + box.padding + box.width;
  for (const auto& child : node.children())
    Walk(*child, sink);
}

void BM_WalkItemPageFloor(benchmark::State& state) {
  const OvLayoutPtr layout = ItemPage();
  for (auto _ : state) {
    // Starts from zero in each pass so that all passes do the same additions; handing it over
    // below stops the compiler from dropping the walk.
    float sink = 0;
    Walk(*layout->root, sink);
    benchmark::DoNotOptimize(sink);
  }
  state.counters["nodes"] = static_cast<double>(CountNodes(*layout->root));
  // Comparable with layouts/s above: at 1,000 layouts/s and 10,000 walks/s, the walk would account
  // for a tenth of a layout's time.
  state.counters["walks/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WalkItemPageFloor);

}  // namespace
