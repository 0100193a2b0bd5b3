// How stacks, boxes without children, media, buttons and text fields size
// and draw themselves; descriptions are in description_measure.cc and boxes
// with children in box_packer.cc.

#include <algorithm>

#include "src/core/layout/box_packer.h"
#include "src/core/layout/image_size.h"
#include "src/core/layout/layout_context.h"
#include "src/core/layout/layout_properties.h"
#include "src/core/layout/node.h"
#include "src/core/layout/render_context.h"
#include "src/core/layout/style_values.h"
#include "src/core/render/text_style.h"

namespace orvella_layout {

namespace {

constexpr char kTrue[] = "true";

LayoutSize SizeOf(const LmRect& r) { return LayoutSize{r.width, r.height}; }

// Width and height are compared separately, so the result may equal neither input: 100 x 20 with
// 40 x 60 gives 100 x 60.
void KeepLarger(LayoutSize& into, const LayoutSize& other) {
  into.width = std::max(into.width, other.width);
  into.height = std::max(into.height, other.height);
}

// Measuring works without a render context; the natural size is then a default LayoutSize, which
// goes on to ComputeImageSize like any other.
LayoutSize NaturalMediaSize(LayoutContext& context, const Node& node) {
  RenderContext* render_context = context.render_context();
  return render_context ? render_context->GetMediaNaturalSize(node.id(), node) : LayoutSize{};
}

}  // namespace

// Measures the children in order and keeps the largest of each size. With an auto-size id, the
// children up to and including the named one go into the trial context. If the earlier ones fit
// within the named child, the trial is merged and kept. Otherwise nothing of it reaches the
// context, and all children are measured again with the named child's size as the maximum.
void Stack::Measure(LayoutContext& context, const LayoutConstraints& constraints,
                    MeasureResult& result) const {
  const std::string auto_size = OwnKeyword(*this, kPropAutoSize);
  // Until the child the stack sizes itself to has been measured, the others
  // are measured on trial: they count only if they fit within that child.
  LayoutContext trial(context);
  bool pending = !auto_size.empty();
  LayoutConstraints working = constraints;
  result = MeasureResult{};
  for (size_t i = 0; i < children().size(); ++i) {
    const Node& child = *children()[i];
    MeasureResult measured;
    (pending ? trial : context).Measure(child, working, measured);
    // Clearing pending makes the first child with this id the only one that counts. Children after
    // it are measured straight into the context, within the reduced maximum; the minimum rectangle
    // stays as the caller gave it.
    if (pending && child.id() == auto_size) {
      pending = false;
      working.max_rect.width = measured.size.width;
      working.max_rect.height = measured.size.height;
      // The result holds only the children before this one here. If they reached 300 x 40 and this
      // child is 200 x 100, the width does not fit and the pass starts over.
      const bool fits = result.size.width <= measured.size.width + kLayoutTolerance &&
                        result.size.height <= measured.size.height + kLayoutTolerance;
      if (fits) {
        context.MergeChild(trial, LayoutPoint{});
      } else {
        // Measure every child again within the auto-size child's size.
        result = MeasureResult{};
        // The loop's increment wraps this largest size_t value to 0, so the next child is the
        // first. Since pending is already false, the restart happens at most once.
        i = static_cast<size_t>(-1);
        continue;
      }
    }
    KeepLarger(result.min_size, measured.min_size);
    KeepLarger(result.content_min_size, measured.content_min_size);
    KeepLarger(result.preferred_size, measured.preferred_size);
    KeepLarger(result.size, measured.size);
  }
  // No child carries the auto-size id: the trial measurements are the
  // stack's, rather than leaving every child undrawn.
  if (pending)
    context.MergeChild(trial, LayoutPoint{});
}

// The packer takes over as soon as there is one child; the rest of the method serves empty boxes
// such as spacers, whose minimum and preferred sizes are both the minimum rectangle.
void LinearLayout::Measure(LayoutContext& context, const LayoutConstraints& constraints,
                           MeasureResult& result) const {
  if (!children().empty()) {
    BoxPacker(context, *this, constraints).Pack(result);
    return;
  }
  const LmRect& min = constraints.min_rect;
  const LmRect& max = constraints.max_rect;
  result.min_size = result.preferred_size = SizeOf(min);
  // With a minimum of 20 x 10 and a maximum of 300 x 200, auto width gives 20 x 200, auto height
  // 300 x 10, and no auto-sizing 300 x 200.
  switch (context.auto_size_mode()) {
    case kAutoSizeWidth:
      result.size = LayoutSize{min.width, max.height};
      break;
    case kAutoSizeHeight:
      result.size = LayoutSize{max.width, min.height};
      break;
    case kAutoSizeNone:
      result.size = SizeOf(max);
      break;
  }
}

void Content::Measure(LayoutContext& context, const LayoutConstraints& constraints,
                      MeasureResult& result) const {
  const float declared_width =
      ParseLength(GetProperty(kPropImageWidth, false, kDefaultValueToken), -1);
  const float declared_height =
      ParseLength(GetProperty(kPropImageHeight, false, kDefaultValueToken), -1);
  // A declared size counts only when both sides are positive. One side alone is ignored and the
  // natural size is used, since the -1 fallback fails the test.
  const LayoutSize natural = declared_width > 0 && declared_height > 0
                                 ? LayoutSize{declared_width, declared_height}
                                 : NaturalMediaSize(context, *this);
  ScaleMode mode = ParseScaleMode(GetProperty(kPropImageResize, false, kDefaultValueToken),
                                  kScaleNone);
  // Tiled and nine-part images fill whatever they are given.
  const bool fills = OwnKeyword(*this, kPropImageRepeat) == kTrue ||
                     !OwnKeyword(*this, kPropNineGrid).empty();
  if (fills)
    mode = kStretchBoth;
  ComputeImageSize(SizeOf(constraints.min_rect), SizeOf(constraints.max_rect), natural, mode,
                   context.auto_size_mode(), result);
  // Replaces what ComputeImageSize chose with the whole maximum, whatever the auto-size mode; the
  // minimum size it computed stays.
  if (fills)
    result.preferred_size = result.size = SizeOf(constraints.max_rect);
}

// Needs a render context, whereas measuring can do without one.
void Content::Render(LayoutContext& context, const LmRect& rect) const {
  const bool repeat = OwnKeyword(*this, kPropImageRepeat) == kTrue;
  const float opacity = ParseNumber(GetProperty(kPropOpacity, false, kDefaultValueToken), 1.0f);
  const float max_width =
      ParseLength(GetProperty(kPropMaxPixelWidth, false, kDefaultValueToken), -1);
  const float max_height =
      ParseLength(GetProperty(kPropMaxPixelHeight, false, kDefaultValueToken), -1);
  // The pixel limit is passed on only as a pair; with one side missing or not positive, a default
  // LayoutSize goes to DrawContent instead.
  const LayoutSize max_pixels =
      max_width > 0 && max_height > 0 ? LayoutSize{max_width, max_height} : LayoutSize{};
  context.render_context()->DrawContent(id(), rect, opacity, repeat, *this, max_pixels);
}

void Button::Measure(LayoutContext& context, const LayoutConstraints& constraints,
                     MeasureResult& result) const {
  // An absent resize property means kScaleBoth here, but kScaleNone for Content.
  const ScaleMode mode =
      ParseScaleMode(GetProperty(kPropImageResize, false, kDefaultValueToken), kScaleBoth);
  ComputeImageSize(SizeOf(constraints.min_rect), SizeOf(constraints.max_rect),
                   NaturalMediaSize(context, *this), mode, context.auto_size_mode(), result);
  // Only an explicit stretch takes the full maximum; other modes keep the size from
  // ComputeImageSize.
  if (mode == kStretchBoth)
    result.preferred_size = result.size = SizeOf(constraints.max_rect);
}

void Button::Render(LayoutContext& context, const LmRect& rect) const {
  context.render_context()->DrawButton(id(), rect, src_, hover_src_, pressed_src_, clicked_src_,
                                       animate_mouse_out_, GetProperty(kPropAltText, false, ""),
                                       actions_);
}

void TextField::Measure(LayoutContext&, const LayoutConstraints& constraints,
                        MeasureResult& result) const {
  // The minimum equals the offer too, so a field reports that it cannot be smaller than the space
  // it was measured in.
  result.min_size = result.preferred_size = result.size = SizeOf(constraints.max_rect);
}

void TextField::Render(LayoutContext& context, const LmRect& rect) const {
  TextStyle style;
  // The style is read from the node's properties at each drawing and is not kept from measuring.
  ReadTextStyle(*this, style);
  context.render_context()->DrawTextField(id(), rect, text_, style, action_on_enter_, actions_);
}

}  // namespace orvella_layout
