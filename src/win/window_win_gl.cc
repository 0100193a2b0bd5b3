/*
 * Gives a Win32 window its OpenGL context and keeps the two alive together: WM_CREATE builds the
 * context, and WM_DESTROY frees it with the objects that depend on it. A frame runs from
 * BeginFrame, which makes the context current, to Present, which swaps the buffers and lets it go.
 * Between frames the context is not left current, so work that may happen then goes through
 * ContextScope, which borrows it and restores what was there. Where no context could be made, the
 * creating methods that need one return null.
 */
#include "src/win/window_win_gl.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <GL/glew.h>

#include "platform/win32/gdi.h"
#include "platform/win32/user.h"
#include "src/core/render/bitmap.h"
#include "src/core/render/multisample_level.h"
#include "src/core/render/noise_bytes.h"
#include "src/core/render/render_resource_registry.h"
#include "src/core/render/render_startup.h"
#include "src/core/render/texture_limits.h"
#include "src/core/service/system_info.h"
#include "src/win/bitmap_texture_win_gl.h"
#include "src/win/gpu_program_gl.h"
#include "src/win/opengl_test.h"
#include "src/win/render_buffer_gl.h"

namespace lumetra {

static_assert(sizeof(GLuint) == sizeof(uint32_t));

namespace {

// Three units: the level, the next level blended in, and the colour.
constexpr GLint kMipBlendUnits = 3;

// Dithering: the world matrix in registers 0 to 3 and the noise scale in 4;
// the noise texel's blue channel, scaled by register 0 of the fragment
// program, is added to the vertex colour.
constexpr char kDitherVertexProgram[] =
    "!!ARBvp1.0\n"
    "PARAM m[4] = { program.local[0..3] };\n"
    "PARAM scale = program.local[4];\n"
    "TEMP p, r;\n"
    "DP4 p.x, vertex.position, m[0];\n"
    "DP4 p.y, vertex.position, m[1];\n"
    "DP4 p.z, vertex.position, m[2];\n"
    "DP4 p.w, vertex.position, m[3];\n"
    "MOV result.position, p;\n"
    "MOV result.color, vertex.color;\n"
    "RCP r.w, p.w;\n"
    "MUL r.xy, p, r.w;\n"
    "MAD result.texcoord[0].xy, r, scale, scale.zwzw;\n"
    "MOV result.texcoord[0].zw, 1;\n"
    "END\n";

constexpr char kDitherFragmentProgram[] =
    "!!ARBfp1.0\n"
    "PARAM step = program.local[0];\n"
    "TEMP n;\n"
    "TEX n, fragment.texcoord[0], texture[0], 2D;\n"
    "MOV n.xyz, n.z;\n"
    "MOV n.w, 1;\n"
    "MAD result.color, n, step, fragment.color;\n"
    "END\n";

}  // namespace

// The context scope.

WindowWinGL::ContextScope::ContextScope(WindowWinGL* window) : window_(window) {
  // ok_ stays false on this path and when the switch below fails, so callers have to test ok()
  // before they make a GL call.
  if (!window_ || !window_->context)
    return;
  previous_context_ = wglGetCurrentContext();
  // Already current, as inside a frame or an outer scope: nothing is switched, so the destructor
  // has nothing to undo and scopes can nest.
  if (previous_context_ == window_->context) {
    ok_ = true;
    return;
  }
  previous_dc_ = wglGetCurrentDC();
  // A paint in progress supplies its own device context. One fetched here is also kept in dc_,
  // which tells the destructor to release it.
  HDC dc = window_->paint_dc;
  if (!dc && window_->native_window)
    dc = dc_ = GetDC(window_->native_window);
  if (dc && wglMakeCurrent(dc, window_->context)) {
    ok_ = true;
    switched_ = true;
  }
}

WindowWinGL::ContextScope::~ContextScope() {
  // The earlier context returns before the device context is released, so the released one is no
  // longer in use by the thread.
  if (switched_) {
    if (previous_context_)
      wglMakeCurrent(previous_dc_, previous_context_);
    else
      wglMakeCurrent(nullptr, nullptr);
  }
  if (dc_)
    ReleaseDC(window_->native_window, dc_);
}

// Tries sample counts from the highest down and returns the first format that choose accepts.
// Level 3 asks for 8, 4 and then 2 samples; 0 means that none was found or that the level is below
// 1.
int WindowWinGL::ChooseMultisampleFormat(int level, const FormatChooser& choose) {
  if (level < 1)
    return 0;
  level = std::min(level, kMaxMultisampleLevel);
  for (int samples = 1 << level;; samples /= 2) {
    if (const int format = choose(samples))
      return format;
    if (samples <= 2)
      return 0;
  }
}

WindowWinGL::WindowWinGL(WindowController* controller)
    : WindowWin(controller, kRendererOpenGl) {}

WindowWinGL::~WindowWinGL() {
  // Destroying the native window here, while this is still a WindowWinGL,
  // lets its WM_DESTROY free the context and every GL object of it.
  if (native_window) {
    DestroyWindow(native_window);
    native_window = nullptr;
  }
  // Covers a context that is still there although the window handle was already gone.
  if (context)
    DestroyContext();
  // Programs and render buffers that outlive the window keep no pointer to
  // it.
  for (GpuProgramGL* program : std::vector<GpuProgramGL*>(programs_))
    program->ReleaseDeviceObjects();
  for (RenderBufferGL* buffer : std::vector<RenderBufferGL*>(render_buffers_))
    buffer->ReleaseDeviceObjects();
}

bool WindowWinGL::IsAvailable() {
  return IsOpenGLAvailable();
}

// Unlike ContextScope this leaves the context current when it returns. A device context fetched
// here stays in frame_dc_ for the whole frame, until Present or DestroyContext releases it.
bool WindowWinGL::makeCurrentContext() {
  if (!context)
    return false;
  if (wglGetCurrentContext() == context)
    return true;
  HDC dc = paint_dc;
  if (!dc) {
    if (!frame_dc_ && native_window)
      frame_dc_ = GetDC(native_window);
    dc = frame_dc_;
  }
  return dc && wglMakeCurrent(dc, context);
}

LRESULT WindowWinGL::HandleMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_CREATE:
      // The procedure has stored the object; the handle is not yet returned
      // to CreateNativeWindow.
      native_window = hwnd;
      // CreateContext reads native_window, so the handle has to be stored first.
      CreateContext();
      break;
    case WM_DESTROY:
      // The base class sees the message only afterwards, so the context is freed while the window
      // handle can still supply a device context.
      DestroyContext();
      break;
  }
  return WindowWin::HandleMessage(hwnd, msg, wParam, lParam);
}

