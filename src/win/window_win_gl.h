#pragma once

// The OpenGL renderer: a native window (WindowWin) whose context, made when
// the native window is created and deleted when it is destroyed, draws the
// window's operations with OpenGL 1.x fixed-function state, texture
// combiners for mip blending, ARB vertex and fragment programs for dithered
// gradients, and framebuffer objects for render buffers. Extensions come
// from GLEW; a missing one turns its feature off, never the renderer.
//
// The context is current only during a frame (BeginFrame to Present),
// during ApplyViewport, and while one of the window's GL objects makes or
// frees its device objects (ContextScope). Every GL object of the window is
// deleted before the context: textures and vertex buffers through the
// render-resource registry, programs and render buffers through the list
// the window keeps of them, which outlive it as inert objects.
//
// Threading: the application thread, which owns the native window.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/win32/wgl.h"
#include "src/core/render/vertex_buffer_instance.h"
#include "src/win/opengl_context.h"
#include "src/win/window_win.h"

namespace lumetra {

class BitmapTextureWinGL;
class GpuProgramGL;
class RenderBufferGL;

class WindowWinGL : public WindowWin, public OpenGLContext {
 public:
  // The window's form of a VertexBuffer: its quads as indexed triangles,
  // in buffer objects when the driver has them, else in client arrays.
  class VertexBufferWinGL : public VertexBufferInstance {
   public:
    // 20 bytes per vertex: x, y, z, then u, v.
    static constexpr int kFloatsPerVertex = 5;

    VertexBufferWinGL(WindowWinGL* window, const VertexBuffer& buffer, uint32_t resource_id);
    ~VertexBufferWinGL() override;

    void Release(bool final) override;
    void Restore() override;

    bool uses_buffer_objects() const { return uses_buffer_objects_; }
    uint32_t vertex_buffer() const { return vertex_buffer_; }
    uint32_t index_buffer() const { return index_buffer_; }
    const std::vector<float>& vertices() const { return vertices_; }
    const std::vector<uint16_t>& indices() const { return indices_; }

   private:
    WindowWinGL* owner_;
    uint32_t vertex_buffer_ = 0;
    uint32_t index_buffer_ = 0;
    float width_scale_;
    float height_scale_;
    std::vector<uint16_t> indices_;
    std::vector<float> vertices_;
    bool uses_buffer_objects_;
  };

  // Makes the window's context current for the life of the scope when it
  // is not, and brings back whatever was current before (another window's
  // context, or none) when it ends. ok() is false when the window has no
  // context; GL calls must not be made then.
  class ContextScope {
   public:
    explicit ContextScope(WindowWinGL* window);
    ~ContextScope();
    ContextScope(const ContextScope&) = delete;
    ContextScope& operator=(const ContextScope&) = delete;
    bool ok() const { return ok_; }

   private:
    WindowWinGL* window_;
    bool ok_ = false;
    bool switched_ = false;
    HDC dc_ = nullptr;
    HDC previous_dc_ = nullptr;
    HGLRC previous_context_ = nullptr;
  };

  // Finds a multisampled pixel format: asks |choose| for 2^level samples,
  // halving the count while it finds none and the count is above 2. 0 when
  // none was found (or level < 1).
  using FormatChooser = std::function<int(int samples)>;
  static int ChooseMultisampleFormat(int level, const FormatChooser& choose);

  explicit WindowWinGL(WindowController* controller);
  ~WindowWinGL() override;

  // Whether OpenGL may be used: always with the effects preference "all",
  // otherwise when the capability test finds version 1.2 or later.
  static bool IsAvailable();

