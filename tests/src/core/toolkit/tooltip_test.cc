#include "src/core/toolkit/tooltip.h"

#include <gtest/gtest.h>

#include <cmath>

#include "src/core/app/utf.h"
#include "src/core/render/window.h"
#include "src/core/toolkit/layer_2d.h"
#include "src/core/toolkit/uiparts/ui_parts.h"
#include "src/core/views/hud_layer.h"
#include "src/core/views/tooltip_mgr.h"
#include "src/core/views/ui_controller.h"
#include "tests/support/test_resource_folder.h"
#include "tests/support/wall_view.h"

namespace lumetra {
namespace {

using ovtest::RecordingWindow;

// A rectangle of the heads-up layer (window pixels) that the pointer can
// rest on, with a tooltip.
class TipLayer : public Layer2D {
 public:
  TipLayer(float x, float y, float w, float h, const std::u16string& tip) {
    SetFrame(x, y, w, h);
    tooltip = tip;
  }
  bool mouseDown(const InputEvent& /*event*/) override { return true; }
};

// The wall opens full screen; its window is made 1000 x 700 pixels here, so
// the margins are at x 989 and y 11 and 689.
class TooltipTest : public ovtest::WallView {
 protected:
  void SetUp() override {
    WallView::SetUp();
    Open();
    OnApp([&] {
      UIParts::Instance().ResetPath();
      UIParts::Instance().Load();
      window()->bounds = LmRect{0, 0, 1000, 700};
      window()->Resize(1000, 700);
      hud = ui->GetHudLayer();
      label = &hud->tooltip;
    });
  }
  void TearDown() override {
    OnApp([&] {
      layers.clear();
    });
    WallView::TearDown();
  }

  TipLayer* AddTip(float x, float y, float w, float h, const std::u16string& tip) {
    TipLayer* layer = nullptr;
    // Below the label, so the label stays the heads-up layer's last child.
    OnApp([&] {
      layers.push_back(std::make_unique<TipLayer>(x, y, w, h, tip));
      layer = layers.back().get();
      hud->AddChild(layer);
      hud->tooltip.BringToFront();
    });
    return layer;
  }
  // The pointer to window pixel (x, y), then a frame after |seconds|.
  void MoveTo(float x, float y, double seconds = 0) {
    OnApp([&] {
      Window* w = ui->GetWindow();
      w->HandleMouseMove({}, 0, x / w->pixels_per_unit - w->aspect, y / w->pixels_per_unit - 1);
    });
    Tick(seconds);
  }
  bool Shown() {
    bool shown = false;
    OnApp([&] { shown = ui->GetTooltipMgr()->shown && !label->hidden; });
    return shown;
  }

