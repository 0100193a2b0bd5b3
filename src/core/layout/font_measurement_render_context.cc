/*
 * Passes the text range on to MeasureTextInFont with the one font held; without a font every text
 * measures as the empty default.
 */
#include "src/core/layout/font_measurement_render_context.h"

#include "src/core/render/atlas_font.h"

namespace lumetra {

FontMeasurementRenderContext::FontMeasurementRenderContext(AtlasFont* font) : font_(font) {}

orvella_layout::TextMeasurement FontMeasurementRenderContext::MeasureText(
    const std::string& text, size_t start, size_t end, const orvella_layout::TextStyle&) {
  if (!font_)
    return orvella_layout::TextMeasurement{};
  return orvella_layout::MeasureTextInFont(*font_, text, start, end);
}

}  // namespace lumetra
