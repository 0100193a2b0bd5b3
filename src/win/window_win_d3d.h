#pragma once

// The Direct3D 9 renderer: a native window (WindowWin) with a device made
// when the native window is created, either windowed, presenting through an
// additional swap chain sized to the window, or exclusive full screen; lost
// devices are skipped until they can be reset, and a mode switch rebuilds
// the device and every render resource of the window. Drawing (in
// window_win_d3d_drawing.cc) batches flat quads: each is three vertex
// shader constants, and a whole batch is one indexed draw over a template
// vertex buffer, flushed before any state it depends on changes.
//
// The Direct3D object is the probe's (direct3d_probe.h); when the probe
// kept none because the device is not a hardware one, the window makes its
// own, so an explicit request for this renderer still draws.
//
// Threading: the application thread, which owns the native window and the
// device.

#include <cstdint>
#include <vector>

#include "platform/d3d9/d3d9.h"
#include "src/core/render/bitmap.h"
#include "src/core/render/vertex_buffer_instance.h"
#include "src/win/window_win.h"

namespace lumetra {

class BitmapTextureWinD3D;

class WindowWinD3D : public WindowWin {
 public:
  // The window's form of a VertexBuffer: its rectangles as indexed
  // triangles in managed buffers, 20 bytes a vertex (x, y, z, u, v).
  class VertexBufferD3D : public VertexBufferInstance {
   public:
    VertexBufferD3D(WindowWinD3D* window, const VertexBuffer& buffer, uint32_t resource_id);
    ~VertexBufferD3D() override;
    void Release(bool final) override;
    void Restore() override;

    IDirect3DVertexBuffer9* vertices() const { return vertices_; }
    IDirect3DIndexBuffer9* indices() const { return indices_; }

   private:
    WindowWinD3D* owner_;
    float width_scale_;
    float height_scale_;
    IDirect3DVertexBuffer9* vertices_ = nullptr;
    IDirect3DIndexBuffer9* indices_ = nullptr;
  };

  struct StereoImageSurfaces {
    IDirect3DSurface9* left = nullptr;
    IDirect3DSurface9* right = nullptr;
    IDirect3DSurface9* side_by_side = nullptr;
    bool side_by_side_dirty = false;
  };

  struct CursorTexture {
    IDirect3DTexture9* texture = nullptr;
    IDirect3DSurface9* surface = nullptr;
    int32_t hotspot_x = 0;
    int32_t hotspot_y = 0;
    int32_t width = 0;
    int32_t texture_height = 0;
  };

  // One batch entry: three shader constants.
  struct QuadDrawData {
    float rect[4];     // x, width, y, height
    float texture[4];  // u, du, v, dv
    float move[4];     // tx, ty, tz + depth, 0
  };

  static constexpr int kMaxQuadBatch = 79;
  static constexpr int kQuadTemplateStride = 24;
  static constexpr int kMeshStride = 20;

  explicit WindowWinD3D(WindowController* controller);
  ~WindowWinD3D() override;

  // Window operations (the drawing ones in window_win_d3d_drawing.cc).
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
  void DrawTextureRect(float x0, float y0, float x1, float y1) override;
  void ToggleFullScreen() override;
  void SetCursor(CursorKind kind) override;
  RendererKind GetRendererKind() override { return kRendererDirect3d; }
  bool IsStereoActive() override { return stereo_active; }
  bool BeginFrame() override;
  HRESULT Present() override;
  void SetWorldMatrix() override;
  BitmapTextureInstance* CreateTexture(uint32_t serial, Bitmap* bitmap, int level) override;
  VertexBufferInstance* CreateVertexBuffer(const VertexBuffer& data, uint32_t resource_id) override;
  void SetScissorRect(const LmRect& rect) override;
  void DisableScissor() override;
  void ApplyViewport() override;
  LRESULT HandleMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) override;

  // The device.
  void FindAdapter();
  void CreateDevice(HWND focus);
  void SwitchMode(bool windowed);
  void Restore();
  void CreateSwapChain();
  void CreateDeviceObjects();
  void CreateNoiseTexture();
  // g_scale_ratio: one noise texel per pixel of a |width| x |height| target.
  void SetNoiseScale(float width, float height);
  void ReleaseDevice();
  void SetupCursor();
  HRESULT MakeCursorTexture(HCURSOR cursor, CursorTexture* record, bool hardware_size);
  void InitStereo();
  HRESULT ActivateStereo();
  void ReleaseStereo();
  // The side-by-side stereo bitmap drawn straight to the back buffer for
  // the driver's stereo output; false when that path does not apply.
  bool DrawStereoImage(const Quad& quad, Bitmap* bitmap);
  void PrepareStereoImage(Bitmap* bitmap);
  void BuildStereoSurface();
  void ReleaseStereoImage();