  ovtest::TestResourceFolder resources{Utf8ToWideString(OV_SOURCE_DIR "/data/")};
  HudLayer* hud = nullptr;
  Tooltip* label = nullptr;
  std::vector<std::unique_ptr<TipLayer>> layers;
};

TEST_F(TooltipTest, ShowsAfterTheDelayAtThePointerBelowTheLayerAndFadesIn) {
  AddTip(450, 300, 100, 20, u"Next page");
  MoveTo(510, 305);
  Tick(0.69);
  EXPECT_FALSE(Shown());
  Tick(0.011);
  ASSERT_TRUE(Shown());
  OnApp([&] {
    EXPECT_EQ(label->text, u"Next page");
    EXPECT_GT(label->textWidth, 20);
    EXPECT_GT(label->textHeight, 5);
    // At the pointer, 2 pixels below the layer's bottom edge.
    EXPECT_EQ(label->position_x, 510);
    EXPECT_EQ(label->position_y, 322);
    EXPECT_EQ(label->opacity, 0);
  });
  Tick(0.25);
  OnApp([&] {
    EXPECT_GT(label->opacity, 0);
    EXPECT_LT(label->opacity, 1);
  });
  Tick(0.3);
  OnApp([&] { EXPECT_EQ(label->opacity, 1); });
  // Moving within the layer keeps it.
  MoveTo(520, 310, 1);
  EXPECT_TRUE(Shown());
  // Leaving hides it; coming back starts the delay again.
  MoveTo(700, 500);
  EXPECT_FALSE(Shown());
  MoveTo(510, 305, 0.5);
  EXPECT_FALSE(Shown());
  Tick(0.201);
  EXPECT_TRUE(Shown());
}

TEST_F(TooltipTest, ThePlaceKeepsInsideTheWindowBelowOrAboveTheLayer) {
  struct Case {
    const char* what;
    LmRect layer;
    float pointer_x;
    // Expected label origin; NAN x means "ends 2 pixels before the right
    // limit", NAN y "2 pixels above the layer's top".
    float x, y;
  } cases[] = {
      {"upper half: below", {100, 100, 60, 30}, 120, 120, 132},
      {"lower half: above", {100, 500, 60, 30}, 120, 120, NAN},
      {"upper half, no room below: above", {100, 340, 60, 340}, 120, 120, NAN},
      {"near the right edge", {940, 100, 60, 30}, 990, NAN, 132},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TipLayer* layer = AddTip(c.layer.x, c.layer.y, c.layer.width, c.layer.height, u"Tip");
    MoveTo(c.pointer_x, c.layer.y + 5);
    Tick(0.701);
    ASSERT_TRUE(Shown());
    OnApp([&] {
      const float want_x = std::isnan(c.x) ? 1000 - 11 - label->textWidth - 2 : c.x;
      const float want_y = std::isnan(c.y) ? c.layer.y - label->textHeight - 2 : c.y;
      EXPECT_EQ(label->position_x, std::floor(want_x + 0.5f));
      EXPECT_EQ(label->position_y, std::floor(want_y + 0.5f));
      layer->RemoveFromParent();
    });
    MoveTo(1, 699);
  }
}

TEST_F(TooltipTest, AnotherTipMovesTheLabelAtOnceAndAPressHidesIt) {
  AddTip(100, 100, 60, 30, u"First");
  AddTip(160, 100, 60, 30, u"Second");
  TipLayer* plain = AddTip(220, 100, 60, 30, u"");
  MoveTo(120, 110, 0.7);
  Tick(0.701);
  ASSERT_TRUE(Shown());
  // Past the fade-in: a label shown at once during one goes on fading.
  Tick(0.6);
  MoveTo(170, 110);
  ASSERT_TRUE(Shown());
  OnApp([&] {
    EXPECT_EQ(label->text, u"Second");
    EXPECT_EQ(label->position_x, 170);
    EXPECT_EQ(label->opacity, 1);
  });
  MoveTo(230, 110);
  EXPECT_FALSE(Shown());
  OnApp([&] { EXPECT_EQ(ui->GetWindow()->hovered_layer, plain); });

  MoveTo(120, 110);
  Tick(0.701);
  ASSERT_TRUE(Shown());
  OnApp([&] {
    Window* w = ui->GetWindow();
    w->HandleMouseButton({}, true, 0, 1, 0, w->pointer_x, w->pointer_y);
  });
  EXPECT_FALSE(Shown());
  // Held down, the delay does not show it again.
  Tick(1);
  EXPECT_FALSE(Shown());
}

TEST_F(TooltipTest, ClosingTheWindowHidesTheLabel) {
  AddTip(100, 100, 60, 30, u"Tip");
  MoveTo(120, 110);
  Tick(0.701);
  ASSERT_TRUE(Shown());
  OnApp([&] { ui->close(); });
  OnApp([&] {
    EXPECT_TRUE(label->hidden);
    EXPECT_FALSE(ui->GetTooltipMgr()->shown);
  });
}

TEST_F(TooltipTest, DrawsTheTextOnTheCapsuleAroundIt) {
  AddTip(100, 100, 60, 30, u"Tip");
  MoveTo(120, 110);
  Tick(0.701);
  Tick(0.6);
  ASSERT_TRUE(Shown());
  OnApp([&] {
    RecordingWindow* w = window();
    w->ClearCalls();
    w->Paint();
    ASSERT_TRUE(label->textBitmap);
    const float tw = label->textWidth, th = label->textHeight;
    const auto images = w->CallsOf(RecordingWindow::Op::kDrawImage);
    ASSERT_FALSE(images.empty());
    EXPECT_EQ(images.back().image, label->textBitmap.get());
    EXPECT_EQ(images.back().quad, Quad::FromRect(3, 2, tw, th));
    // The capsule: three pieces from 9 pixels left of the text to 15 right
    // of it, centred on the text.
    ASSERT_TRUE(label->background.bitmap);
    const float h = label->background.min_height;
    EXPECT_EQ(h, 24);
    const float y0 = std::floor(2 - (h - th) / 2);
    // The bars draw parts of the same atlas before it: the label's are the
    // last three.
    std::vector<RecordingWindow::Call> caps;
    for (const auto& call : w->CallsOf(RecordingWindow::Op::kDrawImageQuad))
      if (call.image == label->background.bitmap.get())
        caps.push_back(call);
    // Every part shares the atlas bitmap; the label is the heads-up layer's
    // last child, so its three pieces are drawn last.
    ASSERT_GE(caps.size(), 3u);
    caps.erase(caps.begin(), caps.end() - 3);
    EXPECT_EQ(caps[0].quad.v[9], -9);
    EXPECT_EQ(caps[0].quad.v[10], y0);
    EXPECT_EQ(caps[2].quad.v[3], tw + 15);
    EXPECT_EQ(caps[2].quad.v[4], y0 + h);
  });
}

}  // namespace
}  // namespace lumetra
