/*
 * Lays out the children of a box along one axis in repeatable passes. Pack runs Setup once, then
 * rounds of Distribute, Summarize and RepeatCheck until the cross size settles or the passes run
 * out, and finally Align and Place. The steps hand results on through the member sums and the
 * state in children_. Distribute and Summarize build on the sums they find, so a further round
 * must go through ResetPass first. Measuring always goes through MeasureChild, which makes a fresh
 * context, and Place merges the latest context of a child into the box's.
 */
#include "src/core/layout/box_packer.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "src/core/layout/layout_properties.h"
#include "src/core/layout/style_values.h"

namespace orvella_layout {

namespace {

// A distribution, a summary and, after each of the first three, the check
// whether the cross size changed enough to pack again.
constexpr int kMaxPasses = 4;
// A flexible child whose minimum exceeds its share by more than this is
// frozen at its minimum.
constexpr float kMinimumOverflow = 1.0f;
// An auto-size child this much narrower across than the box shrinks it.
constexpr float kCrossShrink = 2.0f;
// Placement re-measures at the final rectangle scaled by this, so that float
// noise in the rectangle cannot make the child come out a hair too small.
constexpr float kPlacementScale = 1.001f;

// Fallback for a child without the property. It differs from the no-trim word, so such a child is
// still ranked for trimming.
constexpr char kNoPriority[] = "NO-PRIORITY";
constexpr char kNoTrim[] = "notrim";

LayoutSize SizeOf(const LmRect& r) { return LayoutSize{r.width, r.height}; }

// A gap of exactly the tolerance still counts as equal.
bool Differ(float a, float b) { return std::fabs(a - b) > kLayoutTolerance; }

// The "-ov-occlusion-group-idref" values of |node| and its descendants;
// answers how many nodes it visited.
int64_t CollectOcclusionRefs(const Node& node, std::set<std::string>& refs) {
  // An explicit stack replaces recursion, so deep trees do not use up the call stack. Nodes
  // without a reference are counted too, because Setup charges for the walk itself.
  int64_t visited = 0;
  std::vector<const Node*> pending = {&node};
  while (!pending.empty()) {
    const Node* n = pending.back();
    pending.pop_back();
    ++visited;
    std::string ref = n->GetProperty(kPropOcclusionGroupIdref, false, "");
    if (!ref.empty())
      refs.insert(std::move(ref));
    for (const auto& child : n->children())
      pending.push_back(child.get());
  }
  return visited;
}

}  // namespace

// The context and the box are held by reference and must outlive the packer; the constraints are
// copied.
BoxPacker::BoxPacker(LayoutContext& context, const LinearLayout& box,
                     const LayoutConstraints& constraints)
    : context_(context), box_(box), constraints_(constraints) {}

BoxPacker::~BoxPacker() = default;

void BoxPacker::Pack(MeasureResult& result) {
  Setup();
  // Written as negations so that NaN stops here as well. Nothing has been measured yet, though
  // Setup has already charged its tree walk.
  if (!(available_main_ > 0) || !(available_cross_ > 0))
    return;
  for (int pass = 0; pass < kMaxPasses; ++pass) {
    Distribute();
    Summarize();
    // RepeatCheck clears the sums whenever it answers true, so it must not run after the last
    // pass: Align would then work on zeros.
    if (pass == kMaxPasses - 1 || !RepeatCheck())
      break;
  }
  Align();
  Place();
  // Only the minimum still has to be raised to the offered minimum rectangle; Align has already
  // done that for the preferred and final sizes.
  const LayoutSize min_rect = SizeOf(constraints_.min_rect);
  result.min_size = box_.ComposeSize(std::max(minimum_main_sum_, Main(min_rect)),
                                     std::max(minimum_cross_max_, Cross(min_rect)));
  result.preferred_size = box_.ComposeSize(preferred_main_sum_, preferred_cross_max_);
  result.size = box_.ComposeSize(total_main_, total_cross_);
}

void BoxPacker::Setup() {
  const LmRect& max = constraints_.max_rect;
  main_origin_ = box_.MainOfPoint(LayoutPoint{max.x, max.y});
  cross_origin_ = box_.CrossOfPoint(LayoutPoint{max.x, max.y});
  available_main_ = Main(SizeOf(max));
  available_cross_ = Cross(SizeOf(max));
  pack_set_ = !OwnKeyword(box_, kPropPack).empty();
  const AutoSizeMode mode = context_.auto_size_mode();
  const bool horizontal = box_.IsHorizontal();
  // Automatic width concerns the main axis of a horizontal box but the cross axis of a vertical
  // one, so at most one of the two flags is set.
  main_auto_size_ = mode == (horizontal ? kAutoSizeWidth : kAutoSizeHeight);
  cross_auto_size_ = mode == (horizontal ? kAutoSizeHeight : kAutoSizeWidth);

  const std::string auto_size = OwnKeyword(box_, kPropAutoSize);
  const auto& nodes = box_.children();
  // Sized once and not resized afterwards, so the Child references and the indices used as group
  // links stay valid.
  children_.resize(nodes.size());
  int64_t visited = 0;
  for (size_t i = 0; i < nodes.size(); ++i) {
    Child& child = children_[i];
    child.node = nodes[i].get();
    child.index = static_cast<int>(i);
    // The property holds the id of a child. If several children share that id, the last one wins.
    if (!auto_size.empty() && child.node->id() == auto_size)
      auto_size_index_ = child.index;
    visited += CollectOcclusionRefs(*child.node, child.occlusion_refs);
  }
  // Collecting the dependency keys walks the same subtrees once more.
  context_.Spend(2 * visited);
  GroupDependents();
}

// Joins children that share any dependency key, directly or through others. Say child 0 registers
// key A, child 1 key B and child 2 both: child 2 joins the group of one key, then the other key's
// group is merged into it, and the links become 0, 1, 2.
void BoxPacker::GroupDependents() {
  struct Group {
    int merge_target = -1;
    std::vector<int> members;
  };
  std::vector<Group> groups;
  std::map<const void*, int> group_of_key;
  for (Child& child : children_) {
    DependencyKeys keys;
    child.node->RegisterDeps(keys);
    int root = -1;
    for (const void* key : keys) {
      auto [at, made] = group_of_key.try_emplace(key, static_cast<int>(groups.size()));
      if (made)
        groups.emplace_back();
      int g = at->second;
      // The key map is not rewritten on a merge, so an old entry may name an emptied group; the
      // merge targets lead to the live one.
      while (groups[g].merge_target >= 0)
        g = groups[g].merge_target;
      if (root < 0) {
        root = g;
        groups[g].members.push_back(child.index);
      } else if (g != root) {
        std::vector<int>& into = groups[root].members;
        into.insert(into.end(), groups[g].members.begin(), groups[g].members.end());
        groups[g].members.clear();
        groups[g].merge_target = root;
      }
    }
  }
  for (Group& group : groups) {
    if (group.merge_target >= 0)
      continue;
    std::vector<int>& members = group.members;
    // Merging appends members out of order. The chain must follow child order, because the passes
    // measure front to back and a member builds on the one before it.
    std::sort(members.begin(), members.end());
    members.erase(std::unique(members.begin(), members.end()), members.end());
    for (size_t m = 1; m < members.size(); ++m) {
      children_[members[m - 1]].next_member = members[m];
      children_[members[m]].previous_member = members[m - 1];
    }
  }
}

// The minimum rectangle has no size, so the child may come out smaller than offered. Distribute
// depends on this to see which children cannot use their share.
void BoxPacker::SetConstraints(Child& child, float main, float cross, float max_main,
                               float max_cross) {
  const LayoutPoint at = box_.ComposePoint(main, cross);
  const LayoutSize size = box_.ComposeSize(max_main, max_cross);
  child.constraints.min_rect = LmRect{at.x, at.y, 0, 0};
  child.constraints.max_rect = LmRect{at.x, at.y, size.width, size.height};
}

void BoxPacker::MeasureChild(Child& child, AutoSizeMode mode) {
  // The context of a group member derives from the previous member's, so it
  // sees the text that member laid out and where its text flow stopped.
  LayoutContext* parent = &context_;
  if (child.previous_member >= 0 && children_[child.previous_member].context)
    parent = children_[child.previous_member].context;
  // Re-measuring adds a context and keeps the old one, since the next member's context may still
  // derive from it.
  contexts_.push_back(std::make_unique<LayoutContext>(*parent));
  child.context = contexts_.back().get();
  child.context->set_auto_size_mode(mode);
  // The old result is dropped here, so callers must read any sizes they need from it before
  // measuring again.
  child.result = MeasureResult{};
  child.context->Measure(*child.node, child.constraints, child.result);
  const LmRect& max = child.constraints.max_rect;
  child.measured = LmRect{max.x, max.y, child.result.size.width, child.result.size.height};
  // The mark moves one link at a time: the next member passes it on when it is itself measured.
  // Place walks in child order, so it meets the marks left by earlier members.
  child.remeasure = false;
  if (child.next_member >= 0)
    children_[child.next_member].remeasure = true;
}

// A content minimum can only lower the minimum. With a minimum of 120 and a content minimum of 80
// along the main axis the answer is 80; if the content minimum is below the tolerance in both
// dimensions, it stays 120.
float BoxPacker::EffectiveMinimum(const Child& child) const {
  const MeasureResult& r = child.result;
  const float minimum = Main(r.min_size);
  if (r.content_min_size.width >= kLayoutTolerance || r.content_min_size.height >= kLayoutTolerance)
    return std::min(minimum, Main(r.content_min_size));
  return minimum;
}

// Expects zeroed sums, either from construction or from ResetPass. Inflexible children are
// measured first, because the flexible ones share what those leave over.
void BoxPacker::Distribute() {
  // Children without flex take their natural main size.
  const AutoSizeMode natural = box_.IsHorizontal() ? kAutoSizeWidth : kAutoSizeHeight;
  float offset = 0;
  for (Child& child : children_) {
    if (child.excluded)
      continue;
    if (IsFlexible(child)) {
      total_flex_ += child.node->flex();
      continue;
    }
    // Each inflexible child is offered the whole main space, not the remainder. The position is
    // provisional; Place settles it later.
    SetConstraints(child, main_origin_ + offset, cross_origin_, available_main_, available_cross_);
    MeasureChild(child, natural);
    const float minimum = EffectiveMinimum(child);
    offset += minimum;
    fixed_minimum_sum_ += minimum;
    fixed_preferred_sum_ += Main(child.result.preferred_size);
  }

  // Every repeat freezes one child and takes its flex out of the total, so the loop ends. With 300
  // available, 60 fixed and flex values 1 and 2, the unit is 80 and the shares are 80 and 160.
  while (total_flex_ > 0 && !context_.budget_exhausted()) {
    float cycle_offset = fixed_preferred_sum_;
    flexible_minimum_sum_ = 0;
    const float unit = std::max(available_main_ - fixed_preferred_sum_, 0.0f) /
                       static_cast<float>(total_flex_);
    float worst = kLayoutTolerance;
    int worst_index = -1;
    bool froze = false;
    for (Child& child : children_) {
      if (child.excluded || !IsFlexible(child) || child.frozen)
        continue;
      // When the budget runs out, trimming and shrinking are skipped too, and Pack goes on with
      // the sizes measured so far.
      if (!context_.Spend(1))
        return;
      const float share = static_cast<float>(child.node->flex()) * unit;
      // A child that already fills its share is not measured again unless a group member before it
      // asked for that.
      if (Differ(Main(SizeOf(child.measured)), share) || child.remeasure) {
        SetConstraints(child, main_origin_ + cycle_offset, cross_origin_, share, available_cross_);
        MeasureChild(child, kAutoSizeNone);
      }
      const float minimum = EffectiveMinimum(child);
      const float used = Main(child.result.size);
      // Continuing the numbers above, let the first child use only 50 of its 80. Without "pack"
      // the other 30 stay behind it and the second child keeps 160; with "pack" they are freed,
      // the unit becomes 190 / 2 = 95 and the second child gets 190.
      if (share - used > kLayoutTolerance) {
        // It cannot use its share: it keeps what it took (and, without
        // "pack", the rest as space after it) and the others share anew.
        if (pack_set_) {
          child.result.preferred_size = child.result.size;
          child.extra = 0;
        } else {
          child.extra = share - used;
        }
        child.frozen = true;
        total_flex_ -= child.node->flex();
        fixed_minimum_sum_ += minimum;
        fixed_preferred_sum_ += used + child.extra;
        froze = true;
        break;
      }
      if (minimum - share > worst) {
        worst = minimum - share;
        worst_index = child.index;
      }
      flexible_minimum_sum_ += minimum;
      cycle_offset += child.extra + used;
    }
    // The unit is out of date once a child froze, so minimums are compared only in a round where
    // every child used its share.
    if (froze)
      continue;
    // Only the worst child is frozen per round, as that changes the shares of the rest. Two
    // children of flex 1 in 200 get 100 each; if one needs 130, it is frozen at 130 and the other
    // is offered 70.
    if (worst > kMinimumOverflow) {
      Child& child = children_[worst_index];
      const float minimum = EffectiveMinimum(child);
      // A next round would recompute this sum, but there is none when the last flexible child
      // freezes, so its minimum is taken out here to avoid counting it twice.
      flexible_minimum_sum_ -= minimum;
      child.extra = 0;
      child.frozen = true;
      child.remeasure = true;
      total_flex_ -= child.node->flex();
      fixed_minimum_sum_ += minimum;
      fixed_preferred_sum_ += minimum;
      continue;
    }
    break;
  }

  // PriorityTrim calls Distribute again with the flag set, which limits the nesting to one level.
  // If it succeeds, the inner call has done all the work below.
  if (!trimmed_ &&
      fixed_minimum_sum_ + flexible_minimum_sum_ > available_main_ + kLayoutTolerance &&
      PriorityTrim()) {
    return;
  }

  if (flexible_minimum_sum_ + fixed_preferred_sum_ - available_main_ > kLayoutTolerance) {
    // Too little room for the preferred sizes: everyone gives up the same
    // fraction of the way from its preferred size down to its minimum.
    const float left =
        std::max(available_main_ - (flexible_minimum_sum_ + fixed_minimum_sum_), 0.0f);
    const float span = fixed_preferred_sum_ - fixed_minimum_sum_;
    // With 100 available, minimums 20 and 40 and preferred sizes 60 and 80, 40 is left over a span
    // of 80. The ratio is 0.5 and the children get 40 and 60. The lower bound of 1 avoids dividing
    // by almost nothing.
    const float ratio = left / (span > 1.0f ? span : 1.0f);
    for (Child& child : children_) {
      if (child.excluded)
        continue;
      const float minimum = EffectiveMinimum(child);
      const float main = IsFlexible(child) && !child.frozen
                             ? Main(child.result.min_size)
                             : minimum + (Main(child.result.preferred_size) - minimum) * ratio;
      // All children are measured at the box's origin here; Place makes up for it with the offset
      // it passes to MergeChild.
      SetConstraints(child, main_origin_, cross_origin_, main, available_cross_);
      MeasureChild(child, kAutoSizeNone);
    }
  }
}

// Answers false, with nothing changed, when trimming cannot make the minimums fit; Distribute then
// shrinks instead. For minimums 50, 40 and 30 with priorities 0, 2 and 1 in 100, dropping the 40
// leaves 80 and ends the search.
bool BoxPacker::PriorityTrim() {
  struct Ranked {
    int32_t priority = 0;
    int index = 0;
  };
  std::vector<Ranked> order;
  for (const Child& child : children_) {
    const std::string value = child.node->GetProperty(kPropPriority, false, kNoPriority);
    if (value == kNoTrim)
      continue;
    order.push_back(Ranked{value == kDefaultValueToken ? 0 : ParseInteger(value), child.index});
  }
  std::stable_sort(order.begin(), order.end(),
                   [](const Ranked& a, const Ranked& b) { return a.priority < b.priority; });
  // The highest priority values go first; among equals the later child.
  float needed = fixed_minimum_sum_ + flexible_minimum_sum_;
  std::vector<int> trim;
  for (size_t i = order.size(); i-- > 0 && needed + kLayoutTolerance > available_main_;) {
    trim.push_back(order[i].index);
    needed -= Main(children_[order[i].index].result.min_size);
  }
  if (trim.empty() || !(needed < available_main_ - kLayoutTolerance))
    return false;
  // Resetting clears both the excluded marks and trimmed_, so they must be set after it and before
  // distributing again.
  ResetPass();
  for (int index : trim)
    children_[index].excluded = true;
  trimmed_ = true;
  Distribute();
  return true;
}

// Adds up the kept children. On an automatic main axis they take their preferred main size; on an
// automatic cross axis the box takes the largest preferred cross size.
void BoxPacker::Summarize() {
  for (Child& child : children_) {
    if (child.excluded)
      continue;
    const MeasureResult& r = child.result;
    minimum_main_sum_ += Main(r.min_size);
    minimum_cross_max_ = std::max(minimum_cross_max_, Cross(r.min_size));
    preferred_main_sum_ += Main(r.preferred_size);
    preferred_cross_max_ = std::max(preferred_cross_max_, Cross(r.preferred_size));
    if (main_auto_size_) {
      total_main_ += Main(r.preferred_size);
      total_cross_ = std::max(total_cross_, Cross(r.size));
      child.result.size = box_.ComposeSize(Main(r.preferred_size), Cross(r.size));
    } else if (cross_auto_size_) {
      total_main_ += Main(r.size) + child.extra;
      total_cross_ = preferred_cross_max_;
    } else {
      total_main_ += Main(r.size) + child.extra;
      total_cross_ = std::max(total_cross_, Cross(r.size));
    }
  }
  if (main_auto_size_)
    available_main_ = total_main_;
  if (cross_auto_size_) {
    // Compared before the assignment below, which would otherwise hide the change.
    cross_changed_ = Differ(available_cross_, preferred_cross_max_);
    available_cross_ = preferred_cross_max_;
    // A second loop is needed because the largest preferred cross size is known only after the
    // first.
    for (Child& child : children_) {
      if (child.excluded)
        continue;
      const LayoutSize& size = child.result.size;
      child.result.size = box_.ComposeSize(Main(size), std::min(Cross(size), available_cross_));
    }
  }
}

bool BoxPacker::RepeatCheck() {
  if (context_.budget_exhausted())
    return false;
  if (cross_changed_) {
    ResetPass();
    return true;
  }
  // The named child sets the cross size, but no kept child is pushed below its minimum. With 200
  // available, a named child of 120 and another's minimum of 150, the next pass runs at 150.
  if (auto_size_index_ >= 0) {
    float cross = Cross(children_[auto_size_index_].result.size);
    for (const Child& child : children_) {
      if (!child.excluded)
        cross = std::max(cross, Cross(child.result.min_size));
    }
    if (cross < available_cross_ - kCrossShrink) {
      ResetPass();
      available_cross_ = cross;
      return true;
    }
  }
  return false;
}

// Leaves the available sizes, group links, contexts and last results alone, so a cross size chosen
// by the pass before carries over. Zero measured sizes and the remeasure marks force fresh
// measuring.
void BoxPacker::ResetPass() {
  fixed_preferred_sum_ = fixed_minimum_sum_ = flexible_minimum_sum_ = 0;
  total_flex_ = 0;
  minimum_main_sum_ = minimum_cross_max_ = preferred_main_sum_ = preferred_cross_max_ = 0;
  total_main_ = total_cross_ = 0;
  cross_changed_ = false;
  trimmed_ = false;
  for (Child& child : children_) {
    child.measured.width = child.measured.height = 0;
    child.excluded = false;
    child.frozen = false;
    child.remeasure = true;
    child.extra = 0;
    child.cross_offset = 0;
  }
}

void BoxPacker::Align() {
  const LayoutSize min_rect = SizeOf(constraints_.min_rect);
  // Space is handed out against at least the minimum rectangle, even when the children settled for
  // less.
  available_main_ = std::max(available_main_, Main(min_rect));
  available_cross_ = std::max(available_cross_, Cross(min_rect));

  const std::string pack = OwnKeyword(box_, kPropPack);
  if (!pack.empty()) {
    // For "center" with 200 available and 120 used, the offset is 40 and the box grows to 200.
    // Without padding, a minimum of 100 and 60 used, centred overflow gives an offset of 20 and a
    // main size of 100.
    const float free = std::max(available_main_ - total_main_, 0.0f);
    const float under = Main(min_rect) - total_main_;
    const Alignment given = ParseAlignment(pack);
    Alignment used = given;
    float amount = free;
    // Children that do not fill the box's minimum are placed within it by
    // "-ov-pack-overflow" instead.
    if (given == kAlignNoPadding && under > 0) {
      used = ParseAlignment(OwnKeyword(box_, kPropPackOverflow));
      amount = under;
    }
    if (used == kAlignCenter)
      pack_offset_ = amount * 0.5f;
    else if (used == kAlignEnd)
      pack_offset_ = amount;
    if (given != kAlignNoPadding)
      total_main_ = available_main_;
    else if (under > 0)
      total_main_ = Main(min_rect);
  }

  const std::string box_align = OwnKeyword(box_, kPropAlign);
  bool aligned = false;
  for (Child& child : children_) {
    if (child.excluded)
      continue;
    std::string value = child.node->GetProperty(kPropAlignOverride, false, box_align);
    if (value == kDefaultValueToken)
      value = box_align;
    const LayoutSize& size = child.result.size;
    switch (ParseAlignment(value)) {
      case kAlignStart:
        child.cross_offset = 0;
        break;
      case kAlignCenter:
        // The offset turns negative for a child larger than the box, which then sticks out equally
        // on both sides.
        child.cross_offset = (available_cross_ - Cross(size)) * 0.5f;
        aligned = true;
        break;
      case kAlignEnd:
        child.cross_offset = available_cross_ - Cross(size);
        aligned = true;
        break;
      case kAlignStretch:
        child.cross_offset = 0;
        // The new size no longer matches the measured one if it really changed, which makes Place
        // measure the child again.
        child.result.size = box_.ComposeSize(Main(size), total_cross_);
        aligned = true;
        break;
      case kAlignNoPadding:
        break;
    }
  }
  // Start-aligned children alone leave the box at its content's cross size; the other alignments
  // make it take all the cross space on offer.
  if (aligned)
    total_cross_ = std::max(available_cross_, total_cross_);
  total_main_ = std::max(total_main_, Main(min_rect));
  total_cross_ = std::max(total_cross_, Cross(min_rect));
  preferred_main_sum_ = std::max(preferred_main_sum_, Main(min_rect));
  preferred_cross_max_ = std::max(preferred_cross_max_, Cross(min_rect));
}

// Groups in the box's context are tested against the final rectangle, those in the child's own
// context against the rectangle it was measured in.
bool BoxPacker::Occluded(const Child& child, const LmRect& final_rect) const {
  for (const std::string& ref : child.occlusion_refs) {
    if (const std::vector<LmRect>* group = context_.FindOcclusionGroup(ref)) {
      for (const LmRect& r : *group) {
        if (RectsOverlap(final_rect, r))
          return true;
      }
    }
    if (!child.context)
      continue;
    if (const std::vector<LmRect>* group = child.context->FindOcclusionGroup(ref)) {
      for (const LmRect& r : *group) {
        if (RectsOverlap(child.measured, r))
          return true;
      }
    }
  }
  return false;
}

void BoxPacker::Place() {
  float position = pack_offset_;
  for (Child& child : children_) {
    if (child.excluded)
      continue;
    // Once the budget is gone, the remaining children are neither placed nor merged.
    if (!context_.Spend(1))
      return;
    const LayoutPoint point =
        box_.ComposePoint(main_origin_ + position, cross_origin_ + child.cross_offset);
    const LmRect final_rect{point.x, point.y, child.result.size.width, child.result.size.height};
    if (Occluded(child, final_rect))
      child.remeasure = true;
    const LayoutSize measured = SizeOf(child.measured);
    const LayoutSize& size = child.result.size;
    // Only sizes are compared. A child that merely moved keeps its measurement and is shifted
    // while merging.
    if (child.remeasure || Differ(Main(measured), Main(size)) ||
        Differ(Cross(measured), Cross(size))) {
      const LmRect scaled{final_rect.x * kPlacementScale, final_rect.y * kPlacementScale,
                          final_rect.width * kPlacementScale, final_rect.height * kPlacementScale};
      // Equal minimum and maximum rectangles pin the child to its final size, unlike the open
      // minimum used while distributing.
      child.constraints.min_rect = child.constraints.max_rect = scaled;
      MeasureChild(child, kAutoSizeNone);
    }
    if (child.context) {
      // Taken from the latest constraints, so it also undoes the scaling: a child placed at 100
      // and re-measured at 100.1 is shifted by about -0.1.
      const LmRect& at = child.constraints.max_rect;
      context_.MergeChild(*child.context, LayoutPoint{point.x - at.x, point.y - at.y});
    }
    // Reads the result after any re-measuring, so the next child follows the actual size plus the
    // unused share kept as space.
    position += Main(child.result.size) + child.extra;
  }
}

}  // namespace orvella_layout
