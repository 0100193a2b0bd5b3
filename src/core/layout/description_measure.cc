// How a description sizes and draws its text: lines laid out in the offered
// box around the rectangles of the occlusion group it names, going on where
// the description before it in its text flow stopped; "nowrap" shows only
// the first line; text that does not fit is marked truncated and, with
// "-ov-text-truncate-mode" "ellipsis", ends in "…", leaving room for the
// continuation control when there is one.

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "src/core/layout/layout_context.h"
#include "src/core/layout/layout_properties.h"
#include "src/core/layout/node.h"
#include "src/core/layout/render_context.h"
#include "src/core/layout/text_container_node.h"
#include "src/core/layout/text_layout.h"

namespace orvella_layout {

namespace {

constexpr char kNoWrap[] = "nowrap";
constexpr char kEllipsisMode[] = "ellipsis";
constexpr char kTrue[] = "true";

// U+2026; never destroyed, since laid-out lines point at it and may outlive
// statics on worker threads.
const std::string& EllipsisText() {
  static const std::string* const text = new std::string("\xE2\x80\xA6");
  return *text;
}

TextMeasurement MeasureEllipsis(LayoutContext& context, const TextStyle& style) {
  RenderContext* render_context = context.render_context();
  if (!render_context)
    return TextMeasurement{};
  const std::string& text = EllipsisText();
  return render_context->MeasureText(text, 0, text.size(), style);
}

// Turns |item| into the ellipsis at its left edge, keeping its baseline.
void BecomeEllipsis(LineItem& item, const TextMeasurement& e) {
  const float baseline = item.y + item.height - item.descent;
  item.segment = nullptr;
  item.embedded = nullptr;
  item.text = &EllipsisText();
  item.start = 0;
  item.end = item.text->size();
  item.width = e.size.width;
  item.height = e.size.height;
  item.descent = e.descent;
  item.y = baseline - (e.size.height - e.descent);
}

struct EllipsisRoom {
  float box_width = 0;  // the line must stay within the box
  float limit = 0;      // and within the width of the line above it
  bool only_run_stays = false;
};

// Ends |line| with an ellipsis: after the last run that leaves room for it,
// else in place of a run, dropping runs from the end until one serves.
// Answers the line's new width, or nothing when the ellipsis went in a run's
// place or every run was dropped.
std::optional<float> AddEllipsis(LayoutContext& context, LineRendering& line,
                                 const EllipsisRoom& room) {
  while (!line.items.empty()) {
    LineItem& item = line.items.back();
    const TextMeasurement e = MeasureEllipsis(context, *item.style);
    const float right = item.x + item.width;
    if (room.box_width - right + kLayoutTolerance >= e.size.width &&
        room.limit + kLayoutTolerance >= right + e.size.width) {
      LineItem ellipsis = item;
      ellipsis.x = right;
      ellipsis.link = nullptr;
      BecomeEllipsis(ellipsis, e);
      line.items.push_back(ellipsis);
      line.width = right + e.size.width;
      return line.width;
    }
    // In the run's place it keeps the run's left edge, so it must fit from
    // there to the box's right edge and within the limit. The only run of a
    // one-line box is dropped rather than shown as a lone "…".
    const bool only_run = line.items.size() == 1 && room.only_run_stays;
    const float end = item.x + e.size.width;
    if (!only_run && end <= room.box_width + kLayoutTolerance &&
        end <= room.limit + kLayoutTolerance) {
      BecomeEllipsis(item, e);
      line.width = end;
      return std::nullopt;
    }
    line.items.pop_back();
  }
  line.width = 0;
  return std::nullopt;
}

float LinesHeight(const TextBoxRendering& box) {
  float sum = 0;
  for (const LineRendering& line : box.lines)
    sum += line.height;
  return sum;
}

void Clamp(LayoutSize& size, const LmRect& min, const LmRect& max) {
  size.width = std::min(std::max(size.width, min.width), max.width);
  size.height = std::min(std::max(size.height, min.height), max.height);
}

}  // namespace

void Description::Measure(LayoutContext& context, const LayoutConstraints& constraints,
                          MeasureResult& result) const {
  const LmRect& min = constraints.min_rect;
  const LmRect& max = constraints.max_rect;
  const bool has_next = next_in_flow_ != nullptr;

  // A description of a text flow goes on where the one before it stopped.
  TextFlowState own;
  TextFlowState* cursor = InTextFlow() ? context.GetFlowState(text_) : nullptr;
  if (!cursor) {
    if (text_)
      own = TextFlowState(text_->runs());
    cursor = &own;
  }

  std::vector<LmRect> occluders;
  const std::string group_ref = GetProperty(kPropOcclusionGroupIdref, false, "");
  if (!group_ref.empty()) {
    if (const std::vector<LmRect>* group = context.FindOcclusionGroup(group_ref)) {
      for (const LmRect& r : *group)
        occluders.push_back(LmRect{r.x - max.x, r.y - max.y, r.width, r.height});
    }
  }

  auto box = std::make_unique<TextBoxRendering>();
  const LayoutSize text_size =
      ComputeTextLayout(context, max.width, max.height, occluders.empty() ? nullptr : &occluders,
                        *this, *cursor, *box);
  std::vector<LineRendering>& lines = box->lines;
  const float text_width = text_size.width;
  float text_height = text_size.height;
  const bool nowrap = OwnKeyword(*this, kPropWhiteSpace) == kNoWrap;
  if (nowrap && !lines.empty())
    text_height = lines.front().height;

  // Text that may go on in the next description can be squeezed to nothing.
  const bool flexible = flex() != 0;
  if (has_next) {
    result.min_size = result.preferred_size = LayoutSize{1, 1};
  } else {
    result.min_size = LayoutSize{text_width, flexible ? 1.0f : text_height};
    result.preferred_size = LayoutSize{text_width, text_height};
  }
  const bool expand = (flexible || OwnKeyword(*this, kPropTextBoxExpand) == kTrue) &&
                      context.auto_size_mode() != kAutoSizeWidth;
  result.size = LayoutSize{expand ? max.width : text_width, text_height};

  if (!nowrap && !has_next) {
    float sum = 0;
    float widest = 0;
    for (const LineRendering& line : lines) {
      if (!(sum < min.height))
        break;
      for (const LineItem& item : line.items) {
        sum += item.height;
        widest = std::max(widest, item.width);
      }
    }
    result.content_min_size = LayoutSize{widest, sum};
  }
  if (min.width < result.min_size.width && !nowrap)
    result.min_size.width = result.content_min_size.width;
  result.preferred_size.width =
      std::max(result.preferred_size.width, result.content_min_size.width);

  const bool truncate = GetProperty(kPropTextTruncateMode, true, "") == kEllipsisMode;
  const bool overflows = !has_next && (!cursor->AtEnd() || (nowrap && lines.size() > 1));
  if (truncate && overflows && !lines.empty()) {
    box->truncated = true;
    size_t finish = 0;
    if (!nowrap) {
      if (continuation_control_) {
        // Drop lines from the end until the control fits below the rest.
        LayoutContext trial(context);
        trial.set_auto_size_mode(kAutoSizeHeight);
        LayoutConstraints probe_constraints;
        probe_constraints.max_rect = LmRect{0, 0, max.width, max.height};
        MeasureResult probe;
        trial.Measure(*continuation_control_, probe_constraints, probe);
        const LayoutSize control = probe.size;
        float above = LinesHeight(*box);
        while (lines.size() > 1) {
          if (control.height - kLayoutTolerance > max.height - above) {
            above -= lines.back().height;
            lines.pop_back();
            continue;
          }
          LayoutConstraints placed;
          placed.max_rect = LmRect{max.x, max.y + above, control.width, control.height};
          MeasureResult shown;
          context.Measure(*continuation_control_, placed, shown);
          result.size.height += control.height;
          break;
        }
      }
      finish = lines.size() - 1;
    }
    // The finished line is never wider than the line above it.
    EllipsisRoom room;
    room.box_width = max.width;
    room.limit = nowrap || lines.size() < 2 ? kUnboundedSize : lines[finish - 1].width;
    room.only_run_stays = nowrap || lines.size() == 1;
    if (const std::optional<float> width = AddEllipsis(context, lines[finish], room)) {
      result.preferred_size.width = std::max(result.preferred_size.width, *width);
      result.size.width = std::max(result.size.width, *width);
    }
  }

  const TextBoxRendering* laid_out = box.get();
  context.SetTextBox(this, std::move(box));

  Clamp(result.min_size, min, max);
  Clamp(result.preferred_size, min, max);
  Clamp(result.size, min, max);

  // Nodes standing in the text are measured where their runs were placed,
  // so they draw through render entries of their own.
  const size_t shown = nowrap ? std::min<size_t>(1, laid_out->lines.size())
                              : laid_out->lines.size();
  float line_top = 0;
  for (size_t i = 0; i < shown; ++i) {
    const LineRendering& line = laid_out->lines[i];
    for (const LineItem& item : line.items) {
      if (!item.embedded)
        continue;
      LayoutConstraints at;
      at.max_rect = LmRect{max.x + item.x, max.y + item.y + line_top, item.width, item.height};
      MeasureResult embedded;
      context.Measure(*item.embedded, at, embedded);
    }
    line_top += line.height;
  }
}

void Description::Render(LayoutContext& context, const LmRect& rect) const {
  const TextBoxRendering* box = context.GetTextBox(this);
  if (!box)
    return;
  RenderContext* render_context = context.render_context();
  render_context->BeginTextBox(id(), rect);
  const bool nowrap = OwnKeyword(*this, kPropWhiteSpace) == kNoWrap;
  const size_t shown = nowrap ? std::min<size_t>(1, box->lines.size()) : box->lines.size();
  float line_top = 0;
  for (size_t i = 0; i < shown; ++i) {
    const LineRendering& line = box->lines[i];
    for (const LineItem& item : line.items) {
      if (item.embedded || !item.text || !item.style)
        continue;
      render_context->DrawTextRun(LmRect{item.x, item.y + line_top, item.width, item.height},
                                  *item.style, *item.text, item.start, item.end, item.link);
    }
    line_top += line.height;
  }
  render_context->EndTextBox();
}

}  // namespace orvella_layout
