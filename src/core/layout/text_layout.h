#pragma once

// Line breaking: lays the break units of a text root out into lines of a
// given width, from a cursor (TextFlowState) that the layout context keeps
// per text flow, so a text goes on in the next description of its flow
// where the last one was full. Lines align their items on one baseline, take
// the largest "line-height" of their runs, add paragraph spacing below the
// end of a paragraph, cut a word that cannot fit on a line of its own, keep
// clear of horizontal bands taken by overlapping boxes, and are aligned by
// "text-align". Measuring goes through the layout context's render context.
//
// Every loop here ends: a line that reads nothing for good and is not held
// back by an overlapping box ends the layout, since the next line would be
// the same.

#include <optional>
#include <memory>
#include <string>
#include <vector>

#include "src/core/layout/layout_action.h"
#include "src/core/layout/layout_geometry.h"
#include "src/core/layout/style_values.h"
#include "src/core/render/text_run.h"
#include "src/core/render/text_style.h"

namespace orvella_layout {

class LayoutContext;
class Node;

// One placed piece of a line: text or an embedded node.
struct LineItem {
  const BreakSegment* segment = nullptr;
  const Node* embedded = nullptr;
  // The text [start, end) indexes: the root's text, or a text put in place of
  // the piece's own (the ellipsis of truncated text).
  const std::string* text = nullptr;
  size_t start = 0;
  size_t end = 0;
  const TextStyle* style = nullptr;  // the line's merged style for the run
  float width = 0;
  float height = 0;
  float descent = 0;  // distance of the baseline above the piece's bottom
  float x = 0;        // within the line
  float y = 0;        // top, within the line
  const LayoutActionList* link = nullptr;

  bool IsWhiteSpace() const { return segment && segment->whitespace; }
};

struct LineRendering {
  float width = 0;           // pen position after the last item, white space included
  float natural_height = 0;  // lowest item bottom
  float height = 0;          // the line's advance
  float slack = 0;           // available width less the right edge of the last word
  bool last_of_paragraph = false;
  std::vector<LineItem> items;
  // The merged styles the items point at, one per run met on the line.
  std::vector<std::unique_ptr<TextStyle>> styles;
};

struct TextBoxRendering {
  std::vector<LineRendering> lines;
  bool truncated = false;
};

// A stretch [start, end] of a row that text must keep clear of.
struct ExclusionBand {
  float start = 0;
  float end = 0;
  bool operator==(const ExclusionBand&) const = default;
};
using ExclusionBands = std::vector<ExclusionBand>;

struct LineOutcome {
  bool touched = false;   // a band moved an item
  bool advanced = false;  // the line read some of the text for good
};

// One line of at most |width| from |cursor| into |line|, for the text of
// |description| (whose text properties are the base style). |bands| may be
// null.
LineOutcome LayOutLine(LayoutContext& context, float width, const Node& description,
                       TextFlowState& cursor, const ExclusionBands* bands, LineRendering& line);

// Lines from |cursor| until the text ends or |height| is used up, appended to
// |box|; the cursor is left after the last line that fit (not at its end
// when the text goes on elsewhere or was cut). Lines keep clear of the
// |occluders| (may be null), given in the text box's coordinates. Answers
// the widest line and the total height.
LayoutSize ComputeTextLayout(LayoutContext& context, float width, float height,
                             const std::vector<LmRect>* occluders, const Node& description,
                             TextFlowState& cursor, TextBoxRendering& box);

// Shifts (and for justify widens the white space of) a laid-out line.
void ApplyTextAlign(const ExclusionBands* bands, LineRendering& line, TextAlign align);

// The band of each occluder that meets |row|, touching edges included.
ExclusionBands ComputeExclusionBands(const std::vector<LmRect>& occluders, const LmRect& row);

// The first band that overlaps [x0, x1] by more than the tolerance, widened
// by twice the tolerance on each side.
std::optional<ExclusionBand> FindExclusion(const ExclusionBands& bands, float x0, float x1);

}  // namespace orvella_layout
