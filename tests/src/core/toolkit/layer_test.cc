/*
 * Checks the layer tree: links and order of children, layout flags, transforms, hit tests, and
 * what joining or leaving a window does. The tree tests use layers that write their layouts and
 * notices to a shared trace, and clear the flags left by building the tree before they look at an
 * edit. The hit tests use a scene whose root spans x from -2 to 2 and y from -1 to 1, shown at 50
 * pixels per unit. They send mouse moves to its window and read which layer is hovered.
 */
#include "src/core/toolkit/layer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

#include "src/core/render/window.h"
#include "src/core/toolkit/layer_2d.h"
#include "tests/support/layer_scene.h"

namespace lumetra {
namespace {

using ovtest::LayerScene;
using ovtest::TraceLayer;
using Trace = std::vector<std::string>;
using Children = std::vector<Layer*>;

// Maps a local point into the parent's space by this layer's transform alone. It counts on a new
// Matrix4 being the identity, and leaves out z and the perspective divide, so it suits flat
// transforms but not tilted ones.
PlanePoint ThroughTransform(Layer& layer, float x, float y) {
  Matrix4 m;
  layer.applyTransform(m);
  return {x * m.at(0, 0) + y * m.at(1, 0) + m.at(3, 0), x * m.at(0, 1) + y * m.at(1, 1) + m.at(3, 1)};
}

TEST(Layer, AddChildMovesItFromItsOldParentAndFlagsBoth) {
  Trace trace;
  TraceLayer a("a", &trace), b("b", &trace), c("c", &trace);
  a.AddChild(&c);
  // Clears the flags set by the first add, so that those seen after the move come from the move.
  a.LayoutIfNeeded();
  b.LayoutIfNeeded();
  ASSERT_FALSE(a.needs_layout);
  b.AddChild(&c);
  EXPECT_TRUE(a.children.empty());
  EXPECT_EQ(b.children, (Children{&c}));
  EXPECT_EQ(c.parent, &b);
  EXPECT_TRUE(a.needs_layout);
  EXPECT_TRUE(b.needs_layout);
  // A null child is ignored, and the list keeps its one entry.
  b.AddChild(nullptr);
  EXPECT_EQ(b.children.size(), 1u);
}

TEST(Layer, ChildOrderEdits) {
  Trace trace;
  TraceLayer p("p", &trace), a("a", &trace), b("b", &trace), c("c", &trace);
  // Added as b, c, a, so the first move has something to do. The list runs from back to front: the
  // last child is the topmost.
  for (Layer* l : {&b, &c, &a})
    p.AddChild(l);
  Layer::MoveBelow(&a, &b);
  EXPECT_EQ(p.children, (Children{&a, &b, &c}));
  // c is taken out of a, b, c and put back just before b, which gives a, c, b.
  Layer::MoveBelow(&c, &b);
  EXPECT_EQ(p.children, (Children{&a, &c, &b}));
  // Moving a layer below itself must leave it in the list and in its place.
  Layer::MoveBelow(&a, &a);
  EXPECT_EQ(p.children, (Children{&a, &c, &b}));
  TraceLayer stranger("stranger", &trace);
  Layer::MoveBelow(&a, &stranger);  // a sibling not found counts as the end
  EXPECT_EQ(p.children, (Children{&c, &b, &a}));
  // Clears the flags left by the adds, so the last check speaks for the BringToFront calls alone.
  p.LayoutIfNeeded();
  c.BringToFront();
  EXPECT_EQ(p.children, (Children{&b, &a, &c}));
  c.BringToFront();
  stranger.BringToFront();  // no parent: nothing
  EXPECT_EQ(p.children, (Children{&b, &a, &c}));
  EXPECT_FALSE(p.needs_layout);  // reordering flags nothing
}

TEST(Layer, DestroyingALayerUnlinksItButKeepsItsChildren) {
  Trace trace;
  TraceLayer parent("parent", &trace), grandchild("grandchild", &trace);
  {
    // Lives in an inner block so that it dies while its parent and its own child are still there.
    // Both held a pointer to it, and both must have dropped it.
    TraceLayer child("child", &trace);
    parent.AddChild(&child);
    child.AddChild(&grandchild);
  }
  EXPECT_TRUE(parent.children.empty());
  EXPECT_EQ(grandchild.parent, nullptr);
}

TEST(Layer2D, TransformPlacesTheAnchorAtThePosition) {
  struct Case {
    float width;
    // Snapping makes the anchor offset whole: 101 * 0.5 = 50.5 becomes 50, so local 50 lands on
    // the position. Without it local 50.5 does. A width of 100 gives 50 with no rounding needed.
    bool snap;
    float local_x;  // the local x that lands on the position
  } cases[] = {{100, true, 50}, {101, true, 50}, {101, false, 50.5f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " snap " << c.snap);
    Layer2D l;
    l.bounds = LmRect{0, 0, c.width, 50};
    l.anchor_x = l.anchor_y = 0.5f;
    l.position_x = 10;
    l.position_y = 20;
    l.pixel_snap = c.snap;
    PlanePoint p = ThroughTransform(l, c.local_x, 25);
    EXPECT_FLOAT_EQ(p.x, 10);
    EXPECT_FLOAT_EQ(p.y, 20);
  }
}

TEST(Layer2D, ExtraTransformSitsBetweenAnchorOffsetAndPosition) {
  Layer2D l;
  l.bounds = LmRect{5, 0, 10, 10};
  l.position_x = 100;
  Matrix4 scale;
  Matrix4::ScaleAxes(scale, 2, 2, 1);
  l.SetExtraTransform(scale);
  EXPECT_TRUE(l.has_extra_transform);
  PlanePoint p = ThroughTransform(l, 8, 1);  // (8 - 5) * 2 + 100
  EXPECT_FLOAT_EQ(p.x, 106);
  EXPECT_FLOAT_EQ(p.y, 2);
  // Setting the identity clears the flag, and the same point then maps to 8 - 5 + 100 = 103.
  l.SetExtraTransform(kIdentityMatrix);
  EXPECT_FALSE(l.has_extra_transform);
  EXPECT_FLOAT_EQ(ThroughTransform(l, 8, 1).x, 103);
}

TEST(Layer2D, SetFrameCoversTheRectangleWhateverTheAnchor) {
  Layer2D l;
  l.anchor_x = 0.5f;
  l.anchor_y = 1;
  // The position is the corner plus the anchor's share of the size: 10 + 0.5 * 30 = 25 and 20 + 1
  // * 40 = 60. The corner itself must still map to (10, 20).
  l.SetFrame(10, 20, 30, 40);
  EXPECT_FLOAT_EQ(l.position_x, 25);
  EXPECT_FLOAT_EQ(l.position_y, 60);
  PlanePoint top_left = ThroughTransform(l, 0, 0);
  EXPECT_FLOAT_EQ(top_left.x, 10);
  EXPECT_FLOAT_EQ(top_left.y, 20);
}

TEST(Layer2D, ContainsPointExcludesTheFarEdges) {
  Layer2D l;
  l.bounds = LmRect{0, 0, 10, 10};
  // The near edges belong to the layer and the far ones do not, so two layers side by side never
  // both claim the edge they share.
  EXPECT_TRUE(l.containsPoint(0, 0));
  EXPECT_TRUE(l.containsPoint(9.99f, 5));
  EXPECT_FALSE(l.containsPoint(10, 5));
  EXPECT_FALSE(l.containsPoint(5, -0.01f));
}

TEST(Layer2D, SetBoundsFlagsLayoutOnlyForASizeChange) {
  Trace trace;
  TraceLayer parent("parent", &trace), child("child", &trace);
  parent.AddChild(&child);
  parent.LayoutIfNeeded();
  child.SetBounds(LmRect{3, 4, 0, 0});  // a pure move of the origin
  EXPECT_FALSE(child.needs_layout);
  EXPECT_FALSE(parent.needs_layout);
  // A new size flags the parent itself as well as the child.
  child.SetBounds(LmRect{3, 4, 5, 5});
  EXPECT_TRUE(child.needs_layout);
  EXPECT_TRUE(parent.needs_layout);
}

TEST(Layer, SetNeedsLayoutStopsAtTheFirstFlaggedAncestor) {
  Trace trace;
  TraceLayer top("top", &trace), mid("mid", &trace), a("a", &trace), b("b", &trace);
  top.AddChild(&mid);
  mid.AddChild(&a);
  mid.AddChild(&b);
  top.LayoutIfNeeded();
  // The adds and the first layout may have counted too, so counting starts again here.
  top.layout_invalidations = mid.layout_invalidations = 0;
  // This call climbs through mid to top. The call for b then stops at mid, which is already
  // flagged, and the second call for a stops at a itself, so each layer is counted once.
  a.SetNeedsLayout();
  b.SetNeedsLayout();
  a.SetNeedsLayout();
  EXPECT_EQ(a.layout_invalidations, 1);
  EXPECT_EQ(b.layout_invalidations, 1);
  EXPECT_EQ(mid.layout_invalidations, 1);
  EXPECT_EQ(top.layout_invalidations, 1);
  EXPECT_TRUE(top.child_needs_layout);
  EXPECT_FALSE(top.needs_layout);
}

TEST(Layer, LayoutThatResizesAChildLaysItOutInTheSameCall) {
  Trace trace;
  TraceLayer parent("parent", &trace), child("child", &trace);
  parent.AddChild(&child);
  parent.LayoutIfNeeded();
  trace.clear();
  float size = 10;
  // The first run changes the child's size from 0 to 10, which flags it in the middle of its
  // parent's layout. The trace must show the child laid out afterwards, and the parent not sent
  // round a second time by the resize.
  parent.on_layout = [&] { child.SetBounds(LmRect{0, 0, size, size}); };
  parent.SetNeedsLayout();
  parent.LayoutIfNeeded();
  EXPECT_EQ(trace, (Trace{"parent.layout", "child.layout"}));
  EXPECT_FALSE(parent.needs_layout || parent.child_needs_layout || child.needs_layout);
  EXPECT_FALSE(parent.in_layout);
  parent.LayoutIfNeeded();  // nothing flagged: nothing runs
  EXPECT_EQ(trace.size(), 2u);
}

TEST(Layer, LayoutRunsAgainWhenALayoutReflagsItsLayer) {
  Trace trace;
  TraceLayer l("l", &trace);
  int rounds = 0;
  l.on_layout = [&] {
    // Rounds one and two flag the layer again and round three does not, so one LayoutIfNeeded call
    // runs three layouts.
    if (++rounds < 3)
      l.SetNeedsLayout();
  };
  l.SetNeedsLayout();
  l.LayoutIfNeeded();
  EXPECT_EQ(l.layouts, 3);
}

TEST(Layer, AccumulatedTransformOfADeepChain) {
  // Deeper than the inline path buffer, so the heap path is taken too.
  constexpr int kDepth = 100;
  std::vector<std::unique_ptr<Layer2D>> chain;
  for (int i = 0; i < kDepth; ++i) {
    chain.push_back(std::make_unique<Layer2D>());
    chain.back()->position_x = 1;
    chain.back()->position_y = 0.5f;
    if (i > 0)
      chain[i - 1]->AddChild(chain.back().get());
  }
  // Each level adds 1 to x and 0.5 to y, so a hundred levels come to 100 and 50.
  Matrix4 m = chain.back()->GetAccumulatedTransform(kIdentityMatrix);
  EXPECT_FLOAT_EQ(m.at(3, 0), kDepth);
  EXPECT_FLOAT_EQ(m.at(3, 1), kDepth * 0.5f);
  // Destroys the chain from the deepest layer up, each one leaving a parent that still exists,
  // rather than leaving the order to the vector.
  while (!chain.empty())
    chain.pop_back();
}

class LayerHitTest : public testing::Test {
 protected:
  // Takes plane units, not pixels, and goes through the window's own mouse handling. The hover it
  // leaves behind stays set after the call.
  Layer* HitAt(float x, float y) {
    s.window->HandleMouseMove({}, 0, x, y);
    return s.window->hovered_layer;
  }
  LayerScene s;
};

TEST_F(LayerHitTest, TopmostChildFirstAndInvisibleSubtreesSkipped) {
  TraceLayer* below = s.Add("below", 0, 0, 1);
  // Spans x from 0.5 to 1.5 and so overlaps the layer before it. At 0.75 both contain the point,
  // and the one added later wins.
  TraceLayer* above = s.Add("above", 0.5f, 0, 1);
  TraceLayer* faint = s.Add("faint", -2, -1, 1);
  TraceLayer* under_faint = s.Add("underFaint", 0, 0, 1, faint);
  faint->opacity = 0.003f;
  EXPECT_EQ(HitAt(0.25f, 0.5f), below);
  EXPECT_EQ(HitAt(0.75f, 0.5f), above);
  EXPECT_EQ(HitAt(-1.5f, -0.5f), &s.root);  // neither faint nor its opaque child
  // Opacity set on the child cannot help while its parent is too faint: the search never gets down
  // to it.
  under_faint->opacity = 1;
  EXPECT_EQ(HitAt(-1.5f, -0.5f), &s.root);
  faint->opacity = 1;
  EXPECT_EQ(HitAt(-1.5f, -0.5f), under_faint);
  faint->hidden = true;
  EXPECT_EQ(HitAt(-1.5f, -0.5f), &s.root);
}

// The hit test worked out from first principles: a fresh inverse of every
// visited layer's matrix, nothing kept between calls.
Layer* FreshHit(Layer* layer, float x, float y, const Matrix4& parent) {
  if (layer->hidden || layer->opacity < Layer::kMinVisibleOpacity)
    return nullptr;
  Matrix4 m = parent;
  // Adds this layer's own transform to the parent's, and the children receive the result as their
  // parent matrix.
  layer->applyTransform(m);
  Matrix4 inv;
  Matrix4::Invert(inv, m);
  const PlanePoint local = Matrix4::MapPointToPlane(inv, x, y);
  // Checked before the children, because a clipping layer hides the parts of them that reach
  // outside it. Without clipping, a child can be hit outside its parent.
  if (layer->clipsHits() && !layer->containsPoint(local.x, local.y))
    return nullptr;
  // Runs from the last child to the first, since later ones lie on top. Comparing before the
  // decrement keeps the unsigned index from wrapping when there are no children.
  for (size_t i = layer->children.size(); i-- > 0;) {
    if (Layer* hit = FreshHit(layer->children[i], x, y, m))
      return hit;
  }
  // The layer comes after its children. Ignoring hits takes just the layer itself out, while its
  // children could still answer above.
  return layer->containsPoint(local.x, local.y) && !layer->ignoresHits() ? layer : nullptr;
}

TEST_F(LayerHitTest, RepeatedHitTestsFollowEveryChangeOfTheTree) {
  TraceLayer* left = s.Add("left", -1.5f, -0.5f, 1);
  TraceLayer* right = s.Add("right", 0.25f, -0.5f, 1);
  TraceLayer* inner = s.Add("inner", 0.25f, 0.25f, 0.5f, right);
  TraceLayer* tilted = s.Add("tilted", 0.5f, 0.2f, 0.6f);
  Matrix4 tilt;
  Matrix4::MakeRotation(tilt, 0.4f, 0, 1, 0);
  tilted->SetExtraTransform(tilt);
  Matrix4 steeper = tilt;
  Matrix4::MakeRotation(steeper, 0.2f, 1, 0, 0);
  // Each change, and the change that takes it back.
  struct Step {
    const char* what;
    std::function<void()> change, undo;
  };
  // The same tree serves every point and every step, so each undo has to restore exactly the
  // starting value. For the reorder that means putting left below right again, since left was
  // added just before it.
  const Step steps[] = {
      {"move a layer", [&] { left->SetFrame(-1.25f, -0.25f, 1, 1); },
       [&] { left->SetFrame(-1.5f, -0.5f, 1, 1); }},
      {"move a parent", [&] { right->SetFrame(-0.5f, -0.75f, 1, 1); },
       [&] { right->SetFrame(0.25f, -0.5f, 1, 1); }},
      {"resize", [&] { inner->SetFrame(0.25f, 0.25f, 0.25f, 0.75f); },
       [&] { inner->SetFrame(0.25f, 0.25f, 0.5f, 0.5f); }},
      {"anchor", [&] { inner->anchor_x = inner->anchor_y = 0.5f; },
       [&] { inner->anchor_x = inner->anchor_y = 0; }},
      {"tilt more", [&] { tilted->SetExtraTransform(steeper); },
       [&] { tilted->SetExtraTransform(tilt); }},
      {"untilt", [&] { tilted->SetExtraTransform(kIdentityMatrix); },
       [&] { tilted->SetExtraTransform(tilt); }},
      {"fade", [&] { right->opacity = 0.001f; }, [&] { right->opacity = 1; }},
      {"hide", [&] { left->hidden = true; }, [&] { left->hidden = false; }},
      {"reorder", [&] { left->BringToFront(); }, [&] { Layer::MoveBelow(left, right); }},
      {"clip", [&] { right->clips_hits = true; }, [&] { right->clips_hits = false; }},
      {"ignore", [&] { inner->ignores_hits = true; }, [&] { inner->ignores_hits = false; }},
      {"move the root", [&] { s.root.position_x = 0.3f; }, [&] { s.root.position_x = -2; }},
      {"resize the window", [&] { s.window->Resize(300, 100); },
       [&] { s.window->Resize(200, 100); }},
  };
  std::vector<PlanePoint> points;
  // Covers the root with 40 by 20 points, from -1.95 to 1.95 across and from -0.95 to 0.95 down.
  for (float y = -0.95f; y < 1; y += 0.1f) {
    for (float x = -1.95f; x < 2; x += 0.1f)
      points.push_back({x, y});
  }
  // A reference rather than a copy, so that both searches use the projection in force after the
  // window is resized.
  const Matrix4& start = s.window->pointer_projection;
  auto same_as_fresh = [&](const PlanePoint& p) {
    return s.root.hitTest(p.x, p.y, start) == FreshHit(&s.root, p.x, p.y, start);
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    // Each point is asked again at once (the kept answer), then once more
    // after the tree changed under it, and again after the change is undone.
    for (const PlanePoint& p : points) {
      ASSERT_TRUE(same_as_fresh(p)) << p.x << ", " << p.y;
      ASSERT_TRUE(same_as_fresh(p)) << p.x << ", " << p.y;
      step.change();
      ASSERT_TRUE(same_as_fresh(p)) << p.x << ", " << p.y << " changed";
      step.undo();
      ASSERT_TRUE(same_as_fresh(p)) << p.x << ", " << p.y << " undone";
    }
  }
  // The hover of a still pointer follows a layer that moves away under it.
  ASSERT_EQ(HitAt(-1, 0), left);
  left->SetFrame(1, 0, 0.5f, 0.5f);
  // No mouse move is sent here. The tick alone has to find that the root is now under the pointer.
  s.window->Tick();
  EXPECT_EQ(s.window->hovered_layer, &s.root);
}

TEST_F(LayerHitTest, ClipsHitsAndIgnoresHits) {
  TraceLayer* clipper = s.Add("clipper", 0, 0, 1);
  TraceLayer* overhang = s.Add("overhang", 0.5f, 0, 1, clipper);  // reaches x = 1.5
  EXPECT_EQ(HitAt(1.25f, 0.5f), overhang);
  // The clipper ends at x = 1, so the child's part at 1.25 is cut off while its part at 0.75 can
  // still be hit.
  clipper->clips_hits = true;
  EXPECT_EQ(HitAt(1.25f, 0.5f), &s.root);
  EXPECT_EQ(HitAt(0.75f, 0.5f), overhang);
  TraceLayer* glass = s.Add("glass", -2, -1, 1);
  EXPECT_EQ(HitAt(-1.5f, -0.5f), glass);
  glass->ignores_hits = true;
  EXPECT_EQ(HitAt(-1.5f, -0.5f), &s.root);
}

TEST_F(LayerHitTest, ZeroSizedAndZeroScaledLayersAreNeverHit) {
  // With a size of 0 the near and far edges coincide, and as the far edge is excluded no point is
  // inside.
  TraceLayer* flat = s.Add("flat", 0, 0, 0);
  EXPECT_EQ(HitAt(0, 0), &s.root);
  Matrix4 squash;
  // A scale of 0 in x and y has no inverse. The layer must be missed, and converting a point into
  // it must still give finite numbers.
  Matrix4::ScaleAxes(squash, 0, 0, 1);
  TraceLayer* squashed = s.Add("squashed", 0, 0, 1);
  squashed->SetExtraTransform(squash);
  EXPECT_EQ(HitAt(0.2f, 0.2f), &s.root);
  PlanePoint p = squashed->ConvertFromWindow(0.2f, 0.2f);
  EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
  (void)flat;
}

TEST_F(LayerHitTest, WindowConversionsRoundTrip) {
  TraceLayer* l = s.Add("l", 0.5f, -0.5f, 1);
  Matrix4 tilt;
  Matrix4::MakeRotation(tilt, 0.3f, 0, 1, 0);
  l->SetExtraTransform(tilt);
  PlanePoint plane = l->ConvertToWindow(0.25f, 0.75f);
  PlanePoint back = l->ConvertFromWindow(plane.x, plane.y);
  // The depth is found in clip space, where a near plane of 1e-4 leaves only
  // about 3e-4 units of depth resolution one unit from the eye.
  EXPECT_NEAR(back.x, 0.25f, 1e-3);
  EXPECT_NEAR(back.y, 0.75f, 1e-3);
  PlanePoint corner = s.root.ConvertToWindow(-2, -1);
  EXPECT_NEAR(corner.x, -2, 1e-5);
  EXPECT_NEAR(corner.y, -1, 1e-5);
  // A layer outside any window has nothing to convert against, and the coordinates checked here
  // come back as 0.
  TraceLayer detached("detached", &s.trace);
  EXPECT_EQ(detached.ConvertFromWindow(1, 1).x, 0);
  EXPECT_EQ(detached.ConvertToWindow(1, 1).y, 0);
}

TEST_F(LayerHitTest, WindowRectOfALayerInTheLeftHalf) {
  // The root's corner is at (-2, -1), so the left edge is (-1.8 + 2) * 50 = 10 pixels, the top is
  // (-0.6 + 1) * 50 = 20, and the side is 0.5 * 50 = 25.
  TraceLayer* l = s.Add("l", -1.8f, -0.6f, 0.5f);  // 50 px per unit
  LmRect r = l->GetWindowRect();
  EXPECT_NEAR(r.x, 10, 1e-3);
  EXPECT_NEAR(r.y, 20, 1e-3);
  EXPECT_NEAR(r.width, 25, 1e-3);
  EXPECT_NEAR(r.height, 25, 1e-3);
}

TEST_F(LayerHitTest, DetachingASubtreeClearsTheWindowsInputTargets) {
  TraceLayer* panel = s.Add("panel", 0, 0, 1);
  TraceLayer* button = s.Add("button", 0, 0, 1, panel);
  button->takes_mouse_down = true;
  button->MakeControl();
  // The button joined the window before it became a control. Clearing its window and adding it
  // again lets it be attached as one.
  button->SetWindow(nullptr);
  panel->AddChild(button);
  s.window->HandleMouseButton({}, true, 0, 1, 0, 0.5f, 0.5f);
  s.window->SetFocusedLayer(button);
  ASSERT_EQ(s.window->captured_layer, button);
  ASSERT_EQ(s.window->hovered_layer, button);
  ASSERT_EQ(s.window->focused_layer, button);
  EXPECT_TRUE(panel->IsHoverWithin());
  // Just the panel is removed, yet the button inside it held the capture, the hover and the focus.
  // The window must drop all three, or it would point at a layer it no longer contains.
  panel->RemoveFromParent();
  EXPECT_EQ(s.window->captured_layer, nullptr);
  EXPECT_EQ(s.window->hovered_layer, nullptr);
  EXPECT_EQ(s.window->focused_layer, nullptr);
  EXPECT_EQ(button->window, nullptr);
  EXPECT_FALSE(button->needs_layout);  // a detached layer keeps no layout flags
  EXPECT_FALSE(panel->IsHoverWithin());
}

TEST_F(LayerHitTest, AttachAndDetachNoticesReachTheWholeSubtree) {
  TraceLayer loose("loose", &s.trace);
  TraceLayer inner("inner", &s.trace);
  loose.AddChild(&inner);
  EXPECT_TRUE(s.trace.empty());  // no window yet
  // The notices run from parent to child, both here and when the subtree is taken out again.
  s.root.AddChild(&loose);
  EXPECT_EQ(s.trace, (Trace{"loose.attached", "inner.attached"}));
  EXPECT_EQ(inner.GetController(), &s.controller);
  loose.RemoveFromParent();
  EXPECT_EQ(s.trace, (Trace{"loose.attached", "inner.attached", "loose.detached", "inner.detached"}));
  EXPECT_EQ(inner.GetController(), nullptr);
}

}  // namespace
}  // namespace lumetra