// Shared exit for each failed step of CreateContext: it records the reason, undoes what was made
// so far and leaves context null. The window then exists but does not draw. A null dc means there
// is none to release.
void WindowWinGL::FailContext(HDC dc, const std::string& why) {
  context_error = why;
  std::fprintf(stderr, "orvella: the OpenGL renderer cannot draw this window: %s\n", why.c_str());
  if (context) {
    wglMakeCurrent(nullptr, nullptr);
    wglDeleteContext(context);
    context = nullptr;
  }
  if (dc)
    ReleaseDC(native_window, dc);
}

int WindowWinGL::ChoosePixelFormatFor(HDC dc, const PIXELFORMATDESCRIPTOR& descriptor) {
  multisampling_on = false;
  const int level = GetMultisampleLevel();
  // wglGetProcAddress finds extension functions only while an OpenGL context is current. If it
  // returns null, the ordinary choice at the end is used, without multisampling.
  auto choose_arb = reinterpret_cast<PFNWGLCHOOSEPIXELFORMATARBPROC>(
      wglGetProcAddress("wglChoosePixelFormatARB"));
  if (choose_arb && level > 0) {
    const int format = ChooseMultisampleFormat(level, [&](int samples) {
      // Pairs of attribute and value, closed by a zero. Only the sample count varies between
      // attempts.
      const int attributes[] = {WGL_SAMPLES_ARB,        samples, WGL_SUPPORT_OPENGL_ARB, 1,
                                WGL_DRAW_TO_WINDOW_ARB, 1,       WGL_COLOR_BITS_ARB,     24,
                                WGL_ALPHA_BITS_ARB,     8,       WGL_DOUBLE_BUFFER_ARB,  1,
                                WGL_SAMPLE_BUFFERS_ARB, 1,       0,                      0};
      int found = 0;
      UINT count = 0;
      // The call can succeed and still match nothing, so the count is tested too; returning 0
      // moves on to half the samples.
      if (!choose_arb(dc, attributes, nullptr, 1, &found, &count) || count == 0)
        return 0;
      return found;
    });
    if (format) {
      // CreateContext reads this flag later to switch multisampling on in the context itself.
      multisampling_on = true;
      return format;
    }
  }
  return ChoosePixelFormat(dc, &descriptor);
}

