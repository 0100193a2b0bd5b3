/*
 * Tests a button that swaps a normal and a pressed image, using simulated mouse input in window
 * pixels. Look() redraws the button into a recording window and returns the last image drawn and
 * its alpha, which is how the tests see the pressed look and the fade back to normal. Presses,
 * releases and ticks therefore have to come before the Look() that judges them. Clicks are counted
 * through the button's action.
 */
#include "src/core/toolkit/button.h"

#include <gtest/gtest.h>

#include <memory>

#include "src/core/render/bitmap.h"
#include "src/core/views/hud_layer.h"
#include "tests/support/panel_view.h"

namespace lumetra {
namespace {

using ovtest::RecordingWindow;
using Op = RecordingWindow::Op;

// Each call makes a new bitmap, so tests can tell the images apart by pointer.
BitmapImage Filled(float w, float h, float grey) {
  BitmapImage image(Bitmap::CreateFilled(w, h, grey, grey, grey, 1));
  return image;
}

// A button of 40 x 30 at (200, 100) in the heads-up layer's window pixels.
class ButtonTest : public ovtest::PanelView {
 protected:
  void SetUp() override {
    PanelView::SetUp();
    Open();
    OnApp([this] {
      normal = Filled(40, 30, 0.8f);
      pressed = Filled(40, 30, 0.3f);
      button = std::make_unique<Button>();
      button->SetImages(normal, pressed);
      button->position_x = 200;
      button->position_y = 100;
      button->click_action = [this] { ++clicks; };
      hud().AddChild(button.get());
    });
  }
  void TearDown() override {
    OnApp([this] { button.reset(); });
    PanelView::TearDown();
  }
  // The image the button draws now and the alpha it draws it with.
  std::pair<Bitmap*, float> Look() {
    // A null image or an alpha of -1 means that the draw made no such call.
    std::pair<Bitmap*, float> look{nullptr, -1};
    OnApp([&] {
      RecordingWindow& w = *window();
      w.ClearCalls();
      button->draw(&w);
      const auto quads = w.CallsOf(Op::kDrawImageQuad);
      const auto alphas = w.CallsOf(Op::kSetAlpha);
      if (!quads.empty())
        look.first = quads.back().image;
      if (!alphas.empty())
        look.second = alphas.back().value;
    });
    return look;
  }

  BitmapImage normal, pressed;
  std::unique_ptr<Button> button;
  int clicks = 0;
};

TEST_F(ButtonTest, AReleaseOverTheButtonRunsItsActionAndOffItNothing) {
  EXPECT_EQ(button->bounds.width, 40) << "sized to the normal image";
  Click(220, 115);
  EXPECT_EQ(clicks, 1);

  Press(220, 115);
  EXPECT_EQ(Look().first, pressed.bitmap.get()) << "the pressed image at once";
  // (400, 400) is outside the button's 200 to 240 by 100 to 130. The mouse button stays held all
  // the while, so coming back restores the pressed look.
  Move(400, 400);
  Tick(0.016);
  Move(401, 400);
  EXPECT_FALSE(button->pressed) << "the pressed look leaves with the pointer";
  Move(221, 116);
  Tick(0.016);
  Move(222, 116);
  EXPECT_TRUE(button->pressed) << "and comes back with it";
  Move(400, 400);
  Tick(0.016);
  Release(401, 400);
  EXPECT_EQ(clicks, 1) << "released off the button";
}

TEST_F(ButtonTest, TheNormalImageFadesBackAfterARelease) {
  Press(220, 115);
  Release(220, 115);
  auto look = Look();
  EXPECT_EQ(look.first, normal.bitmap.get());
  EXPECT_NEAR(look.second, 0, 0.01f);
  // 0.105 / 0.21 = 0.5 of the fade; the next tick brings the total to 0.215 s, past its end.
  Tick(0.105);
  look = Look();
  EXPECT_NEAR(look.second, 0.5f, 0.03f) << "half way through 0.21 s";
  Tick(0.11);
  EXPECT_FLOAT_EQ(Look().second, 1);
}

TEST_F(ButtonTest, EqualImagesShowNoChangeWhenPressed) {
  OnApp([&] { button->SetImages(normal, normal); });
  EXPECT_TRUE(button->imagesEqual);
  Press(220, 115);
  const auto look = Look();
  EXPECT_EQ(look.first, normal.bitmap.get());
  // With equal images no fade starts, so the alpha is 1 here and right after the release.
  EXPECT_FLOAT_EQ(look.second, 1);
  Release(220, 115);
  EXPECT_FLOAT_EQ(Look().second, 1);
  EXPECT_EQ(clicks, 1);
}

TEST_F(ButtonTest, ClearedButtonsRefusePressesAndDrawFaintly) {
  OnApp([&] {
    button->ClearImages();
    EXPECT_FALSE(button->enabled);
    EXPECT_EQ(button->bounds.width, 0);
    EXPECT_FALSE(button->mouseDown(InputEvent{}));
    button->SetImages(normal, pressed);
    button->enabled = false;
  });
  EXPECT_FLOAT_EQ(Look().second, Button::kDisabledAlpha);
  Click(220, 115);
  EXPECT_EQ(clicks, 0);
}

TEST_F(ButtonTest, ActivateFlashesAndRunsTheActionOnlyWhenAsked) {
  OnApp([&] {
    button->Activate(false);
    EXPECT_EQ(clicks, 0);
    EXPECT_FALSE(button->pressed);
  });
  // The same fade as after a release: the normal image starts at alpha 0, although pressed is
  // already false.
  EXPECT_NEAR(Look().second, 0, 0.01f) << "the pressed flash fades out";
  OnApp([&] {
    button->Activate(true);
    EXPECT_EQ(clicks, 1);
  });
}

TEST_F(ButtonTest, AnImageStillLoadingIsTakenWhenItArrives) {
  BitmapPtr loading;
  OnApp([&] {
    loading = BitmapPtr(new Bitmap(u"http://127.0.0.1:9/never.png", u"", 0, 0, 0));
    BitmapImage waiting(loading);
    button->SetImages(waiting, waiting);
    EXPECT_EQ(button->normal_image().bitmap.get(), normal.bitmap.get()) << "the old image stays";
    EXPECT_EQ(button->bounds.width, 40) << "and its size";
    // Cleared so that the flag checked at the end comes from the image's arrival and not from the
    // setup.
    hud().needs_layout = false;
    hud().child_needs_layout = false;

    // The pixels are in place before the bitmap is marked as loaded, so the size of 64 x 20 can be
    // read when the load is reported.
    loading->SetBuffer(Bitmap::CreateFilled(64, 20, 1, 0, 0, 1)->GetBuffer(), false);
    loading->SetLoadResult(Bitmap::kLoaded);
    EXPECT_EQ(button->normal_image().bitmap.get(), loading.get());
    EXPECT_EQ(button->bounds.width, 64);
    EXPECT_EQ(button->bounds.height, 20);
    EXPECT_TRUE(hud().needs_layout) << "the parent lays out again";
  });
}

}  // namespace
}  // namespace lumetra
