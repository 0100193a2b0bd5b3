/*
 * Measures a tree of nodes into a list of placed boxes, then draws that list. Measure takes
 * margin, border and padding off the constraints, lets the node measure its content and records an
 * entry under its z; Render walks the entries in rising z, so it shows only what was measured
 * before. A context made from a parent can look up the parent's text flows, text boxes and
 * occlusion groups but stores its results in itself, so a trial can be thrown away or taken over
 * with MergeChild. Parent and child spend from one work budget.
 */
#include "src/core/layout/layout_context.h"

#include <algorithm>
#include <utility>

#include "src/core/layout/layout_properties.h"
#include "src/core/layout/node.h"
#include "src/core/layout/render_context.h"
#include "src/core/layout/style_values.h"
#include "src/core/layout/text_container_node.h"
#include "src/core/layout/text_layout.h"

namespace orvella_layout {

namespace {

constexpr char kTooltipSuffix[] = "-TOOLTIP";
constexpr char kBorderSuffix[] = "-BORDER";
constexpr char kBackgroundSuffix[] = "-BACKGROUND";
constexpr char kGradientSuffix[] = "-GRADIENT";

float OwnLength(const Node& node, std::string_view name, float default_value) {
  return ParseLength(node.GetProperty(name, false, kDefaultValueToken), default_value);
}

float OwnNumber(const Node& node, std::string_view name, float default_value) {
  return ParseNumber(node.GetProperty(name, false, kDefaultValueToken), default_value);
}

// A rectangle narrower than twice |by| gets a negative side, which HasArea counts as no area.
LmRect Inset(const LmRect& r, float by) {
  return LmRect{r.x + by, r.y + by, r.width - 2 * by, r.height - 2 * by};
}

LmRect Shifted(const LmRect& r, const LayoutPoint& offset) {
  return LmRect{r.x + offset.x, r.y + offset.y, r.width, r.height};
}

bool HasArea(const LmRect& r) { return r.width >= kLayoutEpsilon && r.height >= kLayoutEpsilon; }

// The element name of a node's decoration: its id and a suffix, or nothing
// for a node without an id.
std::string ElementName(const Node& node, const char* suffix) {
  return node.id().empty() ? std::string() : node.id() + suffix;
}

}  // namespace

// A width or height of -1 stands for "not given", and Measure compares with exactly that value.
BoxProperties ReadBoxProperties(const Node& node) {
  BoxProperties box;
  box.min_width = OwnLength(node, kPropMinWidth, 1.0f);
  box.min_height = OwnLength(node, kPropMinHeight, 1.0f);
  box.width = OwnLength(node, kPropWidth, -1.0f);
  box.height = OwnLength(node, kPropHeight, -1.0f);
  box.max_width = OwnLength(node, kPropMaxWidth, kUnboundedSize);
  box.max_height = OwnLength(node, kPropMaxHeight, kUnboundedSize);
  box.margin = OwnLength(node, kPropMargin, 0);
  box.padding = OwnLength(node, kPropPadding, 0);
  float border_width = 0;
  box.has_border = ReadBorder(node, border_width, box.border_color);
  // A failed shorthand may have written a width; without a border it counts
  // for nothing.
  box.border_width = box.has_border ? border_width : 0;
  box.alt_text = node.GetProperty(kPropAltText, false, "");
  return box;
}

// Rectangles that only touch do not overlap: one from 0 to 10 and one starting at 10 share a width
// of 0.
bool RectsOverlap(const LmRect& a, const LmRect& b) {
  const float w = std::min(a.x + a.width, b.x + b.width) - std::max(a.x, b.x);
  const float h = std::min(a.y + a.height, b.y + b.height) - std::max(a.y, b.y);
  return w >= kLayoutEpsilon && h >= kLayoutEpsilon;
}

LayoutContext::LayoutContext(RenderContext* render_context)
    : render_context_(render_context), budget_(std::make_shared<WorkBudget>()) {}

// The child starts with no results of its own. It keeps a plain pointer to the parent, which must
// outlive it, and its auto-size mode is a copy, so changing it leaves the parent's alone.
LayoutContext::LayoutContext(LayoutContext& parent)
    : render_context_(parent.render_context_),
      parent_(&parent),
      auto_size_mode_(parent.auto_size_mode_),
      budget_(parent.budget_) {}

LayoutContext::~LayoutContext() = default;

// Running out is final: with 3 units left, Spend(5) fails and empties the budget, and a later
// Spend(1) fails as well.
bool LayoutContext::Spend(int64_t units) {
  if (budget_->exhausted)
    return false;
  if (budget_->left < units) {
    budget_->left = 0;
    budget_->exhausted = true;
    return false;
  }
  budget_->left -= units;
  return true;
}

bool LayoutContext::budget_exhausted() const { return budget_->exhausted; }

// Keeps the list sorted by z with one layer for each value, which gives Render its order without a
// sort.
LayoutContext::ZLayer& LayoutContext::LayerFor(int32_t z) {
  auto at = std::lower_bound(render_list_.begin(), render_list_.end(), z,
                             [](const ZLayer& layer, int32_t value) { return layer.z < value; });
  if (at == render_list_.end() || at->z != z) {
    ZLayer layer;
    layer.z = z;
    at = render_list_.insert(at, std::move(layer));
  }
  return *at;
}

void LayoutContext::Measure(const Node& node, const LayoutConstraints& constraints,
                            MeasureResult& result) {
  // With the budget spent, |result| stays as the caller passed it and no entry is recorded.
  if (!Spend(1))
    return;

  // A node shown only when a description's text was cut is measured only
  // then; otherwise it and its subtree take no room and are not drawn.
  const std::string show_if = node.GetProperty(kPropShowIfTruncatedIdref, false, "");
  if (!show_if.empty()) {
    // The description must have been measured already, here or in a parent context; one not yet
    // measured counts as not cut.
    const TextBoxRendering* box = FindTextBoxById(show_if);
    if (!box || !box->truncated) {
      result.min_size = LayoutSize{};
      result.preferred_size = LayoutSize{};
      result.size = LayoutSize{};
      return;
    }
  }

  const BoxProperties box = ReadBoxProperties(node);
  // Margin 5, padding 3 and border 2 make an inset of 10 on each side. A box of width 100 offered
  // 200 then gives its content at most 100 - 20 = 80, and content that fills this comes back as 80
  // + 20 = 100.
  const float inset = box.margin + box.padding + box.border_width;
  const LmRect& min = constraints.min_rect;
  const LmRect& max = constraints.max_rect;
  // A given width or height acts as both floor and cap; one not given becomes 0 and unbounded, so
  // that neither has an effect.
  const float given_width = box.width != -1 ? box.width : 0;
  const float given_height = box.height != -1 ? box.height : 0;
  const float width_cap = box.width != -1 ? box.width : kUnboundedSize;
  const float height_cap = box.height != -1 ? box.height : kUnboundedSize;
  LayoutConstraints content;
  // The minimum is not clamped to the maximum: a box may be asked to be
  // larger than it may be, and then overflows.
  content.min_rect = LmRect{min.x + inset, min.y + inset,
                            std::max({given_width, min.width, box.min_width}) - 2 * inset,
                            std::max({given_height, min.height, box.min_height}) - 2 * inset};
  content.max_rect = LmRect{max.x + inset, max.y + inset,
                            std::min({max.width, box.max_width, width_cap}) - 2 * inset,
                            std::min({max.height, box.max_height, height_cap}) - 2 * inset};

  // The entry goes in before the children's, so within one z a parent is
  // drawn before its children.
  const int32_t z = ParseInteger(node.GetProperty(kPropZOrder, true, ""));
  ZLayer& layer = LayerFor(z);
  layer.entries.push_back(std::make_unique<RenderEntry>());
  // The entry is held by its own pointer because measuring the children can add entries and layers
  // before its rectangle is known.
  RenderEntry* entry = layer.entries.back().get();
  entry->node = &node;

  // A box without room inside is not measured and gets no inset added, so its entry takes the size
  // |result| came in with.
  if (HasArea(content.max_rect)) {
    node.Measure(*this, content, result);
    for (LayoutSize* size : {&result.min_size, &result.preferred_size, &result.size}) {
      size->width += 2 * inset;
      size->height += 2 * inset;
    }
  }
  // The rectangle includes the margin; RenderNodeBox takes the margin, border and padding off
  // again.
  entry->rect = LmRect{max.x, max.y, result.size.width, result.size.height};

  // The group gets the rectangle only after the node is measured, so only text measured later
  // flows around it.
  const std::string group = node.GetProperty(kPropOcclusionGroupId, false, "");
  if (!group.empty())
    AddOcclusionRect(group, entry->rect);
}

// Only the size of |rect| is used; entries are drawn at the coordinates they were measured at.
void LayoutContext::Render(const LmRect& rect) {
  if (!render_context_)
    return;
  render_context_->BeginRender(LmRect{0, 0, rect.width, rect.height});
  for (const ZLayer& layer : render_list_) {
    for (const auto& entry : layer.entries)
      RenderNodeBox(*entry->node, entry->rect);
  }
  render_context_->EndRender();
}

void LayoutContext::RenderNodeBox(const Node& node, const LmRect& rect) {
  const BoxProperties box = ReadBoxProperties(node);
  const LmRect border_box = Inset(rect, box.margin);
  const LmRect padding_box = Inset(border_box, box.border_width);
  const LmRect content_box = Inset(padding_box, box.padding);

  if (!box.alt_text.empty())
    render_context_->DrawTooltip(ElementName(node, kTooltipSuffix), border_box, box.alt_text);
  if (box.has_border) {
    render_context_->OutlineRect(ElementName(node, kBorderSuffix), border_box, box.border_width,
                                 box.border_color);
  }
  // The tooltip and border come before this test, so a box with no room inside its border still
  // has them.
  if (padding_box.width < kLayoutEpsilon || padding_box.height < kLayoutEpsilon)
    return;

  const float opacity = OwnNumber(node, kPropOpacity, 1.0f);
  lumetra::Color background{1, 1, 1, 1};
  if (ParseColor(node.GetProperty(kPropBackgroundColor, false, ""), background)) {
    // The node's opacity replaces any alpha the parsed colour had.
    background.alpha = opacity;
    render_context_->FillRect(ElementName(node, kBackgroundSuffix), padding_box, background);
  } else {
    // White is put back in case the failed parse wrote to the colour, since a gradient with one
    // colour takes its other end from here.
    background = lumetra::Color{1, 1, 1, 1};
  }

  lumetra::Color first{1, 1, 1, 1};
  lumetra::Color second{1, 1, 1, 1};
  const bool has_first = ParseColor(node.GetProperty(kPropGradientColor1, false, ""), first);
  const bool has_second = ParseColor(node.GetProperty(kPropGradientColor2, false, ""), second);
  if (has_first || has_second) {
    // A gradient from one colour runs from (or to) the background.
    if (!has_first)
      first = background;
    if (!has_second)
      second = background;
    // These replace the alpha of both ends, a borrowed background included. With an opacity of 0.5
    // and no gradient opacities, both ends get 0.5.
    first.alpha = OwnNumber(node, kPropGradientOpacity1, opacity);
    second.alpha = OwnNumber(node, kPropGradientOpacity2, opacity);
    const float angle = OwnNumber(node, kPropGradientAngle, 0);
    render_context_->GradientRect(ElementName(node, kGradientSuffix), padding_box, first, second,
                                  angle);
  }

  if (HasArea(content_box))
    node.Render(*this, content_box);
}

// Moves the child's results here and leaves it empty. Entries and occlusion rectangles shift by
// |offset|; text boxes do not, since their lines are placed relative to the description's own
// rectangle.
void LayoutContext::MergeChild(LayoutContext& child, const LayoutPoint& offset) {
  for (ZLayer& from : child.render_list_) {
    ZLayer& to = LayerFor(from.z);
    for (auto& entry : from.entries) {
      entry->rect = Shifted(entry->rect, offset);
      // Appending keeps the child's order and draws its entries after those already in the same z.
      to.entries.push_back(std::move(entry));
    }
    from.entries.clear();
  }
  child.render_list_.clear();

  // The child's cursor replaces the one here, so the next description goes on where the child's
  // text stopped.
  for (auto& [root, state] : child.flow_states_)
    flow_states_.insert_or_assign(root, std::move(state));
  child.flow_states_.clear();

  for (auto& [description, box] : child.text_boxes_)
    text_boxes_.insert_or_assign(description, std::move(box));
  child.text_boxes_.clear();

  for (auto& [group, rects] : child.occlusion_groups_) {
    for (LmRect& r : rects)
      r = Shifted(r, offset);
    auto mine = occlusion_groups_.find(group);
    if (mine == occlusion_groups_.end()) {
      occlusion_groups_.emplace(group, std::move(rects));
    } else {
      mine->second.insert(mine->second.end(), rects.begin(), rects.end());
    }
  }
  child.occlusion_groups_.clear();
}

// Looks here first, then takes a copy from the nearest ancestor, else starts at the beginning of
// the runs. The copy lets a trial move on without moving the parent's cursor: text laid out in a
// child that is never merged is laid out again from the same place.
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

void LayoutContext::SetTextBox(const Description* description,
                               std::unique_ptr<TextBoxRendering> box) {
  // Measuring a description again in the same context replaces its earlier lines.
  text_boxes_.insert_or_assign(description, std::move(box));
}

// Looks in this context alone, unlike FindTextBoxById, so a child's text must be merged before the
// parent can draw it.
const TextBoxRendering* LayoutContext::GetTextBox(const Description* description) const {
  const auto found = text_boxes_.find(description);
  return found == text_boxes_.end() ? nullptr : found->second.get();
}

const TextBoxRendering* LayoutContext::FindTextBoxById(const std::string& id) const {
  for (const LayoutContext* context = this; context; context = context->parent_) {
    for (const auto& [description, box] : context->text_boxes_) {
      if (description->id() == id)
        return box.get();
    }
  }
  return nullptr;
}

void LayoutContext::AddOcclusionRect(const std::string& group_id, const LmRect& rect) {
  occlusion_groups_[group_id].push_back(rect);
}

// The nearest context that has the group answers alone; rectangles from a child and its parent are
// joined only by MergeChild. The pointer leads to the live list, which later measuring may extend.
const std::vector<LmRect>* LayoutContext::FindOcclusionGroup(const std::string& group_id) const {
  for (const LayoutContext* context = this; context; context = context->parent_) {
    const auto found = context->occlusion_groups_.find(group_id);
    if (found != context->occlusion_groups_.end())
      return &found->second;
  }
  return nullptr;
}

}  // namespace orvella_layout