// Builds the context in the order that WGL demands: device context, pixel format, context, and
// only then the GL calls. On success the context is released again at the end, so later work has
// to make it current.
void WindowWinGL::CreateContext() {
  context_error.clear();
  HDC dc = GetDC(native_window);
  if (!dc) {
    FailContext(nullptr, "the window has no device context");
    return;
  }
  const PIXELFORMATDESCRIPTOR pfd = WindowPixelFormatDescriptor();
  const int format = ChoosePixelFormatFor(dc, pfd);
  if (format == 0) {
    FailContext(dc, "no pixel format (the display offers no OpenGL visual)");
    return;
  }
  // Windows allows a window's pixel format to be set only once, so the multisampling choice has to
  // be settled before this.
  if (!SetPixelFormat(dc, format, &pfd)) {
    FailContext(dc, "the pixel format cannot be set on the window");
    return;
  }
  context = wglCreateContext(dc);
  if (!context) {
    FailContext(dc, "no OpenGL context can be made");
    return;
  }
  if (!wglMakeCurrent(dc, context)) {
    FailContext(dc, "the OpenGL context cannot be made current");
    return;
  }
  // Without GLEW's entry points only OpenGL 1.1 is drawn: every extension
  // flag stays false, and the features behind them stay off.
  const GLenum glew = glewInit();
  // Off screen with no display the context is EGL's: GLEW has loaded the
  // GL entry points and then finds no GLX display, which it reports last.
  if (glew != GLEW_OK && glew != GLEW_ERROR_NO_GLX_DISPLAY) {
    std::fprintf(stderr, "orvella: OpenGL extensions unavailable: %s\n",
                 reinterpret_cast<const char*>(glewGetErrorString(glew)));
  }
  // An interval of 1 makes each buffer swap wait for the display's refresh.
  if (auto swap_interval =
          reinterpret_cast<PFNWGLSWAPINTERVALEXTPROC>(wglGetProcAddress("wglSwapIntervalEXT")))
    swap_interval(1);

  glEnable(GL_TEXTURE_2D);
  glEnable(GL_BLEND);
  // The source factor of one expects colours already multiplied by their alpha.
  glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glEnableClientState(GL_VERTEX_ARRAY);
  if (multisampling_on)
    glEnable(GL_MULTISAMPLE_ARB);

  GLint max_size = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_size);
  // A failed query leaves the 0 from above, which must not become the limit.
  if (max_size > 0)
    SetMaxTextureSize(static_cast<uint32_t>(max_size));

  GLint units = 0;
  if (GLEW_ARB_multitexture)
    glGetIntegerv(GL_MAX_TEXTURE_UNITS_ARB, &units);
  mip_blending_available = GLEW_ARB_multitexture && units >= kMipBlendUnits;

  // This has to come before the dither programs are created, because CreateGpuProgram looks their
  // profiles up in the sets filled here.
  PublishShaderProfiles();
  dithering_available = dithered_gradients && GLEW_ARB_vertex_program && GLEW_ARB_fragment_program;
  if (dithering_available) {
    dither_vertex_program = CreateGpuProgram({"arbvp1", kDitherVertexProgram, {}});
    dither_fragment_program = CreateGpuProgram({"arbfp1", kDitherFragmentProgram, {}});
    // A program object can exist without having compiled; a name of 0 counts as failure. Dithering
    // needs both programs, so one failure turns it off.
    auto compiled = [](const std::unique_ptr<GpuProgram>& p) {
      return p && static_cast<GpuProgramGL*>(p.get())->name() != 0;
    };
    if (compiled(dither_vertex_program) && compiled(dither_fragment_program))
      CreateNoiseTexture();
    else
      dithering_available = false;
  }
  dithering_active = false;
  bound_textures[0] = bound_textures[1] = nullptr;

  // From here on each user makes the context current for itself.
  wglMakeCurrent(nullptr, nullptr);
  ReleaseDC(native_window, dc);
}

