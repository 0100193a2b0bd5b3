// Glyph batches drawn by OpenGL (Mesa's llvmpipe under Xvfb) and read back:
// the quads, texture corners and atlas pixels a batch hands its window must
// make legible text on a real rasteriser, not only the right calls.

#include <GL/gl.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/win32/gdi.h"
#include "platform/win32/user.h"
#include "platform/win32/wgl.h"
#include "platform/win32/x11_backend.h"
#include "src/core/render/atlas_font.h"
#include "src/core/render/bitmap_buffer_base.h"
#include "src/core/render/glyph_batch_set.h"
#include "tests/support/app_thread.h"
#include "tests/support/golden_png.h"
#include "tests/support/recording_window.h"
#include "tests/support/test_window.h"
#include "tests/support/x_server.h"

namespace lumetra {
namespace {

// The window, the viewport, the projection and the read-back all use this size, so that one layout
// unit stays one pixel.
constexpr int kWidth = 200;
constexpr int kHeight = 64;

// The recording window's textures and meshes, drawn with OpenGL 1.x in
// window pixels (one layout unit a pixel), premultiplied blending, each
// texture in the mip level the window picked for it.
class GlDrawingWindow : public ovtest::RecordingWindow {
 public:
  void DrawMesh(VertexBufferInstance* instance, Bitmap* image) override {
    // The base class records the call first, which makes calls.back() this very draw and gives its
    // texture.
    RecordingWindow::DrawMesh(instance, image);
    const BitmapTextureInstance* texture = calls.back().texture;
    if (!instance || !texture)
      return;
    std::shared_ptr<BitmapBufferBase> pixels =
        const_cast<BitmapTextureInstance*>(texture)->ReadPixels();
    if (!pixels)
      return;
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    // Rows in memory are allocated_width() pixels apart, which may exceed width(). Without this
    // the image would shear wherever the two differ.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, pixels->allocated_width());
    // 0xAARRGGBB words are B, G, R, A bytes in memory.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, pixels->width(), pixels->height(), 0, GL_BGRA,
                 GL_UNSIGNED_BYTE, pixels->pixels());
    // Only level 0 is uploaded. The default minifying filter expects a full mip chain, and without
    // one the texture would be incomplete and not applied.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glEnable(GL_TEXTURE_2D);
    Ink();
    // Corners are in texels of the instance's texture size, not of the uploaded level. Dividing by
    // that size makes them fractions that hold at any mip level: texel 64 of 256 is 0.25 even if a
    // 128 wide level was uploaded.
    const float tw = instance->texture_width;
    const float th = instance->texture_height;
    glBegin(GL_QUADS);
    for (int32_t i = 0; i < instance->quad_count; ++i) {
      const LmRect& r = instance->positions.RectAt(i);
      // Four u, v pairs in the same order as the points in xy; a different order would turn or
      // mirror the glyphs.
      const float* c = instance->texture_corners.CornersAt(i);
      // Lower-left, lower-right, upper-right, upper-left; y grows downward.
      const float xy[8] = {r.x, r.y + r.height, r.x + r.width, r.y + r.height,
                           r.x + r.width, r.y, r.x, r.y};
      for (int k = 0; k < 4; ++k) {
        glTexCoord2f(c[2 * k] / tw, c[2 * k + 1] / th);
        glVertex2f(xy[2 * k], xy[2 * k + 1]);
      }
    }
    glEnd();
    glDisable(GL_TEXTURE_2D);
    glDeleteTextures(1, &name);
  }

  void DrawSolidQuad(const Quad& quad) override {
    RecordingWindow::DrawSolidQuad(quad);
    Ink();
    glBegin(GL_QUADS);
    // Vertices are x, y, z triples, hence the step of 3; z is dropped because the drawing is flat.
    for (int k = 0; k < 4; ++k)
      glVertex2f(quad.v[3 * k], quad.v[3 * k + 1]);
    glEnd();
  }

 private:
  void Ink() {
    // Texels are multiplied by this colour under GL_MODULATE, and solid quads take it as it is.
    // Blending does not scale the source by alpha, so a translucent colour would have to arrive
    // premultiplied.
    glColor4f(current_color.red, current_color.green, current_color.blue, current_color.alpha);
  }
};

class GlyphBatchSetOnOpenGl : public ::testing::Test {
 protected:
  // Each step needs the one before: the backend needs the server's display, the device context
  // needs the window, and wglCreateContext needs a pixel format already set. A failed assertion
  // leaves early, but TearDown still runs, so the handles start as null and are tested there.
  void SetUp() override {
    ASSERT_TRUE(server_.ok());
    ASSERT_TRUE(ovp::InstallX11Backend(server_.display()));
    window_ = std::make_unique<ovtest::TestWindow>(nullptr, nullptr, WS_POPUP);
    MoveWindow(window_->hwnd(), 0, 0, kWidth, kHeight, FALSE);
    dc_ = GetDC(window_->hwnd());
    PIXELFORMATDESCRIPTOR pfd{};
    pfd.nSize = sizeof pfd;
    pfd.nVersion = 1;
    pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    pfd.iPixelType = PFD_TYPE_RGBA;
    pfd.cColorBits = 24;
    ASSERT_TRUE(SetPixelFormat(dc_, ChoosePixelFormat(dc_, &pfd), &pfd));
    context_ = wglCreateContext(dc_);
    ASSERT_TRUE(context_);
  }

