// Builds a description's text from bytes and lays it out: byte 0 is the box
// width, byte 1 picks an occluder from bytes 2 to 5; in the rest 0x01 starts
// a bold span, 0x02 a line break, 0x03 a paragraph, 0x04 an embedded node
// sized by the next two bytes. Each piece also goes through the parsers.
// The layout must end and every laid-out piece must lie inside the text.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "src/core/layout/layout_context.h"
#include "src/core/layout/render_context.h"
#include "src/core/layout/style_values.h"
#include "src/core/layout/text_container_node.h"
#include "src/core/layout/text_layout.h"

namespace {

using namespace orvella_layout;

class SizedNode : public Node {
 public:
  SizedNode(float w, float h) : size_{w, h} {}
  void Measure(LayoutContext&, const LayoutConstraints&, MeasureResult& r) const override {
    r.preferred_size = r.size = size_;
  }

 private:
  LayoutSize size_;
};

class Box : public Description {
 public:
  void Measure(LayoutContext&, const LayoutConstraints&, MeasureResult&) const override {}
};

void Parse(const std::string& text) {
  lumetra::Color color;
  float width = 0;
  ParseLength(text, 0);
  ParseNumber(text, 0);
  ParsePercent(text);
  ParseInteger(text);
  ParseColor(text, color);
  ParseBorderShorthand(text, width, color);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 6)
    return 0;
  Box description;
  description.SetProperty("text-align", (data[1] & 2) ? "justify" : "center");
  Span root;
  Node* parent = &root;
  std::string piece;
  auto flush = [&] {
    Parse(piece);
    parent->AddChild(std::make_unique<Text>(piece));
    piece.clear();
  };
  for (size_t i = 6; i < size; ++i) {
    const char c = static_cast<char>(data[i]);
    if (c >= 1 && c <= 4)
      flush();
    if (c == 1) {
      parent = root.AddChild(std::make_unique<Span>());
      parent->SetProperty("font-weight", "bold");
    } else if (c == 2) {
      root.AddChild(std::make_unique<LineBreak>());
      parent = &root;
    } else if (c == 3) {
      parent = root.AddChild(std::make_unique<Paragraph>());
    } else if (c == 4 && i + 2 < size) {
      auto node = std::make_unique<SizedNode>(data[i + 1], data[i + 2] % 40);
      root.AddChild(std::make_unique<EmbeddedNode>(std::move(node)))->set_owner(&description);
      i += 2;
    } else if (c > 4 || c == 0) {
      piece += c;
    }
  }
  flush();
  root.BuildTextRuns();

  DefaultMeasurementRenderContext measuring;
  LayoutContext context(&measuring);
  const std::vector<LmRect> occluders = {LmRect{float(data[2]), float(data[3]), float(data[4]),
                                                float(data[5])}};
  TextFlowState cursor(root.runs());
  TextBoxRendering box;
  ComputeTextLayout(context, data[0], kUnboundedSize, (data[1] & 1) ? &occluders : nullptr,
                    description, cursor, box);
  for (const LineRendering& line : box.lines) {
    for (const LineItem& item : line.items) {
      if (item.start > item.end || item.end > root.text().size())
        __builtin_trap();
    }
  }
  return 0;
}
