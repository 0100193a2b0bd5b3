#pragma once

// What the layout engine asks of whoever shows a layout: media sizes and
// text metrics while measuring, and, in one rendering pass, the boxes, media,
// text runs, tooltips, buttons and text fields to show. The layout layer
// turns the drawing calls into element layers; measuring contexts answer the
// two questions and ignore the rest.
//
// Drawing calls name their element (UTF-8, made from the node's id, empty for
// a node without one); the same name in two passes means the same element.
// Rectangles are (x, y, width, height) in layout units.
//
// Threading: DefaultMeasurementRenderContext measures on the layout workers;
// each MeasureText takes the font registry's shared lock and gives it back
// before it returns. FontMeasurementRenderContext and the layout layer are
// used on the application thread only.

#include <cstddef>
#include <string>

#include "src/core/layout/layout_action.h"
#include "src/core/layout/layout_geometry.h"
#include "src/core/render/color.h"

namespace lumetra {
class AtlasFont;
}

namespace orvella_layout {

class Content;
class Node;
struct TextStyle;

struct TextMeasurement {
  LayoutSize size;        // advance width of the range, line height
  float descent = 0;      // distance of the baseline above the line's bottom
  float line_height = 0;
};

class RenderContext {
 public:
  virtual ~RenderContext();

  // The natural pixel size of a Content or Button node's media; (0, 0) when
  // unknown.
  virtual LayoutSize GetMediaNaturalSize(const std::string& node_id, const Node& node) = 0;
  // The UTF-8 bytes [start, end) of |text| in |style|.
  virtual TextMeasurement MeasureText(const std::string& text, size_t start, size_t end,
                                      const TextStyle& style) = 0;

  // A pass over the whole layout's rectangle starts.
  virtual void BeginRender(const LmRect& rect) = 0;
  virtual void FillRect(const std::string& name, const LmRect& rect,
                        const lumetra::Color& color) = 0;
  virtual void GradientRect(const std::string& name, const LmRect& rect,
                            const lumetra::Color& first, const lumetra::Color& second,
                            float angle) = 0;
  virtual void OutlineRect(const std::string& name, const LmRect& rect, float line_width,
                           const lumetra::Color& color) = 0;
  // The node's media in |rect|; |max_pixel_size| (0, 0) when not limited.
  virtual void DrawContent(const std::string& name, const LmRect& rect, float opacity,
                           bool repeat, const Content& node,
                           const LayoutSize& max_pixel_size) = 0;
  // The text runs up to EndTextBox belong to a text box with this content
  // rectangle.
  virtual void BeginTextBox(const std::string& name, const LmRect& rect) = 0;
  // One placed text piece, |rect| relative to the text box; |link| is the
  // action list of the piece's link, or null.
  virtual void DrawTextRun(const LmRect& rect, const TextStyle& style, const std::string& text,
                           size_t start, size_t end, const LayoutActionList* link) = 0;
  virtual void EndTextBox() = 0;
  virtual void DrawTooltip(const std::string& name, const LmRect& rect,
                           const std::string& text) = 0;
  // An image button: images for the normal, hover, pressed and clicked
  // states; |tooltip| is the node's own "alt-text".
  virtual void DrawButton(const std::string& name, const LmRect& rect, const std::string& image,
                          const std::string& hover_image, const std::string& pressed_image,
                          const std::string& clicked_image, bool animate_mouse_out,
                          const std::string& tooltip, const LayoutActionList& actions) = 0;
  virtual void DrawTextField(const std::string& name, const LmRect& rect,
                             const std::string& text, const TextStyle& style,
                             bool action_on_enter, const LayoutActionList& actions) = 0;
  virtual void EndRender() = 0;
};

// Empty drawing bodies and unknown media sizes, so that a measuring context
// overrides only what it needs.
class RenderContextAdapter : public RenderContext {
 public:
  LayoutSize GetMediaNaturalSize(const std::string& node_id, const Node& node) override;
  void BeginRender(const LmRect& rect) override;
  void FillRect(const std::string& name, const LmRect& rect,
                const lumetra::Color& color) override;
  void GradientRect(const std::string& name, const LmRect& rect, const lumetra::Color& first,
                    const lumetra::Color& second, float angle) override;
  void OutlineRect(const std::string& name, const LmRect& rect, float line_width,
                   const lumetra::Color& color) override;
  void DrawContent(const std::string& name, const LmRect& rect, float opacity, bool repeat,
                   const Content& node, const LayoutSize& max_pixel_size) override;
  void BeginTextBox(const std::string& name, const LmRect& rect) override;
  void DrawTextRun(const LmRect& rect, const TextStyle& style, const std::string& text,
                   size_t start, size_t end, const LayoutActionList* link) override;
  void EndTextBox() override;
  void DrawTooltip(const std::string& name, const LmRect& rect, const std::string& text) override;
  void DrawButton(const std::string& name, const LmRect& rect, const std::string& image,
                  const std::string& hover_image, const std::string& pressed_image,
                  const std::string& clicked_image, bool animate_mouse_out,
                  const std::string& tooltip, const LayoutActionList& actions) override;
  void DrawTextField(const std::string& name, const LmRect& rect, const std::string& text,
                     const TextStyle& style, bool action_on_enter,
                     const LayoutActionList& actions) override;
  void EndRender() override;
};

// The range laid out in |font| without drawing: its advance, the font's
// line height and descent.
TextMeasurement MeasureTextInFont(const lumetra::AtlasFont& font, const std::string& text,
                                  size_t start, size_t end);

// True when the font registry makes a font of |family| in a default style
// and that font's family is |family|; the font is released at once. The layout reader maps "font-family" lists
// with it.
bool FontFamilyHasFont(const std::string& family);

// Measures text with the program's fonts and draws nothing: the context of
// layout work off the application thread.
class DefaultMeasurementRenderContext : public RenderContextAdapter {
 public:
  // The natural size of media nobody has loaded: 4 by 3, so off-screen
  // layout gives unknown media a 4:3 shape.
  LayoutSize GetMediaNaturalSize(const std::string& node_id, const Node& node) override;
  // The style's font from the registry; all zero when none can be made.
  TextMeasurement MeasureText(const std::string& text, size_t start, size_t end,
                              const TextStyle& style) override;
};

}  // namespace orvella_layout
