#pragma once

// Measures every text in one given font, whatever its style, and draws
// nothing: the measuring context of the editable text layer, which lays its
// text out with the layout engine's line breaking. Application thread only.

#include <cstddef>
#include <string>

#include "src/core/layout/render_context.h"

namespace lumetra {

class AtlasFont;

class FontMeasurementRenderContext : public orvella_layout::RenderContextAdapter {
 public:
  // |font| is not owned and must outlive the context; its use is the
  // caller's, so measuring neither asks the registry nor releases it.
  explicit FontMeasurementRenderContext(AtlasFont* font);

  orvella_layout::TextMeasurement MeasureText(const std::string& text, size_t start, size_t end,
                                              const orvella_layout::TextStyle& style) override;

 private:
  AtlasFont* font_;
};

}  // namespace lumetra