  // Undoes SetUp in reverse. The device context has to go before window_ is reset, since releasing
  // it asks the window for its handle.
  void TearDown() override {
    if (context_)
      wglDeleteContext(context_);
    if (dc_)
      ReleaseDC(window_->hwnd(), dc_);
    window_.reset();
    ovtest::PinGlDrivers();
    ovp::UninstallX11Backend();
  }

  // The back buffer, top row first, as premultiplied opaque pixels.
  std::unique_ptr<BitmapBufferBase> ReadBack() {
    glFinish();
    auto out = std::make_unique<BitmapBufferBase>(kWidth, kHeight);
    std::vector<uint8_t> rgba(kWidth * kHeight * 4);
    // Nothing swaps the buffers, so the drawing is still in the back buffer.
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    for (int y = 0; y < kHeight; ++y) {
      // OpenGL returns the bottom row first, so row 0 of the result is read from row 63 of the
      // data.
      const uint8_t* src = &rgba[static_cast<size_t>(kHeight - 1 - y) * kWidth * 4];
      for (int x = 0; x < kWidth; ++x, src += 4)
        out->Row(y)[x] = 0xFF000000u | src[0] << 16 | src[1] << 8 | src[2];
    }
    return out;
  }

  ovtest::XServer server_{320, 240};
  std::unique_ptr<ovtest::TestWindow> window_;
  HDC dc_ = nullptr;
  HGLRC context_ = nullptr;
};

TEST_F(GlyphBatchSetOnOpenGl, DrawsLegibleTextUnderLlvmpipe) {
  // Batches are drawn on the application thread, so the context is made
  // current there.
  ovtest::RunOnAppThreadAndFlush([this] {
    ASSERT_TRUE(wglMakeCurrent(dc_, context_));
    // Releases the context on every way out of the lambda, failed assertions included. TearDown
    // deletes it outside this lambda, and a context still current on another thread cannot be
    // deleted.
    struct Uncurrent {
      ~Uncurrent() { wglMakeCurrent(nullptr, nullptr); }
    } uncurrent;
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    ASSERT_NE(renderer, nullptr);
    RecordProperty("renderer", renderer);
    glViewport(0, 0, kWidth, kHeight);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Bottom is kHeight and top is 0, which makes y grow downward as in the layout.
    glOrtho(0, kWidth, kHeight, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glEnable(GL_BLEND);
    // Source colours are added unscaled because the pixels are premultiplied; GL_SRC_ALPHA here
    // would apply alpha twice and darken glyph edges.
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glClearColor(0.1f, 0.1f, 0.25f, 1);
    glClear(GL_COLOR_BUFFER_BIT);

    orvella_layout::TextStyle style;
    style.family_set = true;
    style.family = "DejaVu Sans";
    style.size_set = true;
    style.size = 26.5f;
    AtlasFont* font = AtlasFont::Get(style);
    ASSERT_NE(font, nullptr);
    GlyphBatchSet batch;
    const AtlasFont::TextExtent first =
        font->LayoutText("Wall ", 0, 5, 6, 4, Color{0.3f, 0.9f, 0.8f, 1}, false, false, &batch);
    // Starts at the pen position the first run ended on, so the two runs read as one line in two
    // colours.
    font->LayoutText("of glyphs", 0, 9, first.pen_x, 4, Color{1, 0.6f, 0.2f, 1}, true, false,
                     &batch);
    AtlasFont::Release(font);
    ASSERT_EQ(batch.batches().size(), 2u);

    GlDrawingWindow window;
    batch.Draw(&window);
    // Two batches make three draws, so one of them is not a batch's mesh. The loop therefore asks
    // for a texture only on mesh draws; DrawMesh skips a draw without one silently.
    ASSERT_EQ(window.Draws().size(), 3u);
    for (const ovtest::RecordingWindow::Call& call : window.Draws()) {
      if (call.op == ovtest::RecordingWindow::Op::kDrawMesh) {
        ASSERT_NE(call.texture, nullptr);
      }
    }
    // llvmpipe's filtering may round a channel differently here and there.
    EXPECT_TRUE(ovtest::MatchesGolden(*ReadBack(), "glyph_batches_opengl",
                                      ovtest::GoldenTolerance{3, 8}));
    batch.Clear();
    window.Close();
  });
}

}  // namespace
}  // namespace lumetra