  // Window operations (the drawing ones in window_win_gl_drawing.cc).
  void SetBlendMode(BlendMode mode) override;
  void SetAlpha(float alpha) override;
  void SetColor(float red, float green, float blue, float alpha) override;
  using Window::SetColor;
  void Clear(float red, float green, float blue, float alpha) override;
  void DrawMesh(VertexBufferInstance* instance, Bitmap* image) override;
  void DrawTexturedArray(const Quad& points, RenderBuffer* buffer) override;
  void DrawImageQuadColored(const Quad& quad, Bitmap* image, const TextureQuad& tex,
                            const Color (&colors)[4]) override;
  void DrawImageQuad(const Quad& quad, Bitmap* image, const TextureQuad& tex) override;
  void DrawImage(const Quad& quad, Bitmap* bitmap) override;
  void DrawGradientQuad(const Quad& quad, const Color (&colors)[4]) override;
  void DrawSolidQuad(const Quad& quad) override;
  std::unique_ptr<GpuProgram> CreateGpuProgram(const GpuProgramDescription& description) override;
  std::unique_ptr<RenderBuffer> CreateRenderBuffer(int width, int height, bool multisample) override;
  void DrawTextureRect(float x0, float y0, float x1, float y1) override;
  RendererKind GetRendererKind() override { return kRendererOpenGl; }
  // False while the window has no context: the paint then draws nothing.
  bool BeginFrame() override;
  HRESULT Present() override;
  void SetWorldMatrix() override;
  BitmapTextureInstance* CreateTexture(uint32_t serial, Bitmap* bitmap, int level) override;
  VertexBufferInstance* CreateVertexBuffer(const VertexBuffer& data, uint32_t resource_id) override;
  void SetScissorRect(const LmRect& rect) override;
  void DisableScissor() override;
  void ApplyViewport() override;
  LRESULT HandleMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) override;

  bool makeCurrentContext() override;

  // Binds what a draw needs: |image|'s texture at the mip level for its
  // on-screen |extent_width| x |extent_height| (blended with the next level
  // when three texture units allow), or none; and the dithering programs
  // when |color_step| (the colour change across the quad) is smaller than
  // the pixels it spans. True when a texture was bound.
  bool BindImage(float extent_width, float extent_height, const TextureQuad& corners, Bitmap* image,
                 const float (&color_step)[4]);

  // The window's programs and render buffers tell it they exist, so it can
  // free their device objects before its context goes.
  void AddProgram(GpuProgramGL* program);
  void RemoveProgram(GpuProgramGL* program);
  void AddRenderBuffer(RenderBufferGL* buffer);
  void RemoveRenderBuffer(RenderBufferGL* buffer);
  // A texture about to free its name is forgotten by the binding cache.
  void ForgetTexture(BitmapTextureWinGL* texture);
  // GL names made through the window and not yet deleted.
  void CountGlObjects(int delta) { live_gl_objects_ += delta; }
  int live_gl_objects() const { return live_gl_objects_; }

  // Fields.
  HGLRC context = nullptr;
  // The binding cache: what units 0 and 1 hold.
  BitmapTextureWinGL* bound_textures[2] = {};
  std::unique_ptr<GpuProgram> dither_vertex_program;
  std::unique_ptr<GpuProgram> dither_fragment_program;
  bool mip_blending_available = false;
  bool multisampling_on = false;
  bool dithering_available = false;
  bool dithering_active = false;
  uint32_t noise_texture = 0;
  // The world matrix transposed, for the dithering vertex program.
  float world_transposed[16] = {};
  // Why the last context could not be made; empty when it was.
  std::string context_error;
  // GL names still alive just before the last context was deleted.
  int gl_objects_at_context_deletion = -1;

 private:
  void CreateContext();
  void DestroyContext();
  // Records why no context was made, for the log and the caller.
  void FailContext(HDC dc, const std::string& why);
  void CreateNoiseTexture();
  // The image quad, with a colour per corner when |colors| is given (else
  // in the current colour).
  void DrawImageQuadWith(const Quad& quad, Bitmap* image, const TextureQuad& tex,
                         const Color (*colors)[4]);
  void PublishShaderProfiles();
  void SelectTextureUnit(int unit);
  // The pixel format to use on |dc|, with multisampling when asked for and
  // offered; 0 when there is none.
  int ChoosePixelFormatFor(HDC dc, const PIXELFORMATDESCRIPTOR& descriptor);

  // The device context of the current frame when it is not the paint one.
  HDC frame_dc_ = nullptr;
  // The current colour as last set: a coloured draw leaves GL's current
  // colour undefined, so it is set again after one.
  float current_color_[4] = {1, 1, 1, 1};
  std::vector<GpuProgramGL*> programs_;
  std::vector<RenderBufferGL*> render_buffers_;
  int live_gl_objects_ = 0;
};

}  // namespace lumetra
