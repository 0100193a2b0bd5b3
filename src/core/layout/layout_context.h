#pragma once

// The working state of one layout of a layout document: what a parent
// offers a node (LayoutConstraints), what the node reports (MeasureResult),
// and the context the measurements write into. The node tree never holds
// measuring state; everything a measurement leaves lives here, so one tree
// can be measured on a worker while an earlier layout of it is drawn.
//
// The measure pass (Measure) walks the tree from the root, wraps each node's
// own measurement in its box model and records the node's outer rectangle in
// a render list ordered by z; the render pass (Render) draws that list: each
// node's tooltip, border, background and gradient, then its content. Between
// the two, the context keeps what nodes measured earlier publish to nodes
// measured later: the laid-out text of each description, the reading
// positions of shared text flows and the rectangles of occlusion groups.
//
// Trial and per-child measurements run in derived contexts, whose results
// reach their parent only through MergeChild; lookups climb the parent
// chain. A context is used by one thread at a time and locks nothing.
//
// Every measurement draws on a work budget shared by a root context and all
// contexts derived from it. Layout documents come from outside, and boxes
// that re-measure their children nest multiplicatively; once the budget is
// spent nothing more is measured, so no document can make a layout run
// without end. A layout that ran out reports it (budget_exhausted).

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "src/core/layout/layout_geometry.h"
#include "src/core/render/color.h"
#include "src/core/render/text_run.h"

namespace orvella_layout {

class Description;
class Node;
class RenderContext;
class TextContainerNode;
struct TextBoxRendering;

enum AutoSizeMode : int32_t {
  kAutoSizeNone = 0,
  // The node reports its natural width instead of filling the offered one.
  kAutoSizeWidth = 1,
  // The same for the height.
  kAutoSizeHeight = 2,
};

// Two rectangles; x and y give the node's position.
struct LayoutConstraints {
  LmRect min_rect;  // the smallest rectangle the node should fill
  LmRect max_rect;  // the largest rectangle it may fill
};

struct MeasureResult {
  LayoutSize min_size;
  // A second, content-given minimum; a component below the tolerance is unset.
  LayoutSize content_min_size;
  LayoutSize preferred_size;
  LayoutSize size;
};

// The box model of one node, from its own properties (no inheritance).
// Margin, padding and border are one value for all four sides.
struct BoxProperties {
  float min_width = 1;
  float min_height = 1;
  float width = -1;  // -1: not given
  float height = -1;
  float max_width = kUnboundedSize;
  float max_height = kUnboundedSize;
  float margin = 0;
  float padding = 0;
  bool has_border = false;
  float border_width = 0;  // 0 without a border
  lumetra::Color border_color{1, 1, 1, 1};
  std::string alt_text;
};

BoxProperties ReadBoxProperties(const Node& node);

// Work units a root context and its derived contexts may spend: one per
// node measured, one per line of text laid out and one per child a box
// visits while packing. An ordinary document of a few hundred nodes uses a
// few thousand.
inline constexpr int64_t kLayoutWorkBudget = 1'000'000;

// Overlap of at least the float epsilon in both directions.
bool RectsOverlap(const LmRect& a, const LmRect& b);

class LayoutContext {
 public:
  // One node and its outer rectangle (margin included).
  struct RenderEntry {
    const Node* node = nullptr;
    LmRect rect;
  };
  // The entries of one z value, in insertion order.
  struct ZLayer {
    int32_t z = 0;
    std::vector<std::unique_ptr<RenderEntry>> entries;
  };

  // A root context: no parent, kAutoSizeNone, a full work budget.
  // |render_context| is not owned.
  explicit LayoutContext(RenderContext* render_context);
  // A derived context for a trial or per-child measurement: the parent's
  // render context, mode and budget. What it holds reaches the parent only
  // when merged into it. |parent| must outlive it.
  explicit LayoutContext(LayoutContext& parent);
  ~LayoutContext();
  LayoutContext(const LayoutContext&) = delete;
  LayoutContext& operator=(const LayoutContext&) = delete;

  // Measures |node| and its subtree into this context. The caller passes
  // |result| zeroed; it stays so when the node gets no content space.
  void Measure(const Node& node, const LayoutConstraints& constraints, MeasureResult& result);
  // Draws the render list, lowest z first, through the render context;
  // |rect| is the rectangle of the whole layout.
  void Render(const LmRect& rect);
  // Moves everything |child| holds into this context; render and occlusion
  // rectangles are shifted by |offset|, text boxes (relative to their
  // description) are not. |child| is left empty.
  void MergeChild(LayoutContext& child, const LayoutPoint& offset);

  // The reading position of the shared text flow rooted at |root| for this
  // context: this context's own, else a copy of the nearest ancestor's made
  // here (so a trial in a derived context never moves the ancestor's), else
  // a new one at the start of the text. Null for a null root.
  TextFlowState* GetFlowState(const TextContainerNode* root);

  // Stores the laid-out text of |description|, replacing an earlier one.
  void SetTextBox(const Description* description, std::unique_ptr<TextBoxRendering> box);
  // This context's own text box of |description|; null when none.
  const TextBoxRendering* GetTextBox(const Description* description) const;
  // The text box of the description with this id, here or up the parents.
  const TextBoxRendering* FindTextBoxById(const std::string& id) const;

  void AddOcclusionRect(const std::string& group_id, const LmRect& rect);
  // The group's rectangles, here or up the parents; null when none.
  const std::vector<LmRect>* FindOcclusionGroup(const std::string& group_id) const;

  // Takes |units| of work; false (and nothing taken) once the budget is spent.
  bool Spend(int64_t units);
  bool budget_exhausted() const;

  RenderContext* render_context() const { return render_context_; }
  // Detached (null) between measuring and drawing, when the layout is handed
  // from the worker that measured it to the layer that draws it.
  void set_render_context(RenderContext* render_context) { render_context_ = render_context; }
  LayoutContext* parent() const { return parent_; }
  AutoSizeMode auto_size_mode() const { return auto_size_mode_; }
  void set_auto_size_mode(AutoSizeMode mode) { auto_size_mode_ = mode; }
  // Ascending z.
  const std::vector<ZLayer>& render_list() const { return render_list_; }

 private:
  struct WorkBudget {
    int64_t left = kLayoutWorkBudget;
    bool exhausted = false;
  };

  ZLayer& LayerFor(int32_t z);
  void RenderNodeBox(const Node& node, const LmRect& rect);

  RenderContext* render_context_ = nullptr;
  LayoutContext* parent_ = nullptr;
  AutoSizeMode auto_size_mode_ = kAutoSizeNone;
  std::vector<ZLayer> render_list_;
  std::unordered_map<const TextContainerNode*, std::unique_ptr<TextFlowState>> flow_states_;
  std::unordered_map<const Description*, std::unique_ptr<TextBoxRendering>> text_boxes_;
  std::unordered_map<std::string, std::vector<LmRect>> occlusion_groups_;
  // The root's own; derived contexts share it.
  std::shared_ptr<WorkBudget> budget_;
};

}  // namespace orvella_layout
