#pragma once

// Packs the children of a horizontal or vertical box along its main axis:
// measures them in order, shares the free main space among flexible
// children by their flex, freezes children that cannot use their share,
// drops low-priority children when even the minimum sizes do not fit,
// shrinks the rest between their minimum and preferred sizes, repeats the
// distribution when the cross size must change (auto-size), then places the
// children by the box's "pack" and each child's cross alignment,
// re-measures those whose final rectangle differs from the one they were
// measured in or that now overlap an occlusion group, and merges each
// child's measurement into the box's context.
//
// Written once against the box's orientation operations (main and cross of
// sizes and points), so HBox and VBox mirror each other. Children whose
// measurements depend on each other (a shared text flow, a node shown only
// when a description is cut) form a group: each member is measured in a
// context derived from the previous member's, and measuring one asks for
// the next to be measured again.
//
// One packer lives for one LinearLayout::Measure; the child contexts it made
// live as long as it does, because later ones may derive from them.

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "src/core/layout/layout_context.h"
#include "src/core/layout/node.h"

namespace orvella_layout {

class BoxPacker {
 public:
  BoxPacker(LayoutContext& context, const LinearLayout& box, const LayoutConstraints& constraints);
  ~BoxPacker();
  BoxPacker(const BoxPacker&) = delete;
  BoxPacker& operator=(const BoxPacker&) = delete;

  // Packs and writes the box's content result; leaves |result| as it is
  // when the box is offered no main or cross space.
  void Pack(MeasureResult& result);

 private:
  struct Child {
    const Node* node = nullptr;
    int index = 0;
    LayoutContext* context = nullptr;  // of its last measurement; owned by contexts_
    std::set<std::string> occlusion_refs;
    LayoutConstraints constraints;
    MeasureResult result;
    LmRect measured;  // maxRect position and size of the last measurement
    bool excluded = false;
    bool frozen = false;
    bool remeasure = true;
    float extra = 0;
    float cross_offset = 0;
    int previous_member = -1;
    int next_member = -1;
  };

  void Setup();
  void GroupDependents();
  void Distribute();
  bool PriorityTrim();
  void Summarize();
  bool RepeatCheck();
  void ResetPass();
  void Align();
  void Place();
  void MeasureChild(Child& child, AutoSizeMode mode);
  void SetConstraints(Child& child, float main, float cross, float max_main, float max_cross);
  float EffectiveMinimum(const Child& child) const;
  bool Occluded(const Child& child, const LmRect& final_rect) const;

  float Main(const LayoutSize& s) const { return box_.MainOfSize(s); }
  float Cross(const LayoutSize& s) const { return box_.CrossOfSize(s); }
  bool IsFlexible(const Child& child) const { return child.node->flex() > 0; }

  LayoutContext& context_;
  const LinearLayout& box_;
  LayoutConstraints constraints_;
  float main_origin_ = 0;
  float cross_origin_ = 0;
  float available_main_ = 0;
  float available_cross_ = 0;
  int auto_size_index_ = -1;
  std::vector<Child> children_;
  // Every child context made, the current ones included.
  std::vector<std::unique_ptr<LayoutContext>> contexts_;
  bool pack_set_ = false;
  bool main_auto_size_ = false;
  bool cross_auto_size_ = false;

  bool cross_changed_ = false;
  bool trimmed_ = false;
  float fixed_preferred_sum_ = 0;
  float fixed_minimum_sum_ = 0;
  float flexible_minimum_sum_ = 0;
  // Summed as integers; 64 bits so that no set of flex values overflows.
  int64_t total_flex_ = 0;
  float minimum_main_sum_ = 0;
  float minimum_cross_max_ = 0;
  float preferred_main_sum_ = 0;
  float preferred_cross_max_ = 0;
  float total_main_ = 0;
  float total_cross_ = 0;
  float pack_offset_ = 0;
};

}  // namespace orvella_layout