  // Drawing.
  void FlushQuads();
  void AddQuad(const TextureQuad& corners, const Quad& quad);
  bool BindImage(float extent_width, float extent_height, const TextureQuad& corners, Bitmap* image,
                 const float (&gradient)[4]);
  void SetQuadView(const Matrix4& m);
  void SetVertexColors(const float (&colors)[4][4]);
  void DrawQuadWithColors(const Color (*colors)[4], const TextureQuad& tex, const Quad& quad, Bitmap* image);
  // The image quad, with a colour per corner when |colors| is given.
  void DrawImageQuadWith(const Quad& quad, Bitmap* image, const TextureQuad& tex, const Color (*colors)[4]);
  // A texture about to go is forgotten by the binding records.
  void ForgetTexture(BitmapTextureWinD3D* texture);

  IDirect3D9* direct3d() const { return direct3d_; }

  // Fields, in the order of the back end.
  CursorTexture cursor_textures[5];
  IDirect3DDevice9* device = nullptr;
  IDirect3DVertexBuffer9* quad_vertices = nullptr;
  IDirect3DIndexBuffer9* quad_indices = nullptr;
  IDirect3DVertexDeclaration9* quad_declaration = nullptr;
  IDirect3DVertexDeclaration9* mesh_declaration = nullptr;
  void* stereo_handle = nullptr;
  bool stereo_active = false;
  IDirect3DSurface9* swap_chain_surface = nullptr;
  IDirect3DSwapChain9* swap_chain = nullptr;
  IDirect3DVertexShader9* quad_shader = nullptr;
  IDirect3DVertexShader9* mesh_shader = nullptr;
  IDirect3DVertexShader9* dither_vertex_shader = nullptr;
  IDirect3DPixelShader9* dither_pixel_shader = nullptr;
  int32_t cursor_kind_d3d = 0;
  D3DPRESENT_PARAMETERS parameters{};
  POINT last_cursor{};
  // 0 system cursor, 1 device cursor, 2 own sprite.
  int32_t cursor_style = 0;
  bool cursor_dirty = false;
  BitmapTextureWinD3D* bound_texture0 = nullptr;
  BitmapTextureWinD3D* bound_texture1 = nullptr;
  // The records above say nothing until the next binding sets both stages.
  bool bindings_valid = false;
  VertexBufferD3D* drawn_mesh = nullptr;
  float corner_colors[4][4] = {};
  // 1: exclusive full screen for full-screen placement; 2: windowed always.
  int32_t presentation_style = 2;
  QuadDrawData batch[kMaxQuadBatch] = {};
  uint32_t batch_count = 0;
  float projection_constants[16] = {};
  float view_constants[16] = {};
  float quad_translation[3] = {};
  Matrix4 cached_rotation;
  bool dithering_active = false;
  uint32_t scissor_enabled = 0;
  uint32_t texture_factor = 0;
  D3DCAPS9 caps{};
  D3DADAPTER_IDENTIFIER9 adapter_identifier{};
  IDirect3DTexture9* noise_texture = nullptr;
  int32_t monitor_width = 0;
  int32_t monitor_height = 0;
  bool in_size_move = false;
  StereoImageSurfaces stereo_image;
  BitmapPtr stereo_bitmap;
  int32_t stereo_source_x = 0;
  int32_t stereo_source_y = 0;
  int32_t stereo_half_width = 640;
  int32_t stereo_height = 480;
  int32_t stereo_eye_crop = 10;
  int32_t stereo_copy_width = 640;
  int32_t stereo_copy_height = 480;
  bool background_quad = false;
  bool presented_since_switch = false;
  bool toggling = false;
  // Set on the device: smooth mipmapping, dithering allowed.
  bool smooth_mipmapping = false;
  bool dithering_allowed = false;
  int32_t batch_capacity = 0;
  uint32_t adapter = 0;
  DWORD behaviour = 0;

 private:
  // The current colour as last set, for the cursor sprite's restore.
  float current_color_[4] = {1, 1, 1, 1};
  IDirect3D9* direct3d_ = nullptr;
};

// The default presentation parameters: windowed, discarding, the back
// buffer format the display has, and the process's multisampling.
void InitPresentParameters(D3DPRESENT_PARAMETERS* parameters);

}  // namespace lumetra