void WindowWinGL::PublishShaderProfiles() {
  SystemInfo& info = SystemInfo::Instance();
  info.SetRenderer(kRendererOpenGl);
  // Emptied first, so that profiles published earlier do not remain beside those of this context.
  info.ClearShaderProfiles();
  if (GLEW_ARB_vertex_program)
    info.vertex_shader_profiles.insert("arbvp1");
  if (GLEW_NV_vertex_program3)
    info.vertex_shader_profiles.insert("vp40");
  if (GLEW_ARB_fragment_program)
    info.pixel_shader_profiles.insert("arbfp1");
  if (GLEW_NV_fragment_program2)
    info.pixel_shader_profiles.insert("fp40");
  SystemInfo::RendererFacts facts;
  // glGetString may return null, which must not reach the std::string constructor.
  auto text = [](GLenum name) {
    const GLubyte* value = glGetString(name);
    return value ? std::string(reinterpret_cast<const char*>(value)) : std::string();
  };
  facts.version = text(GL_VERSION);
  facts.vendor = text(GL_VENDOR);
  facts.autoselected = GetRendererSelection().autoselected;
  // Only some drivers say how much memory their device has (in KiB).
  if (GLEW_NVX_gpu_memory_info) {
    GLint kib = 0;
    glGetIntegerv(GL_GPU_MEMORY_INFO_DEDICATED_VIDMEM_NVX, &kib);
    // Widened before the shift, because 2097152 KiB is 2147483648 bytes, one more than a GLint can
    // hold.
    if (kib > 0)
      facts.videoMemoryBytes = static_cast<uint64_t>(kib) << 10;
  }
  info.FillRendererInfo(kRendererOpenGl, facts);
}

void WindowWinGL::CreateNoiseTexture() {
  // A window with no area still gets a texture of one pixel.
  const int width = std::max(static_cast<int>(bounds.width), 1);
  const int height = std::max(static_cast<int>(bounds.height), 1);
  GLuint name = 0;
  glGenTextures(1, &name);
  if (!name)
    return;
  CountGlObjects(1);
  noise_texture = name;
  glBindTexture(GL_TEXTURE_2D, name);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  // Storage is reserved at the rounded size without data; glTexSubImage2D then fills only the part
  // that matches the window, width by height.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, static_cast<GLsizei>(PowerOfTwoAtLeast(static_cast<float>(width))),
               static_cast<GLsizei>(PowerOfTwoAtLeast(static_cast<float>(height))), 0, GL_BGRA, GL_UNSIGNED_BYTE,
               nullptr);
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height));
  // The last argument is the length of a row in bytes, four for each pixel with no padding between
  // rows.
  FillNoiseArgb(width, pixels.data(), height, 4 * width);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_BGRA, GL_UNSIGNED_BYTE, pixels.data());
  glBindTexture(GL_TEXTURE_2D, 0);
}

