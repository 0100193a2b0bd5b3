/*
 * Checks an image layer by painting a small scene into a recording window, and checks the packing
 * of colours into 32-bit words. The layer takes its bounds from each image it is given, and bounds
 * set afterwards stretch that image. Scene work runs on the application thread. A local layer
 * added to the tree is removed again before it goes out of scope, as AddChild() takes a plain
 * pointer.
 */
#include "src/core/toolkit/image_layer.h"

#include <gtest/gtest.h>

#include "tests/support/app_thread.h"
#include "tests/support/layer_scene.h"

namespace lumetra {
namespace {

using ovtest::LayerScene;
using ovtest::RecordingWindow;

// A region of a 64 x 32 bitmap, as an atlas part gives it.
BitmapImage RegionOf(const BitmapPtr& bitmap) {
  BitmapImage image;
  image.bitmap = bitmap;
  // The corners run lower-left, lower-right, upper-right, upper-left with y growing downwards, so
  // the part is 24 - 8 = 16 wide and 20 - 4 = 16 high.
  image.quad = TextureQuad{{8, 20, 24, 20, 24, 4, 8, 4}};
  image.width = 16;
  image.height = 16;
  return image;
}

TEST(ImageLayer, DrawsItsImageUprightOverItsBoundsAtTheTreeOpacity) {
    ovtest::RunOnAppThreadAndFlush([] {
    LayerScene s;
    const BitmapPtr bitmap = Bitmap::CreateFilled(64, 32, 1, 0, 0, 1);
    ImageLayer layer(RegionOf(bitmap));
    EXPECT_EQ(layer.bounds, (LmRect{0, 0, 16, 16}));
    layer.SetBounds(LmRect{0.25f, 0.5f, 0.5f, 0.25f});
    layer.opacity = 0.5f;
    s.root.opacity = 0.8f;
    s.root.AddChild(&layer);
    s.window->ClearCalls();
    s.window->Paint();

    const auto draws = s.window->CallsOf(RecordingWindow::Op::kDrawImageQuad);
    ASSERT_EQ(draws.size(), 1u);
    const RecordingWindow::Call& draw = draws[0];
    EXPECT_EQ(draw.image, bitmap.get());
    // Lower-left, lower-right, upper-right, upper-left of the bounds, z 0,
    // against the part's corners in the same order.
    EXPECT_EQ(draw.quad, (Quad{{0.25f, 0.75f, 0, 0.75f, 0.75f, 0, 0.75f, 0.5f, 0, 0.25f, 0.5f, 0}}));
    EXPECT_EQ(draw.tex, RegionOf(bitmap).quad);
    // The layer's opacity counts once, times its parent's.
    EXPECT_FLOAT_EQ(draw.color.alpha, 0.4f);
    layer.RemoveFromParent();
  });
}

TEST(ImageLayer, TakesTheNaturalSizeOfEachImageItIsGiven) {
    ovtest::RunOnAppThreadAndFlush([] {
    ImageLayer layer;
    EXPECT_EQ(layer.bounds, LmRect{});
    EXPECT_FALSE(layer.image().bitmap);
    const BitmapPtr bitmap = Bitmap::CreateFilled(64, 32, 0, 1, 0, 1);
    layer.SetImage(RegionOf(bitmap));
    EXPECT_EQ(layer.bounds, (LmRect{0, 0, 16, 16}));
    EXPECT_EQ(layer.image().bitmap, bitmap);
    layer.SetImage(BitmapImage(bitmap));
    EXPECT_EQ(layer.bounds, (LmRect{0, 0, 64, 32}));
    layer.SetImage(BitmapImage{});
    EXPECT_EQ(layer.bounds, LmRect{});
    EXPECT_FALSE(layer.image().bitmap);
  });
}

TEST(ImageLayer, AnEmptyImageDrawsAnEmptyQuad) {
    ovtest::RunOnAppThreadAndFlush([] {
    LayerScene s;
    ImageLayer layer;
    s.root.AddChild(&layer);
    s.window->ClearCalls();
    s.window->Paint();
    const auto draws = s.window->CallsOf(RecordingWindow::Op::kDrawImageQuad);
    // An empty image is not skipped: one call goes out, with a null bitmap and a zero quad.
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].image, nullptr);
    EXPECT_EQ(draws[0].quad, Quad{});
    layer.RemoveFromParent();
  });
}

TEST(ImageLayer, APressOverItGoesToTheParent) {
  // Windows, layers and bitmaps live on the application thread.
  ovtest::RunOnAppThreadAndFlush([] {
    LayerScene s;
    ovtest::TraceLayer* button = s.Add("button", 0, 0, 1);
    button->takes_mouse_down = true;
    ImageLayer icon(BitmapImage(Bitmap::CreateFilled(4, 4, 1, 1, 1, 1)));
    icon.SetBounds(LmRect{0, 0, 1, 1});
    button->AddChild(&icon);
    // The icon covers the pressed point, yet the button both captures the press and counts as
    // hovered.
    s.window->HandleMouseButton({}, true, 0, 1, 0, 0.5f, 0.5f);
    EXPECT_EQ(s.window->captured_layer, button);
    EXPECT_EQ(s.window->hovered_layer, button);
    icon.RemoveFromParent();
  });
}

// Each channel is multiplied by 255 and truncated, and a result outside 0 to 255 becomes 255,
// negative ones too. So -0.5 gives -127 and then 0xFF, while -0.001 gives 0 and stays 0; 0.5 gives
// 127.5 and then 0x7F. The word holds alpha, red, green, blue from the top byte down.
TEST(PackColorArgb, TruncatesEachChannelAndSaturatesOutOfRange) {
  struct Case {
    Color color;
    uint32_t word;
  } cases[] = {
      {{1, 0, 0, 1}, 0xFFFF0000u},
      {{0, 1, 0, 0.67f}, 0xAA00FF00u},  // 170.85 truncated
      {{-0.5f, 0, 0, 1}, 0xFFFF0000u},  // a negative channel is full
      {{-0.001f, 0.5f, 0, 1}, 0xFF007F00u},  // -0.255 truncates to 0
      {{2, 0.999f, 0.01f, 0}, 0x00FFFE02u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.word);
    EXPECT_EQ(PackColorArgb(c.color), c.word);
  }
}

}  // namespace
}  // namespace lumetra
