/*
 * Supplies the do-nothing drawing calls of measuring contexts and measures text by laying it out
 * without a batch to fill. DefaultMeasurementRenderContext gets a font for the style, passes it to
 * MeasureTextInFont and releases it; FontFamilyHasFont borrows a font in the same way to look at
 * its family. Whatever is needed from a font is read before its release, and a failed Get needs no
 * release.
 */
#include "src/core/layout/render_context.h"

#include "src/core/render/atlas_font.h"
#include "src/core/render/text_style.h"

namespace orvella_layout {

RenderContext::~RenderContext() = default;

LayoutSize RenderContextAdapter::GetMediaNaturalSize(const std::string&, const Node&) {
  return LayoutSize{};
}
void RenderContextAdapter::BeginRender(const LmRect&) {}
void RenderContextAdapter::FillRect(const std::string&, const LmRect&, const lumetra::Color&) {}
void RenderContextAdapter::GradientRect(const std::string&, const LmRect&, const lumetra::Color&,
                                        const lumetra::Color&, float) {}
void RenderContextAdapter::OutlineRect(const std::string&, const LmRect&, float,
                                       const lumetra::Color&) {}
void RenderContextAdapter::DrawContent(const std::string&, const LmRect&, float, bool,
                                       const Content&, const LayoutSize&) {}
void RenderContextAdapter::BeginTextBox(const std::string&, const LmRect&) {}
void RenderContextAdapter::DrawTextRun(const LmRect&, const TextStyle&, const std::string&,
                                       size_t, size_t, const LayoutActionList*) {}
void RenderContextAdapter::EndTextBox() {}
void RenderContextAdapter::DrawTooltip(const std::string&, const LmRect&, const std::string&) {}
void RenderContextAdapter::DrawButton(const std::string&, const LmRect&, const std::string&,
                                      const std::string&, const std::string&,
                                      const std::string&, bool, const std::string&,
                                      const LayoutActionList&) {}
void RenderContextAdapter::DrawTextField(const std::string&, const LmRect&, const std::string&,
                                         const TextStyle&, bool, const LayoutActionList&) {}
void RenderContextAdapter::EndRender() {}

TextMeasurement MeasureTextInFont(const lumetra::AtlasFont& font, const std::string& text,
                                  size_t start, size_t end) {
  // The null batch means nothing is kept of the glyphs, so the colour passed is of no consequence.
  // Starting the pen at 0 makes its final position the advance width of the range.
  const lumetra::AtlasFont::TextExtent extent =
      font.LayoutText(text, start, end, 0, 0, lumetra::Color{1, 1, 1, 1}, false, false, nullptr);
  TextMeasurement m;
  // The height is that of the line, not of the glyphs present, so it does not vary with the
  // letters in the range.
  m.size = LayoutSize{extent.pen_x, extent.line_height};
  m.descent = extent.descent;
  m.line_height = extent.line_height;
  return m;
}

LayoutSize DefaultMeasurementRenderContext::GetMediaNaturalSize(const std::string&, const Node&) {
  return LayoutSize{4, 3};
}

TextMeasurement DefaultMeasurementRenderContext::MeasureText(const std::string& text,
                                                             size_t start, size_t end,
                                                             const TextStyle& style) {
  lumetra::AtlasFont* font = lumetra::AtlasFont::Get(style);
  if (!font)
    return TextMeasurement{};
  // The measurement is a value of its own, so it stays usable after the font is given back.
  const TextMeasurement m = MeasureTextInFont(*font, text, start, end);
  lumetra::AtlasFont::Release(font);
  return m;
}

bool FontFamilyHasFont(const std::string& family) {
  // Only the family is filled in; size, weight and the rest keep their defaults, so the answer is
  // about the family and not about a particular style of it.
  TextStyle style;
  style.family_set = true;
  style.family = family;
  lumetra::AtlasFont* font = lumetra::AtlasFont::Get(style);
  if (!font)
    return false;
  // A registry that substitutes another family for one it lacks has no
  // font of this family.
  const bool same = font->family() == family;
  // Released only after the comparison, because the family name is read from the font itself.
  lumetra::AtlasFont::Release(font);
  return same;
}

}  // namespace orvella_layout
