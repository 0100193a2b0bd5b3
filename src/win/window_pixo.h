#pragma once

// The software renderer presented by blitting: a native window (WindowWin)
// whose frames are drawn by libpixomatic.so into a frame buffer as large
// as the screen and copied into the window's device context. Image quads
// are streamed, up to 256 vertices, and drawn with one call per texture or
// state change; solid, gradient and coloured quads are drawn at once.
// Textures are the bitmaps' own power-of-two level buffers.
//
// Threading: the application thread, which owns the native window.

#include <cstdint>
#include <vector>

#include "src/core/render/vertex_buffer_instance.h"
#include "src/win/window_win.h"

struct PixoFrameBuffer;

namespace lumetra {

class BitmapTexturePixo;
struct PixomaticApi;

class WindowPixo : public WindowWin {
 public:
  // The window's form of a VertexBuffer: its rectangles as stream vertices.
  class VertexBufferPixo : public VertexBufferInstance {
   public:
    VertexBufferPixo(Window* window, const VertexBuffer& buffer, uint32_t resource_id);
    void Release(bool /*final*/) override {}
    void Restore() override;
    bool Reload() override { return false; }
    const std::vector<float>& vertices() const { return vertices_; }

   private:
    std::vector<float> vertices_;
    float width_scale_;
    float height_scale_;
  };

  static constexpr int kStreamVertices = 256;
  static constexpr int kFloatsPerVertex = 5;

  explicit WindowPixo(WindowController* controller, RendererKind kind = kRendererPixomatic);
  ~WindowPixo() override;

  void SetBlendMode(BlendMode mode) override;
  void SetAlpha(float alpha) override;
  void SetColor(float red, float green, float blue, float alpha) override;
  using Window::SetColor;
  void Clear(float red, float green, float blue, float alpha) override;
  void DrawMesh(VertexBufferInstance* instance, Bitmap* image) override;
  void DrawImageQuadColored(const Quad& quad, Bitmap* image, const TextureQuad& tex,
                            const Color (&colors)[4]) override;
  void DrawImageQuad(const Quad& quad, Bitmap* image, const TextureQuad& tex) override;
  void DrawImage(const Quad& quad, Bitmap* bitmap) override;
  void DrawGradientQuad(const Quad& quad, const Color (&colors)[4]) override;
  void DrawSolidQuad(const Quad& quad) override;
  RendererKind GetRendererKind() override { return kRendererPixomatic; }
  bool BeginFrame() override;
  HRESULT Present() override;
  void SetWorldMatrix() override;
  BitmapTextureInstance* CreateTexture(uint32_t serial, Bitmap* bitmap, int level) override;
  VertexBufferInstance* CreateVertexBuffer(const VertexBuffer& data, uint32_t resource_id) override;
  void SetScissorRect(const LmRect& rect) override;
  void DisableScissor() override;
  void ApplyViewport() override;
  LRESULT HandleMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) override;

  void FlushStream();
  bool BindImage(float extent_width, float extent_height, const TextureQuad& corners, Bitmap* image);
  void OpenFrameBuffer();
  // A texture about to go: quads streamed with it are drawn and the
  // rasteriser lets go of its pixels.
  void ForgetTexture(BitmapTexturePixo* texture);

  // Fields.
  PixoFrameBuffer* frame_buffer = nullptr;
  std::vector<float> vertex_stream;
  BitmapTexturePixo* current_texture = nullptr;
  int32_t pending = 0;
  bool blending = false;

 protected:
  // Copies the frame into the window; the blit's result.
  virtual int32_t Blit();
  const PixomaticApi* pixo() const { return pixo_; }
  void CloseFrameBuffer();

 private:
  void Unbind();
  // The diffuse colour as the last SetColor or SetAlpha left it.
  uint32_t current_diffuse_ = 0xFFFFFFFF;
  const PixomaticApi* pixo_ = nullptr;
};

}  // namespace lumetra
