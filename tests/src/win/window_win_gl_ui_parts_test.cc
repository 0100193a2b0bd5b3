// The interface's simplest drawn parts on the OpenGL back end (llvmpipe)
// against a golden image: image layers showing parts of the installed atlas
// (one stretched, one at half opacity) and the tooltip label on its capsule.

#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "src/core/app/utf.h"
#include "src/core/render/matrix4.h"
#include "src/core/toolkit/image_layer.h"
#include "src/core/toolkit/tooltip.h"
#include "src/core/toolkit/uiparts/ui_parts.h"
#include "src/win/window_win_gl.h"
#include "tests/support/gl_window_scene.h"
#include "tests/support/golden_image.h"
#include "tests/support/test_resource_folder.h"

namespace lumetra {
namespace {

using ovtest::GlWindowScene;
using ovtest::RgbaImage;

// Window pixels moved by (x, y).
Matrix4 PixelsAt(const Window& w, float x, float y) {
  Matrix4 m;
  Matrix4::SetScaleTranslate(m, w.pixels_per_unit, x / w.pixels_per_unit - w.aspect,
                             y / w.pixels_per_unit - 1);
  return m;
}

TEST(GlUiParts, ImageLayersAndTheTooltipMatchTheirGolden) {
  ovtest::TestResourceFolder resources{Utf8ToWideString(OV_SOURCE_DIR "/data/")};
  auto scene = std::make_unique<GlWindowScene>(160, 96);
  ASSERT_TRUE(scene->ok());
  std::unique_ptr<ImageLayer> play, faded, wide;
  std::unique_ptr<Tooltip> label;
  scene->OnApp([&] {
    UIParts::Instance().ResetPath();
    ASSERT_TRUE(UIParts::Instance().Load());
    play = std::make_unique<ImageLayer>(UIParts::Instance().GetPart("ln.play"));
    play->position_x = 8;
    play->position_y = 8;
    faded = std::make_unique<ImageLayer>(UIParts::Instance().GetPart("ln.play"));
    faded->position_x = 52;
    faded->position_y = 8;
    faded->opacity = 0.5f;
    // Stretched to twice its size.
    wide = std::make_unique<ImageLayer>(UIParts::Instance().GetPart("icon.notfound"));
    wide->SetBounds(LmRect{0, 0, 64, 32});
    wide->position_x = 90;
    wide->position_y = 8;
    label = std::make_unique<Tooltip>();
    label->SetText(u"Next page");
    label->layout();
  });
  const RgbaImage frame = scene->Frame([&](WindowWinGL& w) {
    w.Clear(0.3f, 0.35f, 0.45f, 1);
    for (ImageLayer* layer : {play.get(), faded.get(), wide.get()}) {
      w.PushMatrix(PixelsAt(w, layer->position_x, layer->position_y));
      const float saved = w.opacity;
      w.opacity *= layer->opacity;
      layer->draw(&w);
      w.opacity = saved;
      w.PopMatrix();
    }
    w.PushMatrix(PixelsAt(w, 24, 60));
    label->draw(&w);
    w.PopMatrix();
  });
  EXPECT_TRUE(ovtest::MatchesGolden("gl_ui_parts", frame));
  scene->OnApp([&] {
    play.reset();
    faded.reset();
    wide.reset();
    label.reset();
  });
  scene.reset();
}

}  // namespace
}  // namespace lumetra
