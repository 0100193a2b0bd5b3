/*
 * Drives the drag pane through a window's mouse events and checks what it tells the layers under
 * the pointer, which events it signals and how the dragged picture is drawn. StartDrag() begins a
 * drag with an item and a bitmap, MoveTo() sends a move and runs a frame, and ReleaseAt() sends
 * the button release without one. Both drop targets write to one trace, so its order shows the
 * exchange between them, while the pane's own events go to a separate list. Work on layers, pane
 * and window goes through OnApp().
 */
#include "src/core/toolkit/drag_pane.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "src/core/app/utf.h"
#include "src/core/feeds/content_feed.h"
#include "src/core/render/bitmap.h"
#include "src/core/render/window.h"
#include "src/core/toolkit/uiparts/ui_parts.h"
#include "src/core/views/hud_layer.h"
#include "src/core/views/main_layer.h"
#include "src/core/views/ui_controller.h"
#include "tests/support/recording_window.h"
#include "tests/support/wall_view.h"

namespace lumetra {
namespace {

using Op = ovtest::RecordingWindow::Op;

// A drop target that writes what the pane tells it into a shared trace.
class DropTarget : public Layer2D, public DragDestination {
 public:
  DropTarget(std::string name, std::vector<std::string>* trace) : name(std::move(name)), trace(trace) {}
  int32_t draggingEntered(DragInfo& /*info*/) override {
    trace->push_back(name + ".entered");
    return kDragAccepted;
  }
  int32_t draggingUpdated(DragInfo& /*info*/) override {
    trace->push_back(name + ".updated");
    return kDragAccepted;
  }
  void draggingExited(DragInfo& /*info*/) override { trace->push_back(name + ".exited"); }
  bool performDrop(DragInfo& info) override {
    // The count of content-item attachments goes into the trace, so "b.dropped 1" also shows that
    // the dragged item reached the target.
    trace->push_back(name + ".dropped " +
                     std::to_string(info.attachments.count(kDragTypeContentItem)));
    return true;
  }
  std::string name;
  std::vector<std::string>* trace;
};

class DragEvents : public has_slots {
 public:
  void dragEvent(DragInfo& /*info*/, DragPane::Event event) { events.push_back(event); }
  std::vector<DragPane::Event> events;
};

// Two targets side by side on the overlay, the first with a plain child
// (drops on the child reach its target), in window pixels.
class DragPaneTest : public ovtest::WallView {
 protected:
  void SetUp() override {
    UseInstalledAtlas();
    WallView::SetUp();
    Open();
    OnApp([&] {
      a = std::make_unique<DropTarget>("a", &trace);
      b = std::make_unique<DropTarget>("b", &trace);
      // In window pixels a covers x 100 to 200 and b 200 to 300, both y 200 to 300; the child set
      // below covers 110 to 160 by 210 to 260.
      a->SetFrame(100, 200, 100, 100);
      b->SetFrame(200, 200, 100, 100);
      inner = std::make_unique<Layer2D>();
      inner->SetFrame(10, 10, 50, 50);
      a->AddChild(inner.get());
      hud().AddChild(a.get());
      hud().AddChild(b.get());
      pane().dragEvent.connect(&events, &DragEvents::dragEvent);
      item = std::make_shared<ContentItem>(ContentFeed::CreateEmpty());
    });
    Tick(0.016);
  }
  void TearDown() override {
    OnApp([this] {
      // Some tests finish with the drag still going, so it is cancelled before the layers it may
      // point to are destroyed; those go before the view closes, as the tree got plain pointers to
      // them.
      pane().CancelDrag();
      inner.reset();
      a.reset();
      b.reset();
      ui->close();
    });
    WallView::TearDown();
  }
  HudLayer& hud() { return ui->GetMainLayer()->hud; }
  DragPane& pane() { return ui->GetMainLayer()->dragPane; }
  // Turns window pixels into the plane units that the mouse handlers take: with a view_rect.x of
  // -2 and 100 pixels per unit, pixel 250 becomes -2 + 2.5 = 0.5.
  PlanePoint Plane(float px, float py) {
    Window* w = window();
    return {w->view_rect.x + px / w->pixels_per_unit, w->view_rect.y + py / w->pixels_per_unit};
  }
  void StartDrag() {
    OnApp([&] { ui->BeginItemDrag(item, Bitmap::CreateFilled(300, 150, 1, 0, 0, 1)); });
  }
  void MoveTo(float px, float py) {
    OnApp([&] {
      const PlanePoint p = Plane(px, py);
      window()->HandleMouseMove(NativeEvent{}, 0, p.x, p.y);
    });
    Tick(0.016);
  }
  void ReleaseAt(float px, float py) {
    OnApp([&] {
      const PlanePoint p = Plane(px, py);
      window()->HandleMouseButton(NativeEvent{}, false, 0, 1, 0, p.x, p.y);
    });
  }

