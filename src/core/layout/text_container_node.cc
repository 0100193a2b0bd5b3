#include "src/core/layout/text_container_node.h"

#include "src/core/layout/style_values.h"
#include "src/core/render/line_breaks.h"

namespace orvella_layout {

namespace {

// Appends the runs of |node| and its text descendants to |runs| and their
// text to |text|; |link| is the action list of the nearest enclosing link.
void BuildRuns(const TextContainerNode& node, const LayoutActionList* link, std::string& text,
               TextRunList& runs) {
  if (const LayoutActionList* own = node.GetLinkActions())
    link = own;
  auto add_run = [&](bool paragraph_start, bool line_break) -> TextRun& {
    auto run = std::make_unique<TextRun>();
    run->node = &node;
    run->paragraph_start = paragraph_start;
    run->line_break = line_break;
    run->text = &text;
    ReadTextStyle(node, run->style);
    runs.push_back(std::move(run));
    return *runs.back();
  };
  if (node.StartsParagraph())
    add_run(true, false);
  const std::string* own_text = node.GetText();
  if (own_text && !own_text->empty()) {
    TextRun& run = add_run(false, false);
    run.link = link;
    run.start = text.size();
    text += *own_text;
    run.end = text.size();
  }
  if (node.GetEmbeddedNode()) {
    // The placeholder carries no link: the embedded node handles its own input.
    TextRun& run = add_run(false, false);
    run.start = text.size();
    text += kEmbeddedPlaceholder;
    run.end = text.size();
  }
  for (const auto& child : node.children()) {
    if (child->IsTextContainer())
      BuildRuns(static_cast<const TextContainerNode&>(*child), link, text, runs);
  }
  if (node.EndsLine())
    add_run(false, true);
}

// Hands every segment to the runs it lies in, in order. A segment that goes
// past its run's end is cut there: the first piece, marked glued, stays with
// the run and the rest goes on to the following runs.
void AssignSegments(const std::vector<BreakSegment>& segments, TextRunList& runs) {
  size_t r = 0;
  for (const BreakSegment& segment : segments) {
    BreakSegment piece = segment;
    for (;;) {
      while (r < runs.size() && (runs[r]->IsMarker() || runs[r]->end <= piece.start))
        ++r;
      if (r == runs.size())
        return;
      TextRun& run = *runs[r];
      piece.run = &run;
      if (piece.end <= run.end) {
        run.segments.push_back(piece);
        break;
      }
      BreakSegment first = piece;
      first.end = run.end;
      first.glued = true;
      run.segments.push_back(first);
      piece.start = run.end;
      piece.glued = false;
    }
  }
}

}  // namespace

TextContainerNode::TextContainerNode() = default;

TextContainerNode::~TextContainerNode() = default;

std::string TextContainerNode::GetProperty(std::string_view name, bool inherit,
                                           std::string_view default_value) const {
  if (inherit && owner_) {
    const std::string from_owner = owner_->GetProperty(name, true, default_value);
    return Node::GetProperty(name, inherit, from_owner);
  }
  return Node::GetProperty(name, inherit, default_value);
}

void TextContainerNode::Measure(LayoutContext&, const LayoutConstraints&, MeasureResult&) const {}

bool TextContainerNode::IsTextContainer() const { return true; }

const LayoutActionList* TextContainerNode::GetLinkActions() const { return nullptr; }
bool TextContainerNode::StartsParagraph() const { return false; }
bool TextContainerNode::EndsLine() const { return false; }
bool TextContainerNode::IsParagraph() const { return false; }
const std::string* TextContainerNode::GetText() const { return nullptr; }
const Node* TextContainerNode::GetEmbeddedNode() const { return nullptr; }

void TextContainerNode::BuildTextRuns() {
  runs_.clear();
  segments_.clear();
  text_.clear();
  BuildRuns(*this, nullptr, text_, runs_);
  // Without segments the runs still stand; the text then lays out as nothing.
  if (!lumetra::FindLineBreaks(text_, segments_)) {
    segments_.clear();
    return;
  }
  AssignSegments(segments_, runs_);
}

EmbeddedNode::EmbeddedNode(std::unique_ptr<Node> embedded) : embedded_(embedded.get()) {
  if (embedded)
    AddChild(std::move(embedded));
}

}  // namespace orvella_layout