void WindowWinGL::DestroyContext() {
  // The frame's device context is released even if there is no context to destroy.
  if (frame_dc_) {
    ReleaseDC(native_window, frame_dc_);
    frame_dc_ = nullptr;
  }
  if (!context)
    return;
  HDC dc = native_window ? GetDC(native_window) : nullptr;
  // Made current before the notice goes out, so that objects released in response can still make
  // their GL calls.
  const bool current = dc && wglMakeCurrent(dc, context);
  // Textures and vertex buffers go with the registry's notice; programs and
  // render buffers, which their owners keep, lose their device objects.
  RenderResourceRegistry::Instance().NotifyWindow(this, RenderResourceRegistry::kWindowClosing);
  dither_vertex_program.reset();
  dither_fragment_program.reset();
  // The loop walks a copy of the list, so a program that takes itself off the list meanwhile does
  // not upset the iteration.
  for (GpuProgramGL* program : std::vector<GpuProgramGL*>(programs_))
    program->ReleaseDeviceObjects();
  for (RenderBufferGL* buffer : std::vector<RenderBufferGL*>(render_buffers_))
    buffer->ReleaseDeviceObjects();
  if (noise_texture) {
    if (current)
      glDeleteTextures(1, &noise_texture);
    // Deleting the context frees the texture in any case, so the name and the count are cleared
    // even if the context could not be made current.
    noise_texture = 0;
    CountGlObjects(-1);
  }
  // Taken after the releases above, so it shows how many counted objects were still alive when the
  // context went.
  gl_objects_at_context_deletion = live_gl_objects_;
  wglMakeCurrent(nullptr, nullptr);
  wglDeleteContext(context);
  context = nullptr;
  if (dc)
    ReleaseDC(native_window, dc);
  // These values described the deleted context; a new one has to start without them.
  bound_textures[0] = bound_textures[1] = nullptr;
  dithering_active = false;
  dithering_available = false;
  mip_blending_available = false;
  multisampling_on = false;
}

bool WindowWinGL::BeginFrame() {
  return makeCurrentContext();
}

HRESULT WindowWinGL::Present() {
  // Fails outside a frame, when BeginFrame did not succeed or another context has taken over.
  if (!context || wglGetCurrentContext() != context)
    return E_FAIL;
  // The same preference as in makeCurrentContext, so the buffers swapped are those that were drawn
  // to.
  HDC dc = paint_dc ? paint_dc : frame_dc_;
  const bool swapped = dc && SwapBuffers(dc);
  // Each frame starts with nothing bound and dithering off.
  const float none[4] = {};
  BindImage(0, 0, TextureQuad{}, nullptr, none);
  wglMakeCurrent(nullptr, nullptr);
  if (frame_dc_) {
    ReleaseDC(native_window, frame_dc_);
    frame_dc_ = nullptr;
  }
  // The result is returned only after the clean-up, so a failed swap also ends the frame and
  // releases its device context.
  return swapped ? S_OK : E_FAIL;
}

void WindowWinGL::SetWorldMatrix() {
  const Matrix4 transposed = Matrix4::Transpose(world_matrix);
  // The copy keeps each column of world_matrix in four consecutive floats, so that one four-part
  // dot product with a row vector yields one output coordinate.
  std::copy(std::begin(transposed.m), std::end(transposed.m), world_transposed);
  // Row vectors on the left are the column-major form OpenGL loads.
  glMatrixMode(GL_MODELVIEW);
  glLoadMatrixf(TopMatrix().m);
}

BitmapTextureInstance* WindowWinGL::CreateTexture(uint32_t serial, Bitmap* bitmap, int level) {
  // Only a fully loaded bitmap can become a texture; callers have to expect null otherwise, and
  // also when the context cannot be made current.
  if (!bitmap || bitmap->state() != Bitmap::kLoaded || !context)
    return nullptr;
  ContextScope scope(this);
  if (!scope.ok())
    return nullptr;
  return new BitmapTextureWinGL(this, serial, bitmap, level,
                                (bitmap->flags() & Bitmap::kTextureOption) != 0);
}