  std::vector<std::string> trace;
  std::unique_ptr<DropTarget> a, b;
  std::unique_ptr<Layer2D> inner;
  DragEvents events;
  ContentItemPtr item;
};

TEST_F(DragPaneTest, TheTargetUnderThePointerHearsTheDragComeMoveLeaveAndDrop) {
  StartDrag();
  OnApp([&] {
    EXPECT_FALSE(pane().hidden);
    // With the mouse captured, the later moves and the release go to the pane, which passes them
    // on to the target below the pointer.
    EXPECT_EQ(window()->captured_layer, &pane());
  });
  MoveTo(130, 230);  // over a's child
  MoveTo(135, 230);
  MoveTo(250, 250);  // straight onto b
  MoveTo(255, 250);
  ReleaseAt(255, 250);
  // A drop closes the exchange by itself: b gets no exit after it.
  EXPECT_EQ(trace, (std::vector<std::string>{"a.entered", "a.updated", "a.exited", "b.entered",
                                             "b.updated", "b.dropped 1"}));
  EXPECT_EQ(events.events, (std::vector<DragPane::Event>{DragPane::kDragBegan, DragPane::kDragEnded}));
  OnApp([&] {
    EXPECT_TRUE(pane().hidden);
    EXPECT_FALSE(pane().IsDragging());
    EXPECT_EQ(pane().destination, nullptr);
    EXPECT_EQ(pane().imageLayer, nullptr);
  });
}

TEST_F(DragPaneTest, AReleaseOverNothingStillEndsTheDrag) {
  StartDrag();
  MoveTo(150, 250);
  MoveTo(600, 400);
  ReleaseAt(600, 400);
  EXPECT_EQ(trace, (std::vector<std::string>{"a.entered", "a.exited"}));
  EXPECT_EQ(events.events, (std::vector<DragPane::Event>{DragPane::kDragBegan, DragPane::kDragEnded}));
  OnApp([&] { EXPECT_FALSE(pane().IsDragging()); });
}

TEST_F(DragPaneTest, ASecondDragReplacesTheFirstWithoutAnEnd) {
  StartDrag();
  StartDrag();
  EXPECT_EQ(events.events, (std::vector<DragPane::Event>{DragPane::kDragBegan, DragPane::kDragBegan}));
  OnApp([&] { EXPECT_TRUE(pane().IsDragging()); });
}

TEST_F(DragPaneTest, ATargetTakenAwayDuringTheDragIsForgotten) {
  StartDrag();
  MoveTo(250, 250);
  OnApp([&] { b.reset(); });
  MoveTo(255, 250);
  ReleaseAt(255, 250);
  // b is gone before the second move, so it hears neither an exit nor a drop. The trace belongs to
  // the fixture and outlives b.
  EXPECT_EQ(trace, (std::vector<std::string>{"b.entered"}));
  EXPECT_EQ(events.events.back(), DragPane::kDragEnded);
}

TEST_F(DragPaneTest, ThePictureFollowsThePointerAndFadesInToThreeQuarters) {
  StartDrag();
  MoveTo(600, 400);
  OnApp([&] {
    ASSERT_TRUE(pane().imageLayer);
    EXPECT_NEAR(pane().imageLayer->position_x, 600, 0.5);
    EXPECT_NEAR(pane().imageLayer->position_y, 400, 0.5);
    EXPECT_LT(pane().imageLayer->opacity, 0.1f);
  });
  // The time since the drag began is now about 0.27 s, and about 0.57 s after the next tick, when
  // the fade has stopped at 0.75.
  Tick(0.25);
  OnApp([&] {
    EXPECT_GT(pane().imageLayer->opacity, 0.3f);
    EXPECT_LT(pane().imageLayer->opacity, 0.5f);
  });
  Tick(0.3);
  OnApp([&] { EXPECT_FLOAT_EQ(pane().imageLayer->opacity, 0.75f); });
}

TEST_F(DragPaneTest, ThePictureIsFittedAndCentredOnItsShadow) {
  OnApp([&] {
    ovtest::RecordingWindow* w = window();
    DragImageLayer layer(Bitmap::CreateFilled(300, 150, 0, 0, 1, 1));
    // The 300 x 150 bitmap is scaled by min(120 / 300, 120 / 150) = 0.4.
    layer.SetBounds(LmRect{0, 0, 120, 120});
    w->calls.clear();
    layer.draw(w);
    ASSERT_GT(w->calls.size(), 1u);
    const ovtest::RecordingWindow::Call& last = w->calls.back();
    ASSERT_EQ(last.op, Op::kDrawImage);
    // 120 x 60, 30 pixels above and below.
    EXPECT_EQ(last.quad, Quad::FromRect(0, 30, 120, 60));
    // The shadow first, reaching 5 pixels left and 4 up of the picture.
    float left = 1e9f, top = 1e9f;
    // The shadow is drawn with kDrawImageQuad and the picture with kDrawImage, so the filter keeps
    // just the shadow's quads. A quad holds x, y, z for each corner, hence the step of 3; the top
    // is 30 - 4 = 26.
    for (const auto& c : w->calls) {
      if (c.op != Op::kDrawImageQuad)
        continue;
      for (int i = 0; i < 4; ++i) {
        left = std::min(left, c.quad.v[i * 3]);
        top = std::min(top, c.quad.v[i * 3 + 1]);
      }
    }
    EXPECT_EQ(left, -5);
    EXPECT_EQ(top, 26);

    w->calls.clear();
    DragImageLayer empty(nullptr);
    empty.SetBounds(LmRect{0, 0, 120, 120});
    empty.draw(w);
    EXPECT_TRUE(w->calls.empty()) << "nothing without a loaded bitmap";
  });
}

}  // namespace
}  // namespace lumetra
