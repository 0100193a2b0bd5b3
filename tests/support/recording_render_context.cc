/*
 * Turns the render calls of a layout pass into lines of text in |calls|, and answers the pass's
 * size questions from fixed arithmetic and preset maps. Measuring and drawing are separate paths:
 * the size methods read settings made on the object and add no line, while the drawing methods
 * format their arguments and append the result. The formatting helpers are shared by many kinds of
 * line, so a change in one of them alters the text of them all. Begin and end calls are logged as
 * they come, with no check that they pair up.
 */
#include "tests/support/recording_render_context.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "src/core/app/utf.h"
#include "src/core/layout/node.h"

namespace ovtest {

using orvella_layout::LayoutSize;
using orvella_layout::LmRect;
using orvella_layout::TextMeasurement;

namespace {

// With %g a float keeps at most six significant digits and loses trailing zeros: 12.0 gives "12",
// 0.5 gives "0.5" and 1234567 gives "1.23457e+06". Values that differ only beyond the sixth digit
// therefore log alike.
std::string Num(float v) {
  char buffer[32];
  // Even a long result such as "-1.17549e-38" fits well within the 32 bytes.
  std::snprintf(buffer, sizeof buffer, "%g", static_cast<double>(v));
  return buffer;
}

// Channels are printed as stored, neither scaled to 255 nor clamped, so {1, 0, 0, 1} reads "rgba(1
// 0 0 1)".
std::string FormatColor(const lumetra::Color& c) {
  return "rgba(" + Num(c.red) + " " + Num(c.green) + " " + Num(c.blue) + " " + Num(c.alpha) + ")";
}

// Flags appear only when set, and in this fixed order. A bold style of size 12 with no family and
// colour {0, 0, 0, 1} reads "[- 12 bold rgba(0 0 0 1)]".
std::string FormatStyle(const orvella_layout::TextStyle& s) {
  std::string out = "[";
  out += s.family.empty() ? "-" : s.family;
  out += " " + Num(s.size);
  if (s.bold)
    out += " bold";
  if (s.italic)
    out += " italic";
  if (s.underline)
    out += " underline";
  if (s.line_through)
    out += " line-through";
  out += " " + FormatColor(s.color) + "]";
  return out;
}

// Null gives "-" and an empty list "0 actions", so a log tells the two apart. Only the count is
// written: lists of equal length look the same.
std::string FormatActions(const orvella_layout::LayoutActionList* actions) {
  if (!actions)
    return "-";
  return std::to_string(actions->size()) + " actions";
}

}  // namespace

std::string FormatRect(const LmRect& r) {
  return "(" + Num(r.x) + " " + Num(r.y) + " " + Num(r.width) + " " + Num(r.height) + ")";
}

LayoutSize RecordingRenderContext::GetMediaNaturalSize(const std::string& node_id,
                                                       const orvella_layout::Node&) {
  // Using find rather than operator[] keeps an unknown id from being added to the map. The id
  // alone decides the size; the node is not consulted.
  const auto found = media_sizes.find(node_id);
  return found == media_sizes.end() ? LayoutSize{} : found->second;
}

// Sums advances over the code points between the byte offsets |start| and |end|. "ab" at size 10
// is 2 * 0.5 * 10 = 10 wide, or 12 in bold, with line height 12 and descent 3.
TextMeasurement RecordingRenderContext::MeasureText(const std::string& text, size_t start,
                                                    size_t end,
                                                    const orvella_layout::TextStyle& style) {
  // Counted before the font test, so measurements made without a font are included.
  ++measure_calls;
  if (!has_font)
    return TextMeasurement{};
  float width = 0;
  // The view begins at byte 0 of the text, not at |start|, so i remains an offset into the whole
  // text. An |end| past the text is cut to its size, and a |start| at or past the end measures no
  // characters.
  const std::string_view bytes(text.data(), std::min(end, text.size()));
  for (size_t i = start; i < bytes.size();) {
    uint32_t cp = 0;
    const size_t length = lumetra::DecodeUtf8Sequence(bytes, i, cp);
    // A zero length would leave i where it is and loop for ever. Measuring stops here instead and
    // keeps the width summed so far.
    if (length == 0)
      break;
    i += length;
    // Tested before the lookup in |advances|, so an entry there for one of these code points has
    // no effect.
    if (cp <= 31 || (cp >= 127 && cp <= 159) || cp == 0x200B)
      continue;
    const auto custom = advances.find(cp);
    // A custom advance replaces the bold value as well: with 1.0 set, a character at size 10 adds
    // 10 whether bold or not.
    const float advance = custom != advances.end() ? custom->second : (style.bold ? 0.6f : 0.5f);
    width += advance * style.size;
  }
  TextMeasurement m;
  // The height depends on the style alone, so an empty range still has a full line: size 20 gives
  // 24, with a descent of 6.
  m.line_height = 1.2f * style.size;
  m.descent = 0.3f * style.size;
  m.size = LayoutSize{width, m.line_height};
  return m;
}

void RecordingRenderContext::BeginRender(const LmRect& rect) {
  calls.push_back("BeginRender " + FormatRect(rect));
}

void RecordingRenderContext::FillRect(const std::string& name, const LmRect& rect,
                                      const lumetra::Color& color) {
  calls.push_back("FillRect " + name + " " + FormatRect(rect) + " " + FormatColor(color));
}

void RecordingRenderContext::GradientRect(const std::string& name, const LmRect& rect,
                                          const lumetra::Color& first,
                                          const lumetra::Color& second, float angle) {
  calls.push_back("GradientRect " + name + " " + FormatRect(rect) + " " + FormatColor(first) +
                  " " + FormatColor(second) + " " + Num(angle));
}

void RecordingRenderContext::OutlineRect(const std::string& name, const LmRect& rect,
                                         float line_width, const lumetra::Color& color) {
  calls.push_back("OutlineRect " + name + " " + FormatRect(rect) + " " + Num(line_width) + " " +
                  FormatColor(color));
}

void RecordingRenderContext::DrawContent(const std::string& name, const LmRect& rect,
                                         float opacity, bool repeat,
                                         const orvella_layout::Content& node,
                                         const LayoutSize& max_pixel_size) {
  // Media sources are logged as a count, so the line does not tell which source would be drawn.
  calls.push_back("DrawContent " + name + " " + FormatRect(rect) + " " + Num(opacity) +
                  (repeat ? " repeat " : " once ") + std::to_string(node.media_sources().size()) +
                  " sources max " + Num(max_pixel_size.width) + "x" + Num(max_pixel_size.height));
}

void RecordingRenderContext::BeginTextBox(const std::string& name, const LmRect& rect) {
  calls.push_back("BeginTextBox " + name + " " + FormatRect(rect));
}

void RecordingRenderContext::DrawTextRun(const LmRect& rect,
                                         const orvella_layout::TextStyle& style,
                                         const std::string& text, size_t start, size_t end,
                                         const orvella_layout::LayoutActionList* link) {
  // The range is tested first because substr throws when |start| lies past the text, and end -
  // start would wrap around if |end| came first. Unlike MeasureText, nothing is clamped here: an
  // |end| of 6 in a text of 5 bytes logs "<bad range>".
  const std::string piece = start <= end && end <= text.size() ? text.substr(start, end - start)
                                                               : std::string("<bad range>");
  calls.push_back("DrawTextRun " + FormatRect(rect) + " " + FormatStyle(style) + " \"" + piece +
                  "\" " + FormatActions(link));
}

void RecordingRenderContext::EndTextBox() { calls.push_back("EndTextBox"); }

void RecordingRenderContext::DrawTooltip(const std::string& name, const LmRect& rect,
                                         const std::string& text) {
  calls.push_back("DrawTooltip " + name + " " + FormatRect(rect) + " \"" + text + "\"");
}

void RecordingRenderContext::DrawButton(const std::string& name, const LmRect& rect,
                                        const std::string& image, const std::string& hover_image,
                                        const std::string& pressed_image,
                                        const std::string& clicked_image, bool animate_mouse_out,
                                        const std::string& tooltip,
                                        const orvella_layout::LayoutActionList& actions) {
  // The actions arrive by reference, so a button without any reads "0 actions", not the "-" of a
  // text run without a link. Image names are unquoted, and an empty one shows only as an extra
  // space.
  calls.push_back("DrawButton " + name + " " + FormatRect(rect) + " " + image + " " + hover_image +
                  " " + pressed_image + " " + clicked_image +
                  (animate_mouse_out ? " animate" : " still") + " \"" + tooltip + "\" " +
                  FormatActions(&actions));
}

void RecordingRenderContext::DrawTextField(const std::string& name, const LmRect& rect,
                                           const std::string& text,
                                           const orvella_layout::TextStyle& style,
                                           bool action_on_enter,
                                           const orvella_layout::LayoutActionList& actions) {
  calls.push_back("DrawTextField " + name + " " + FormatRect(rect) + " \"" + text + "\" " +
                  FormatStyle(style) + (action_on_enter ? " on-enter " : " ") +
                  FormatActions(&actions));
}

void RecordingRenderContext::EndRender() { calls.push_back("EndRender"); }

// Each call is followed by a line feed, the last one too; with no calls the result is empty.
std::string RecordingRenderContext::Log() const {
  std::string out;
  for (const std::string& call : calls)
    out += call + "\n";
  return out;
}

}  // namespace ovtest
