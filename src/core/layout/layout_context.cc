#include "src/core/layout/layout_context.h"

#include "src/core/layout/node.h"
#include "src/core/layout/text_container_node.h"

namespace orvella_layout {

LayoutContext::LayoutContext(RenderContext* render_context) : render_context_(render_context) {}

LayoutContext::LayoutContext(LayoutContext& parent)
    : render_context_(parent.render_context_),
      parent_(&parent),
      auto_size_mode_(parent.auto_size_mode_) {}

LayoutContext::~LayoutContext() = default;

void LayoutContext::Measure(const Node& node, const LayoutConstraints& constraints,
                            MeasureResult& result) {
  // The node's own measurement of the space offered; the box model around
  // it and the render list are the measure pass's.
  node.Measure(*this, constraints, result);
}

TextFlowState* LayoutContext::GetFlowState(const TextContainerNode* root) {
  if (!root)
    return nullptr;
  if (auto own = flow_states_.find(root); own != flow_states_.end())
    return own->second.get();
  for (LayoutContext* ancestor = parent_; ancestor; ancestor = ancestor->parent_) {
    if (auto found = ancestor->flow_states_.find(root); found != ancestor->flow_states_.end()) {
      auto copy = std::make_unique<TextFlowState>(*found->second);
      TextFlowState* raw = copy.get();
      flow_states_.emplace(root, std::move(copy));
      return raw;
    }
  }
  auto fresh = std::make_unique<TextFlowState>(root->runs());
  TextFlowState* raw = fresh.get();
  flow_states_.emplace(root, std::move(fresh));
  return raw;
}

}  // namespace orvella_layout