VertexBufferInstance* WindowWinGL::CreateVertexBuffer(const VertexBuffer& data, uint32_t resource_id) {
  return new VertexBufferWinGL(this, data, resource_id);
}

std::unique_ptr<GpuProgram> WindowWinGL::CreateGpuProgram(const GpuProgramDescription& description) {
  const SystemInfo& info = SystemInfo::Instance();
  GLenum target = 0;
  // The sets hold only what this context supports, so a profile such as "vp40" gives null where
  // its extension is absent. A result that is not null may still have failed to compile, which is
  // why CreateContext checks name().
  if (info.vertex_shader_profiles.count(description.profile))
    target = GL_VERTEX_PROGRAM_ARB;
  else if (info.pixel_shader_profiles.count(description.profile))
    target = GL_FRAGMENT_PROGRAM_ARB;
  if (!target)
    return nullptr;
  ContextScope scope(this);
  if (!scope.ok())
    return nullptr;
  return std::make_unique<GpuProgramGL>(this, target, description);
}

std::unique_ptr<RenderBuffer> WindowWinGL::CreateRenderBuffer(int width, int height, bool multisample) {
  ContextScope scope(this);
  if (!scope.ok() || width < 1 || height < 1)
    return nullptr;
  // Needs framebuffer objects and textures of any size; the latter come either as an extension or
  // as part of OpenGL 2.0.
  if (!GLEW_EXT_framebuffer_object || !(GLEW_ARB_texture_non_power_of_two || GLEW_VERSION_2_0))
    return nullptr;
  return std::make_unique<RenderBufferGL>(this, width, height, multisample);
}

void WindowWinGL::SetScissorRect(const LmRect& rect) {
  if (rect.width >= 1 && rect.height >= 1) {
    // Window rows count from the top, scissor rows from the bottom: the
    // lowest row of a rectangle whose top is y is H - (y + height).
    const float window_height = view_rect.height * pixels_per_unit;
    glEnable(GL_SCISSOR_TEST);
    // In a window 600 pixels high, a rectangle with y 100 and height 50 starts at scissor row 450.
    glScissor(static_cast<GLint>(rect.x), static_cast<GLint>(window_height - (rect.y + rect.height)),
              static_cast<GLsizei>(rect.width), static_cast<GLsizei>(rect.height));
  } else {
    // An empty rectangle must hide everything, which switching the test off would not do. One
    // pixel outside the window lets nothing through.
    glEnable(GL_SCISSOR_TEST);
    glScissor(-2, -2, 1, 1);
  }
}

void WindowWinGL::DisableScissor() {
  glDisable(GL_SCISSOR_TEST);
}

void WindowWinGL::ApplyViewport() {
  // The viewport may change between frames, when no context is current.
  ContextScope scope(this);
  if (!scope.ok())
    return;
  glViewport(0, 0, static_cast<GLsizei>(bounds.width), static_cast<GLsizei>(bounds.height));
  glMatrixMode(GL_PROJECTION);
  glLoadMatrixf(projection.m);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  // The model-view matrix is the identity now, whatever was loaded last.
  world_matrix_current = false;
}

void WindowWinGL::AddProgram(GpuProgramGL* program) {
  // The list does not own its entries, so a program has to be taken off it before it is destroyed;
  // DestroyContext calls into each one still listed.
  programs_.push_back(program);
}

void WindowWinGL::RemoveProgram(GpuProgramGL* program) {
  std::erase(programs_, program);
}

void WindowWinGL::AddRenderBuffer(RenderBufferGL* buffer) {
  render_buffers_.push_back(buffer);
}

void WindowWinGL::RemoveRenderBuffer(RenderBufferGL* buffer) {
  // Erasing by value does nothing if the buffer is not in the list.
  std::erase(render_buffers_, buffer);
}

}  // namespace lumetra
