#pragma once

// The working state of one layout of a layout document: what a parent
// offers a node (LayoutConstraints), what the node reports (MeasureResult),
// and the context the measurements write into. The node tree never holds
// measuring state; everything a measurement leaves lives here, so one tree
// can be measured on a worker while an earlier layout of it is drawn.
//
// This holds what laying out text needs: the render context that measures,
// the auto-size mode, the parent chain of derived contexts and the reading
// positions of shared text flows. A context is used by one thread at a time
// and locks nothing.

#include <cstdint>
#include <memory>
#include <unordered_map>

#include "src/core/layout/layout_geometry.h"
#include "src/core/layout/text_run.h"

namespace orvella_layout {

class Node;
class RenderContext;
class TextContainerNode;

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

class LayoutContext {
 public:
  // A root context: no parent, kAutoSizeNone. |render_context| is not owned.
  explicit LayoutContext(RenderContext* render_context);
  // A derived context for a trial or per-child measurement: the parent's
  // render context and mode. What it holds reaches the parent only when
  // merged into it.
  explicit LayoutContext(LayoutContext& parent);
  ~LayoutContext();
  LayoutContext(const LayoutContext&) = delete;
  LayoutContext& operator=(const LayoutContext&) = delete;

  // Measures |node| into this context. The caller passes |result| zeroed.
  void Measure(const Node& node, const LayoutConstraints& constraints, MeasureResult& result);

  // The reading position of the shared text flow rooted at |root| for this
  // context: this context's own, else a copy of the nearest ancestor's made
  // here (so a trial in a derived context never moves the ancestor's), else
  // a new one at the start of the text. Null for a null root.
  TextFlowState* GetFlowState(const TextContainerNode* root);

  RenderContext* render_context() const { return render_context_; }
  // Detached (null) between measuring and drawing, when the layout is handed
  // from the worker that measured it to the layer that draws it.
  void set_render_context(RenderContext* render_context) { render_context_ = render_context; }
  LayoutContext* parent() const { return parent_; }
  AutoSizeMode auto_size_mode() const { return auto_size_mode_; }
  void set_auto_size_mode(AutoSizeMode mode) { auto_size_mode_ = mode; }

 private:
  RenderContext* render_context_ = nullptr;
  LayoutContext* parent_ = nullptr;
  AutoSizeMode auto_size_mode_ = kAutoSizeNone;
  std::unordered_map<const TextContainerNode*, std::unique_ptr<TextFlowState>> flow_states_;
};

}  // namespace orvella_layout
