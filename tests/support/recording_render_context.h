#pragma once

// A layout render context that measures text with fixed metrics and writes
// every drawing call down as one line of text, so layout passes are checked
// against exact widths and a log instead of fonts and pixels.
//
// Metrics per character, times the style's size: 0.5 advance (0.6 bold, or
// the value set for that code point in |advances|), nothing for control
// characters and U+200B; line height 1.2, descent 0.3 of the size. With
// |has_font| false every measurement is zero, as with no font at all.

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "src/core/layout/render_context.h"
#include "src/core/render/text_style.h"

namespace ovtest {

class RecordingRenderContext : public orvella_layout::RenderContext {
 public:
  bool has_font = true;
  // Advance per code point, as a fraction of the size, in place of 0.5.
  std::map<uint32_t, float> advances;
  // Natural sizes of media by node id; (0, 0) for the others.
  std::map<std::string, orvella_layout::LayoutSize> media_sizes;

  // One line per drawing call, in call order.
  std::vector<std::string> calls;
  int measure_calls = 0;

  orvella_layout::LayoutSize GetMediaNaturalSize(const std::string& node_id,
                                                 const orvella_layout::Node& node) override;
  orvella_layout::TextMeasurement MeasureText(const std::string& text, size_t start, size_t end,
                                              const orvella_layout::TextStyle& style) override;
  void BeginRender(const orvella_layout::LmRect& rect) override;
  void FillRect(const std::string& name, const orvella_layout::LmRect& rect,
                const lumetra::Color& color) override;
  void GradientRect(const std::string& name, const orvella_layout::LmRect& rect,
                    const lumetra::Color& first, const lumetra::Color& second,
                    float angle) override;
  void OutlineRect(const std::string& name, const orvella_layout::LmRect& rect, float line_width,
                   const lumetra::Color& color) override;
  void DrawContent(const std::string& name, const orvella_layout::LmRect& rect, float opacity,
                   bool repeat, const orvella_layout::Content& node,
                   const orvella_layout::LayoutSize& max_pixel_size) override;
  void BeginTextBox(const std::string& name, const orvella_layout::LmRect& rect) override;
  void DrawTextRun(const orvella_layout::LmRect& rect, const orvella_layout::TextStyle& style,
                   const std::string& text, size_t start, size_t end,
                   const orvella_layout::LayoutActionList* link) override;
  void EndTextBox() override;
  void DrawTooltip(const std::string& name, const orvella_layout::LmRect& rect,
                   const std::string& text) override;
  void DrawButton(const std::string& name, const orvella_layout::LmRect& rect,
                  const std::string& image, const std::string& hover_image,
                  const std::string& pressed_image, const std::string& clicked_image,
                  bool animate_mouse_out, const std::string& tooltip,
                  const orvella_layout::LayoutActionList& actions) override;
  void DrawTextField(const std::string& name, const orvella_layout::LmRect& rect,
                     const std::string& text, const orvella_layout::TextStyle& style,
                     bool action_on_enter, const orvella_layout::LayoutActionList& actions) override;
  void EndRender() override;

  // The calls joined with line feeds.
  std::string Log() const;
};

// "(x y w h)" with the shortest form of each float.
std::string FormatRect(const orvella_layout::LmRect& rect);

}  // namespace ovtest
