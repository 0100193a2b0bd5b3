#pragma once

// The flattened form of a text root: styled runs over one UTF-8 text, each
// holding the break units (words and white space) that fall inside it, and
// the cursor that reads them in order. Runs and segments are built once per
// document; a layout only moves a TextFlowState over them, which is small
// and copyable, so one text can be laid out again and again (trial lines,
// re-measurement) without splitting it anew.

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "src/core/render/text_style.h"

namespace orvella_layout {

class TextContainerNode;
struct LayoutAction;
struct TextRun;

// One break unit. Offsets are bytes of the root's text, end exclusive.
struct BreakSegment {
  bool whitespace = false;
  // The unit goes on in the next run with no break opportunity between: a
  // word whose style changes inside it.
  bool glued = false;
  const std::string* text = nullptr;
  size_t start = 0;
  size_t end = 0;
  const TextRun* run = nullptr;
};

// A marker (paragraph start or line break, no text), a text run, or the run
// of an embedded node, whose text is one placeholder character.
struct TextRun {
  const TextContainerNode* node = nullptr;
  TextStyle style;  // the node's own text properties over a default style
  bool paragraph_start = false;
  bool line_break = false;
  // The nearest enclosing link's actions (the layout engine's list).
  const std::vector<LayoutAction>* link = nullptr;
  size_t start = 0;
  size_t end = 0;
  const std::string* text = nullptr;
  std::vector<BreakSegment> segments;

  bool IsMarker() const { return paragraph_start || line_break; }
};

using TextRunList = std::vector<std::unique_ptr<TextRun>>;

// The placeholder text of an embedded node's run.
inline constexpr char kEmbeddedPlaceholder[] = "Z";

// The reading position in a text root's runs. Reading gives the segments of
// each run in turn and, after a run's last segment, one "end of run" (no
// segment), so markers show only as ends of runs. A segment can be given
// back (PushBack) or left partly read (SetPending); both come first on the
// next read, each with the offset it is to be read from.
class TextFlowState {
 public:
  struct Read {
    const BreakSegment* segment = nullptr;  // null at the end of a run
    const TextRun* run = nullptr;           // null when nothing is left
    size_t start = 0;                       // where to read the segment from
  };

  // A cursor with nothing to read.
  TextFlowState() = default;
  // A cursor at the start of |runs|.
  explicit TextFlowState(const TextRunList& runs);

  Read NextSegment();
  void PushBack(const BreakSegment& segment, size_t start);
  void SetPending(const BreakSegment& segment, size_t start);
  bool HasPending() const { return pending_segment_ != nullptr; }

  // Nothing is left to read.
  bool AtEnd() const;
  // The runs read; null for a cursor made with nothing to read.
  const TextRunList* runs() const { return runs_; }

  bool operator==(const TextFlowState&) const = default;

 private:
  struct Given {
    const BreakSegment* segment = nullptr;
    size_t start = 0;
    bool operator==(const Given&) const = default;
  };

  const TextRunList* runs_ = nullptr;
  size_t current_run_ = 0;
  size_t runs_end_ = 0;
  bool in_run_ = false;
  size_t current_segment_ = 0;
  size_t segments_end_ = 0;
  // Read again last in, first out; each keeps its read offset, so a piece
  // that was already partly laid out is never laid out twice.
  std::vector<Given> pushed_back_;
  const BreakSegment* pending_segment_ = nullptr;
  size_t pending_start_ = 0;
};

}  // namespace orvella_layout
