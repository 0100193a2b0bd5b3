#include "src/core/layout/text_layout.h"

#include <algorithm>
#include <string_view>

#include "src/core/app/utf.h"
#include "src/core/layout/layout_context.h"
#include "src/core/layout/layout_properties.h"
#include "src/core/layout/node.h"
#include "src/core/layout/render_context.h"
#include "src/core/layout/style_values.h"
#include "src/core/layout/text_container_node.h"

namespace orvella_layout {

namespace {

// A piece may stick out this far before it counts as overflowing.
constexpr float kOverflowTolerance = 0.003f;
// Bands are widened by this on each side so a piece moved past one stays clear.
constexpr float kBandMargin = 0.002f;

TextMeasurement Measure(LayoutContext& context, const std::string& text, size_t start, size_t end,
                        const TextStyle& style) {
  RenderContext* render_context = context.render_context();
  if (!render_context)
    return TextMeasurement{};
  return render_context->MeasureText(text, start, end, style);
}

// The offsets in [start, end) where a UTF-8 character starts; an ill-formed
// byte counts as a character of its own.
std::vector<size_t> CharacterStarts(const std::string& text, size_t start, size_t end) {
  std::vector<size_t> starts;
  const std::string_view bytes(text.data(), end);
  for (size_t i = start; i < end;) {
    starts.push_back(i);
    uint32_t cp = 0;
    const size_t length = lumetra::DecodeUtf8Sequence(bytes, i, cp);
    i += length == 0 ? 1 : length;
  }
  return starts;
}

// The end of the longest front part of [start, end) that still fits in
// |room|, shortened a whole character at a time; |start| when not even one
// character fits. Found by halving rather than one character at a time, so
// a very long word cannot make a line quadratic to lay out.
size_t LongestFittingPrefix(LayoutContext& context, const std::string& text, size_t start,
                            size_t end, const TextStyle& style, float room) {
  const std::vector<size_t> starts = CharacterStarts(text, start, end);
  // starts[k] ends a prefix of k characters; the whole piece is known not to fit.
  size_t lo = 0;
  size_t hi = starts.size();
  while (hi - lo > 1) {
    const size_t mid = lo + (hi - lo) / 2;
    if (Measure(context, text, start, starts[mid], style).size.width <= room)
      lo = mid;
    else
      hi = mid;
  }
  return starts.empty() ? start : starts[lo];
}

struct PieceSize {
  float width = 0;
  float height = 0;
  float descent = 0;
};

PieceSize MeasureEmbedded(LayoutContext& context, const Node& embedded) {
  LayoutContext child(context);
  LayoutConstraints constraints;
  constraints.max_rect = LmRect{0, 0, kUnboundedSize, kUnboundedSize};
  MeasureResult result;
  child.Measure(embedded, constraints, result);
  PieceSize piece;
  piece.width = result.preferred_size.width;
  piece.height = result.preferred_size.height;
  piece.descent = ParseLength(embedded.GetProperty(kPropBaselineHeight, false, kDefaultValueToken), 0);
  return piece;
}

bool IsSingleLineFeed(const TextFlowState& cursor) {
  const TextRunList* runs = cursor.runs();
  if (!runs || runs->empty())
    return false;
  const std::string* text = (*runs)[0]->text;
  return text && *text == "\n";
}

}  // namespace

LineOutcome LayOutLine(LayoutContext& context, float width, const Node& description,
                       TextFlowState& cursor, const ExclusionBands* bands, LineRendering& line) {
  line = LineRendering{};
  LineOutcome outcome;
  TextStyle base;
  ReadTextStyle(description, base);
  const std::string description_spacing =
      description.GetProperty(kPropParagraphSpacing, true, kDefaultValueToken);

  float spacing = 0;          // S
  float line_height = 0;      // L, the largest "line-height"
  float right_edge = 0;       // R, of the last word
  bool has_word = false;
  int glued_in_a_row = 0;
  bool hard_end = false;
  bool ended_by_cut = false;
  const TextRun* previous_run = nullptr;
  const TextStyle* merged = nullptr;
  // Bytes read for good; pieces given back to the cursor are taken off again.
  size_t consumed = 0;
  const bool single_line_feed = IsSingleLineFeed(cursor);

  for (;;) {
    const TextFlowState::Read read = cursor.NextSegment();
    if (!read.run)
      break;
    const TextRun& run = *read.run;
    if (&run != previous_run) {
      previous_run = &run;
      spacing = ParseLength(run.node->GetProperty(kPropParagraphSpacing, true, description_spacing),
                            0);
      line.styles.push_back(std::make_unique<TextStyle>(MergeTextStyles(run.style, base)));
      merged = line.styles.back().get();
      line_height = std::max(
          line_height, ReadLineHeight(*run.node, *merged, ReadLineHeight(description, *merged, 0)));
    }

    // A text of one line feed lays out as nothing at all.
    if (!read.segment || single_line_feed) {
      outcome.advanced = true;
      if ((run.paragraph_start && line.width > kLayoutTolerance) || run.line_break) {
        hard_end = true;
        break;
      }
      continue;
    }

    const BreakSegment& segment = *read.segment;
    const Node* embedded = run.node->GetEmbeddedNode();
    size_t piece_end = segment.end;
    PieceSize piece;
    if (embedded) {
      piece = MeasureEmbedded(context, *embedded);
    } else {
      const TextMeasurement m = Measure(context, *segment.text, read.start, piece_end, *merged);
      piece = PieceSize{m.size.width, m.size.height, m.descent};
    }

    float x0 = line.width;
    float x1 = x0 + piece.width;
    if (bands) {
      while (x1 <= width) {
        const std::optional<ExclusionBand> band = FindExclusion(*bands, x0, x1);
        if (!band)
          break;
        outcome.touched = true;
        x0 = band->end;
        x1 = x0 + piece.width;
      }
    }

    if (x1 > width + kOverflowTolerance && !segment.whitespace) {
      if (embedded || has_word || outcome.touched) {
        // Break before the piece. A word whose style changes inside it goes
        // to the next line whole: every glued piece of it already on this
        // line is given back with it, in reading order.
        cursor.PushBack(segment, read.start);
        for (; glued_in_a_row > 0 && !line.items.empty(); --glued_in_a_row) {
          const LineItem& glued = line.items.back();
          cursor.PushBack(*glued.segment, glued.start);
          consumed -= glued.end - glued.start;
          line.items.pop_back();
        }
        if (!line.items.empty() && line.items.back().IsWhiteSpace())
          line.items.pop_back();
        line.width = line.items.empty() ? 0 : line.items.back().x + line.items.back().width;
        right_edge = line.width;
        break;
      }
      // The first word does not fit at all: cut it after the last whole
      // character that fits and go on with the rest on the next line.
      piece_end = LongestFittingPrefix(context, *segment.text, read.start, segment.end, *merged,
                                       width + kOverflowTolerance - x0);
      const TextMeasurement m = Measure(context, *segment.text, read.start, piece_end, *merged);
      piece = PieceSize{m.size.width, m.size.height, m.descent};
      x1 = x0 + piece.width;
      cursor.SetPending(segment, piece_end);
      ended_by_cut = true;
    }

    LineItem item;
    item.segment = &segment;
    item.embedded = embedded;
    item.text = segment.text;
    item.start = read.start;
    item.end = piece_end;
    item.style = merged;
    item.width = piece.width;
    item.height = piece.height;
    item.descent = piece.descent;
    item.x = x0;
    item.link = run.link;
    line.items.push_back(item);
    consumed += piece_end - read.start;
    if (segment.glued) {
      ++glued_in_a_row;
    } else {
      glued_in_a_row = 0;
      if (!segment.whitespace)
        has_word = true;
    }
    if (!segment.whitespace)
      right_edge = x1;
    line.width = x1;
    if (ended_by_cut)
      break;
  }

  if (consumed > 0)
    outcome.advanced = true;
  if (hard_end) {
    if (!previous_run->node->IsParagraph())
      spacing = 0;
    if (line.items.empty())
      line.natural_height = Measure(context, " ", 0, 1, *merged).line_height;
  }

  // Baselines line up at the largest ascent of the items that stayed.
  float ascent = 0;
  float tallest_embedded = 0;
  for (const LineItem& item : line.items) {
    ascent = std::max(ascent, item.height - item.descent);
    if (item.embedded)
      tallest_embedded = std::max(tallest_embedded, item.height);
  }
  for (LineItem& item : line.items) {
    item.y = ascent - (item.height - item.descent);
    line.natural_height = std::max(line.natural_height, item.y + item.height);
  }
  line.last_of_paragraph = hard_end || cursor.AtEnd();
  line.slack = width - right_edge;
  line.height = std::max(
      (line_height > kLayoutTolerance ? line_height : line.natural_height) +
          (hard_end ? spacing : 0),
      tallest_embedded);
  return outcome;
}

LayoutSize ComputeTextLayout(LayoutContext& context, float width, float height,
                             const std::vector<LmRect>* occluders, const Node& description,
                             TextFlowState& cursor, TextBoxRendering& box) {
  LayoutSize size;
  TextFlowState saved = cursor;
  const TextAlign align = ParseTextAlign(description.GetProperty(kPropTextAlign, false, ""));
  while (!cursor.AtEnd()) {
    // Each line draws on the layout's work budget, so that no box (one
    // stepping down past a tall occluder unit by unit, say) lays out lines
    // without end.
    if (!context.Spend(1))
      break;
    ExclusionBands bands;
    const ExclusionBands* row_bands = nullptr;
    if (occluders) {
      TextFlowState trial_cursor = cursor;
      LineRendering trial;
      LayOutLine(context, width, description, trial_cursor, nullptr, trial);
      bands = ComputeExclusionBands(*occluders, LmRect{0, size.height, width, trial.height});
      row_bands = &bands;
    }
    LineRendering line;
    const LineOutcome outcome = LayOutLine(context, width, description, cursor, row_bands, line);
    context.Spend(static_cast<int64_t>(line.items.size()));
    // Nothing read and no box in the way: every further line would be this one.
    if (!outcome.advanced && !outcome.touched)
      break;
    if (line.items.empty() && outcome.touched) {
      // Step down past the box one unit per try. The step is the empty
      // line's own height, so the lines' heights add up to where the text is
      // drawn.
      if (size.height + 1 == size.height)
        break;
      line.height += 1;
    }
    if (height + kLayoutTolerance < size.height + line.height)
      break;
    size.width = std::max(size.width, line.width);
    size.height += line.height;
    if (context.auto_size_mode() != kAutoSizeWidth)
      ApplyTextAlign(row_bands, line, align);
    box.lines.push_back(std::move(line));
    saved = cursor;
  }
  cursor = saved;
  return size;
}

void ApplyTextAlign(const ExclusionBands* bands, LineRendering& line, TextAlign align) {
  if (align == kTextAlignLeft || line.slack < 0)
    return;
  float shift = 0;
  float extra = 0;  // added to each white-space item when justifying
  if (align == kTextAlignRight) {
    shift = line.slack;
  } else if (align == kTextAlignCenter) {
    shift = line.slack / 2;
  } else {
    if (line.last_of_paragraph)
      return;
    const auto spaces = std::count_if(line.items.begin(), line.items.end(),
                                      [](const LineItem& item) { return item.IsWhiteSpace(); });
    if (spaces == 0)
      return;
    const float n = static_cast<float>(spaces);
    const float uncapped = line.slack / n;
    // No space grows wider than the line is high.
    if (uncapped > line.height) {
      extra = line.height;
      shift = line.slack - (uncapped - line.height) * n;
    } else {
      extra = uncapped;
      shift = line.slack;
    }
  }
  for (size_t i = line.items.size(); i-- > 0 && shift > 0;) {
    LineItem& item = line.items[i];
    float x = item.x + shift;
    if (item.IsWhiteSpace()) {
      item.x = x - extra;
      item.width += extra;
      shift -= extra;
      continue;
    }
    if (bands) {
      while (const std::optional<ExclusionBand> band = FindExclusion(*bands, x, x + item.width)) {
        const float moved_left = band->start - item.width;
        if (moved_left < 0)
          break;
        x = moved_left;
      }
      const float moved = x - item.x;
      if (moved != shift && align == kTextAlignJustify) {
        const auto spaces_before =
            std::count_if(line.items.begin(), line.items.begin() + i,
                          [](const LineItem& before) { return before.IsWhiteSpace(); });
        extra = spaces_before > 0 ? moved / static_cast<float>(spaces_before) : 0;
      }
      shift = moved;
    }
    item.x = x;
  }
}

ExclusionBands ComputeExclusionBands(const std::vector<LmRect>& occluders, const LmRect& row) {
  ExclusionBands bands;
  for (const LmRect& r : occluders) {
    const float left = std::max(r.x, row.x);
    const float right = std::min(r.x + r.width, row.x + row.width);
    const float top = std::max(r.y, row.y);
    const float bottom = std::min(r.y + r.height, row.y + row.height);
    if (right - left >= 0 && bottom - top >= 0)
      bands.push_back(ExclusionBand{left, right});
  }
  return bands;
}

std::optional<ExclusionBand> FindExclusion(const ExclusionBands& bands, float x0, float x1) {
  for (const ExclusionBand& band : bands) {
    if (band.start < x1 - kLayoutTolerance && x0 < band.end - kLayoutTolerance)
      return ExclusionBand{band.start - kBandMargin, band.end + kBandMargin};
  }
  return std::nullopt;
}

}  // namespace orvella_layout
