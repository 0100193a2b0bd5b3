// The OpenGL back end on a real X server (llvmpipe): its context, frames,
// scissor, multisampling, what happens where no context can be made, and
// the order in which its GL objects go.

#include "src/win/window_win_gl.h"

#include <GL/glew.h>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/win32/gdi.h"
#include "platform/win32/user.h"
#include "platform/win32/wgl.h"
#include "platform/win32/x11_backend.h"
#include "src/core/app/preference_keys.h"
#include "src/core/app/shared_service_mgr.h"
#include "src/core/app/stored_property_group.h"
#include "src/core/render/bitmap.h"
#include "src/core/render/multisample_level.h"
#include "src/core/render/render_resource_registry.h"
#include "src/core/render/texture_limits.h"
#include "src/core/render/vertex_buffer.h"
#include "src/core/service/system_info.h"
#include "src/win/gpu_program_gl.h"
#include "tests/support/app_thread.h"
#include "tests/support/fresh_profile.h"
#include "tests/support/gl_window_scene.h"
#include "tests/support/test_window.h"
#include "tests/support/test_window_controller.h"
#include "tests/support/x_server.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace lumetra {
namespace {

using ovtest::GlWindowScene;
using ovtest::RgbaImage;

// Compares red, green and blue only; alpha is left out. A failed ASSERT returns from this helper
// alone, so a pixel past the right or bottom edge is reported without being read and the calling
// test goes on. Callers must pass coordinates from 0 up.
void ExpectPixel(const RgbaImage& image, int x, int y, int r, int g, int b, int tolerance = 2) {
  SCOPED_TRACE("pixel (" + std::to_string(x) + ", " + std::to_string(y) + ")");
  ASSERT_LT(x, image.width);
  ASSERT_LT(y, image.height);
  const uint8_t* p = image.At(x, y);
  EXPECT_NEAR(p[0], r, tolerance);
  EXPECT_NEAR(p[1], g, tolerance);
  EXPECT_NEAR(p[2], b, tolerance);
}

// Writes to the shared settings as a change made by the user. The localConfig pointer is used
// unchecked, so the settings must be open before this is called.
void SetPreference(const std::u16string& key, const std::u16string& value) {
  SharedServiceMgr::Instance().localConfig->Set(key, value, PropertyGroup::kChangeUser);
}

// What the X server shows of the window at (x, y), as 0xRRGGBB.
unsigned long ShownPixel(const char* display_name, HWND hwnd, int x, int y) {
  // Opens a connection of its own, apart from the one the window draws through, so the answer is
  // what the server holds and not what the client believes it drew.
  Display* display = XOpenDisplay(display_name);
  if (!display)
    return ~0ul;
  XSync(display, False);
  // Stays at ~0ul when the image cannot be read. A pixel that was read is masked to 24 bits, so a
  // failure can never pass for a colour.
  unsigned long pixel = ~0ul;
  if (XImage* image = XGetImage(display, ovp::X11WindowOf(hwnd), x, y, 1, 1, AllPlanes, ZPixmap)) {
    pixel = XGetPixel(image, 0, 0) & 0xFFFFFF;
    XDestroyImage(image);
  }
  XCloseDisplay(display);
  return pixel;
}

TEST(WindowWinGL, ItOpensClearsDrawsAndPresents) {
  GlWindowScene scene(96, 64);
  ASSERT_TRUE(scene.ok());
  EXPECT_EQ(scene.window()->GetRendererKind(), kRendererOpenGl);
  EXPECT_TRUE(scene.window()->context_error.empty());
  const auto draw = [](WindowWinGL& w) {
    w.Clear(0.2f, 0.4f, 0.6f, 1);
    w.PushMatrix(GlWindowScene::PixelMatrix(w));
    w.SetColor(1, 0, 0, 1);
    w.DrawSolidQuad(Quad::FromRect(10, 10, 20, 20));
    w.PopMatrix();
  };
  const RgbaImage frame = scene.Frame(draw, true);
  ASSERT_EQ(frame.width, 96);
  // The clear colour in bytes: 0.2, 0.4 and 0.6 times 255 give 51, 102 and 153.
  ExpectPixel(frame, 2, 2, 51, 102, 153);
  ExpectPixel(frame, 10, 10, 255, 0, 0);
  // The quad starts at 10 and is 20 wide, so it covers pixels 10 to 29 each way. Pixel 29 is its
  // last and 30 shows the background again.
  ExpectPixel(frame, 29, 29, 255, 0, 0);
  ExpectPixel(frame, 30, 30, 51, 102, 153);
  // Presented: the frame reaches the window on the server (read before the
  // window paints its next frame).
  unsigned long shown = 0;
  scene.Frame(draw, false, [&] {
    EXPECT_EQ(wglGetCurrentContext(), nullptr) << "released after the frame";
    shown = ShownPixel(scene.display(), scene.window()->native_window, 12, 12);
  });
  EXPECT_EQ(shown, 0xFF0000ul);
}

TEST(WindowWinGL, TheContextSetsTheTextureLimitAndTheFeatures) {
  // Starts from a known limit, so the check below compares against what making the context stored.
  // The limit lives outside the window and is set again at the end, so that later tests do not
  // inherit this device's value.
  SetMaxTextureSize(2048);
  GlWindowScene scene(64, 48);
  ASSERT_TRUE(scene.ok());
  scene.OnApp([&] {
    WindowWinGL& w = *scene.window();
    // The context is current only during a frame, and the GL queries below need a current one.
    // Present() at the end closes the frame that this opens.
    ASSERT_TRUE(w.BeginFrame());
    GLint size = 0, units = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
    glGetIntegerv(GL_MAX_TEXTURE_UNITS_ARB, &units);
    EXPECT_EQ(MaxTextureSize(), static_cast<uint32_t>(size));
    // Blending between mip levels is offered from three texture units up, so the expected flag is
    // worked out from the device and not fixed in the test.
    EXPECT_EQ(w.mip_blending_available, units >= 3);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    GLint source = 0, destination = 0;
    glGetIntegerv(GL_BLEND_SRC, &source);
    glGetIntegerv(GL_BLEND_DST, &destination);
    EXPECT_EQ(source, GL_ONE) << "premultiplied alpha";
    EXPECT_EQ(destination, GL_ONE_MINUS_SRC_ALPHA);
    EXPECT_FALSE(w.multisampling_on) << "the built-in configuration asks for none";
    // The client description reports this device.
    const SystemInfo& info = SystemInfo::Instance();
    const ClientInfo::RendererInfo& r = info.renderer_info;
    EXPECT_EQ(info.renderer, kRendererOpenGl);
    EXPECT_EQ(r.renderer_version(), reinterpret_cast<const char*>(glGetString(GL_VERSION)));
    EXPECT_EQ(r.gpu_vendor(), reinterpret_cast<const char*>(glGetString(GL_VENDOR)));
    EXPECT_EQ(r.max_vshader_version(), info.GetBestShaderProfile(false));
    EXPECT_EQ(r.max_pshader_version(), GLEW_ARB_fragment_program ? "arbfp1" : "unknown");
    EXPECT_GE(r.num_displays(), 1);
    ASSERT_EQ(r.display_info_size(), 1);
    EXPECT_GT(r.display_info(0).screen_width_pixels(), 0);
    w.Present();
  });
  SetMaxTextureSize(2048);
}

// Window rows from the top, scissor rows from the bottom: a clip of rows
// 20 to 34 must clear exactly those.
TEST(WindowWinGL, TheScissorRectangleIsExact) {
  GlWindowScene scene(80, 60);
  ASSERT_TRUE(scene.ok());
  const RgbaImage frame = scene.Frame([](WindowWinGL& w) {
    w.Clear(0, 0, 0, 1);
    // The clip covers columns 10 to 39 and rows 20 to 34. OpenGL counts from the bottom, so in
    // this window of 60 rows the scissor box has to start at 60 - 20 - 15 = 25.
    w.PushClipRect(LmRect{10, 20, 30, 15});
    w.Clear(1, 1, 1, 1);
    w.PopClipRect();
  });
  // Each pair of values straddles one edge of the clip, the last pixel outside and the first
  // inside or the reverse. With a tolerance of 0, an edge that is off by a single pixel fails.
  for (int y : {19, 20, 34, 35}) {
    for (int x : {9, 10, 39, 40}) {
      const bool inside = y >= 20 && y <= 34 && x >= 10 && x <= 39;
      ExpectPixel(frame, x, y, inside ? 255 : 0, inside ? 255 : 0, inside ? 255 : 0, 0);
    }
  }

  const RgbaImage empty = scene.Frame([](WindowWinGL& w) {
    w.Clear(0, 0, 0, 1);
    w.PushClipRect(LmRect{10, 10, 20, 20});
    // The two clips share no pixel, so their intersection is empty and the white clear must touch
    // nothing. Pixel (15, 15) lies only in the first and (52, 52) only in the second, which
    // catches a clear that used either one alone.
    w.PushClipRect(LmRect{50, 50, 5, 5});
    w.Clear(1, 1, 1, 1);
    w.PopClipRect();
    w.PopClipRect();
    w.PushMatrix(GlWindowScene::PixelMatrix(w));
    w.SetColor(0, 1, 0, 1);
    // This quad lies outside both clips, so it shows only if the pops really lifted the scissor
    // and did not leave the empty one in force.
    w.DrawSolidQuad(Quad::FromRect(0, 0, 4, 4));
    w.PopMatrix();
  });
  ExpectPixel(empty, 15, 15, 0, 0, 0, 0);
  ExpectPixel(empty, 52, 52, 0, 0, 0, 0);
  SCOPED_TRACE("popping back to an empty stack draws everywhere");
  ExpectPixel(empty, 1, 1, 0, 255, 0, 0);
}

TEST(WindowWinGL, EveryGlObjectGoesBeforeTheContext) {
  GlWindowScene scene(64, 48);
  ASSERT_TRUE(scene.ok());
  std::unique_ptr<GpuProgram> program;
  std::unique_ptr<RenderBuffer> target;
  BitmapPtr bitmap;
  // The mesh is given the addresses of these two locals, so they are declared ahead of it and
  // outlive it.
  LmRect atlas_quad{0, 0, 8, 8};
  float corners[8] = {0, 8, 8, 8, 8, 0, 0, 0};
  auto mesh = std::make_unique<VertexBuffer>();
  scene.OnApp([&] {
    bitmap = Bitmap::CreateFilled(16, 16, 1, 1, 1, 1);
    mesh->positions.stride = sizeof(LmRect);
    mesh->positions.data = &atlas_quad;
    mesh->texture_corners.stride = sizeof corners;
    mesh->texture_corners.data = corners;
    mesh->quad_count = 1;
    mesh->texture_width = mesh->texture_height = 16;
    program = scene.window()->CreateGpuProgram({"arbfp1", "!!ARBfp1.0\nMOV result.color, fragment.color;\nEND\n", {}});
  });
  // Drawing the bitmap both ways and making a render buffer leaves GL objects with several
  // different owners: the bitmap's textures, the mesh, the program and the target. The test then
  // keeps all of those owners alive while the window closes.
  scene.Frame([&](WindowWinGL& w) {
    w.Clear(0, 0, 0, 1);
    w.PushMatrix(GlWindowScene::PixelMatrix(w));
    w.DrawImage(Quad::FromRect(0, 0, 16, 16), bitmap.get());
    w.DrawVertexBuffer(*mesh, bitmap.get());
    w.PopMatrix();
    target = w.CreateRenderBuffer(32, 32, false);
  });
  ASSERT_TRUE(program);
  ASSERT_TRUE(target);
  // Counted before closing, because a count of 0 afterwards says something only if there were
  // objects to delete.
  int live = 0;
  scene.OnApp([&] { live = scene.window()->live_gl_objects(); });
  // A texture, two buffers, a program, a framebuffer and its texture, and
  // the dithering programs and noise texture.
  EXPECT_GE(live, 6);

  WindowWinGL* closed = nullptr;
  // The callback sees the window when its context is already gone but the object can still be
  // read. The texture set has to be gone from both the registry and the bitmap, or the bitmap
  // would keep names that belong to a dead context.
  scene.Close([&](WindowWinGL& w) {
    closed = &w;
    EXPECT_EQ(w.gl_objects_at_context_deletion, 0) << "every name was deleted while the context lived";
    EXPECT_EQ(w.context, nullptr);
    EXPECT_EQ(ovp::LiveGlContexts(), 0);
    EXPECT_TRUE(RenderResourceRegistry::Instance().GetInstances(bitmap->resource_id()).empty());
    EXPECT_EQ(bitmap->mip_textures().GetSet(&w), nullptr);
  });
  // The pointer is only compared, never followed, since the window may be gone by now. That it was
  // set shows that the callback ran and its checks were made.
  ASSERT_NE(closed, nullptr);
  // What the layers still hold does nothing, and goes without the window.
  scene.OnApp([&] {
    EXPECT_EQ(static_cast<GpuProgramGL*>(program.get())->name(), 0u);
    program->SetParameter1f("gAlpha", 1);
    program->Bind();
    program->Unbind();
    target->Begin();
    target->End();
    // Released inside OnApp, where they were made. Left to the end of the test they would be
    // destroyed outside it.
    program.reset();
    target.reset();
    mesh.reset();
    bitmap = nullptr;
  });
}

TEST(WindowWinGL, HidingDropsTheContextAndShowingMakesANewOne) {
  GlWindowScene scene(64, 48);
  ASSERT_TRUE(scene.ok());
  BitmapPtr bitmap;
  scene.OnApp([&] { bitmap = Bitmap::CreateFilled(8, 8, 0, 1, 0, 1); });
  // The same drawing runs before and after the window is hidden. It uploads nothing itself, so the
  // second frame turns out green only if drawing the bitmap makes its texture anew in the new
  // context.
  const auto draw = [&](WindowWinGL& w) {
    w.Clear(0, 0, 0, 1);
    w.PushMatrix(GlWindowScene::PixelMatrix(w));
    w.DrawImage(Quad::FromRect(0, 0, 8, 8), bitmap.get());
    w.PopMatrix();
  };
  ExpectPixel(scene.Frame(draw), 4, 4, 0, 255, 0);
  scene.OnApp([&] {
    // Hiding destroys the context, so the GL objects must be deleted first, while their names
    // still mean something. The bitmap itself stays, and with it the pixels for the next texture.
    scene.window()->Hide();
    EXPECT_EQ(scene.window()->context, nullptr);
    EXPECT_EQ(scene.window()->gl_objects_at_context_deletion, 0);
    EXPECT_EQ(bitmap->mip_textures().GetSet(scene.window()), nullptr) << "the texture went with it";
    EXPECT_FALSE(scene.window()->BeginFrame()) << "nothing is drawn without a context";
    scene.window()->Show();
    EXPECT_NE(scene.window()->context, nullptr);
  });
  SCOPED_TRACE("the texture is made again");
  ExpectPixel(scene.Frame(draw), 4, 4, 0, 255, 0);
  scene.OnApp([&] { bitmap = nullptr; });
}

TEST(WindowWinGL, MultisamplingHalvesTheSampleCountUntilTheDisplayOffersOne) {
  ovtest::XServer server(64, 64);
  ASSERT_TRUE(server.ok());
  ASSERT_TRUE(ovp::InstallX11Backend(server.display()));
  {
    ovtest::TestWindow window;
    HDC dc = GetDC(window.hwnd());
    auto choose = reinterpret_cast<PFNWGLCHOOSEPIXELFORMATARBPROC>(
        wglGetProcAddress("wglChoosePixelFormatARB"));
    ASSERT_TRUE(choose) << "the server's GLX has multisampling";
    std::vector<int> asked;
    // Stands in for the window's own query and notes each count it is asked for. It gives 0, which
    // is no valid pixel format, both when the call fails and when it succeeds with no match.
    const auto chooser = [&](int samples) {
      asked.push_back(samples);
      // Pairs of attribute and value, ended by a zero. WGL treats the sample count as a minimum,
      // so a request for 2 can be met by a format with 4.
      const int attributes[] = {WGL_SAMPLES_ARB,        samples, WGL_SUPPORT_OPENGL_ARB, 1,
                                WGL_DRAW_TO_WINDOW_ARB, 1,       WGL_COLOR_BITS_ARB,     24,
                                WGL_ALPHA_BITS_ARB,     8,       WGL_DOUBLE_BUFFER_ARB,  1,
                                WGL_SAMPLE_BUFFERS_ARB, 1,       0,                      0};
      int format = 0;
      UINT count = 0;
      return choose(dc, attributes, nullptr, 1, &format, &count) && count ? format : 0;
    };
    // Xvfb offers 4 samples and no more.
    struct Case {
      int level;
      std::vector<int> asked;
      bool found;
    };
    // The first request is 1 << level and each refusal halves it: level 3 asks for 8, is refused,
    // and gets 4. Level 1 asks for 2 and the format with 4 samples answers at once. Level 0 would
    // be a single sample, so nothing is asked and the result is 0.
    const Case cases[] = {
        {3, {8, 4}, true},
        {2, {4}, true},
        {1, {2}, true},
        {5, {32, 16, 8, 4}, true},
        {0, {}, false},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE("level " + std::to_string(c.level));
      asked.clear();
      const int format = WindowWinGL::ChooseMultisampleFormat(c.level, chooser);
      EXPECT_EQ(asked, c.asked);
      EXPECT_EQ(format != 0, c.found);
    }
    asked.clear();
    // A chooser that refuses everything shows the whole descent from 1 << 4 = 16, and that running
    // out of counts gives 0.
    EXPECT_EQ(WindowWinGL::ChooseMultisampleFormat(4, [&](int s) {
                asked.push_back(s);
                return 0;
              }),
              0);
    EXPECT_EQ(asked, (std::vector<int>{16, 8, 4, 2})) << "the halving stops at 2";
    ReleaseDC(window.hwnd(), dc);
  }
  // The inner scope has ended by here, so the test window and its device context are gone before
  // the back end they came from is removed.
  ovtest::PinGlDrivers();
  ovp::UninstallX11Backend();
}

TEST(WindowWinGL, TheMultisamplingPreferenceGivesAMultisampledContext) {
  // The preference goes in through the scene's constructor because it has to be set before the
  // context is made: a window's pixel format can't be changed once it has been set.
  GlWindowScene scene(64, 48, [] { SetPreference(kPrefGfxMultisampling, u"2"); });
  ASSERT_TRUE(scene.ok());
  scene.OnApp([&] {
    EXPECT_EQ(GetMultisampleLevel(), 2);
    WindowWinGL& w = *scene.window();
    EXPECT_TRUE(w.multisampling_on);
    ASSERT_TRUE(w.BeginFrame());
    GLint samples = 0;
    glGetIntegerv(GL_SAMPLES, &samples);
    // Level 2 asks for 1 << 2 = 4 samples. As that is a minimum, a driver may give more, so the
    // check is not for equality.
    EXPECT_GE(samples, 4);
    EXPECT_TRUE(glIsEnabled(GL_MULTISAMPLE_ARB));
    w.Present();
  });
}

// No display, or a display without GLX: the window opens, says why it
// cannot draw, draws nothing and closes cleanly.
class WindowWinGLWithoutAContext : public ::testing::TestWithParam<bool> {};

TEST_P(WindowWinGLWithoutAContext, FailsWithAClearErrorAndNeverDraws) {
  // False runs with no X server at all; true runs with a server started without the GLX extension.
  // Both must end in the same error, though they fail at different points.
  const bool with_server = GetParam();
  std::unique_ptr<ovtest::XServer> server;
  if (with_server) {
    server = std::make_unique<ovtest::XServer>(320, 240, std::vector<std::string>{"-extension", "GLX"});
    ASSERT_TRUE(server->ok());
    ASSERT_TRUE(ovp::InstallX11Backend(server->display()));
  }
  ovtest::FreshProfile profile;
  ovtest::TestWindowController controller;
  ovtest::RunOnAppThreadAndFlush([&] {
    profile.OpenSettings();
    EXPECT_FALSE(WindowWinGL::IsAvailable());
    // There is no delete for this window. Close() destroys the native window and leaves the object
    // to be deleted later by posted work, so the pointer must not be used once this work is done.
    auto* window = new WindowWinGL(&controller);
    window->SetPlacement(nullptr, kPlacementPopup, nullptr, LmRect{0, 0, 64, 48});
    window->Show();
    EXPECT_NE(window->native_window, nullptr);
    EXPECT_EQ(window->context, nullptr);
    EXPECT_NE(window->context_error.find("pixel format"), std::string::npos) << window->context_error;
    // From here on, the calls that would reach OpenGL are made directly. With no context they have
    // to give false or null, or simply return, since a GL call without a current context has
    // nothing to act on.
    EXPECT_FALSE(window->BeginFrame());
    window->Paint();
    BitmapPtr bitmap = Bitmap::CreateFilled(8, 8, 1, 1, 1, 1);
    EXPECT_EQ(window->CreateTexture(1, bitmap.get(), 0), nullptr);
    EXPECT_EQ(window->CreateGpuProgram({"arbvp1", "!!ARBvp1.0\nEND\n", {}}), nullptr);
    EXPECT_EQ(window->CreateRenderBuffer(16, 16, false), nullptr);
    window->ApplyViewport();
    window->Close();
  });
  // Undoes only what was installed above; the run without a server never put a back end in place.
  if (with_server) {
    ovtest::PinGlDrivers();
    ovp::UninstallX11Backend();
  }
}

INSTANTIATE_TEST_SUITE_P(NoDisplayOrNoGlx, WindowWinGLWithoutAContext, ::testing::Values(false, true));

TEST(WindowWinGL, TheEffectsPreferenceAllMakesOpenGLAvailableWithoutTheTest) {
  ovtest::FreshProfile profile;
  profile.OpenSettings();
  // With ALL the answer is yes without trying OpenGL, even though no display is installed here.
  // Asking again under auto also shows that the first answer is not kept between calls.
  SetPreference(kPrefGfxEffects, u"ALL");
  EXPECT_TRUE(WindowWinGL::IsAvailable());
  SetPreference(kPrefGfxEffects, u"auto");
  EXPECT_FALSE(WindowWinGL::IsAvailable()) << "without a display the test finds no OpenGL";
}

}  // namespace
}  // namespace lumetra
