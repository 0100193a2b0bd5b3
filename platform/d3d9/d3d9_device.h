#pragma once

// The device of the Direct3D stand-in (internal to platform/d3d9): the
// render, stage and sampler states, shader constants, streams, and the
// draw that runs a built-in vertex program per index and fills the
// triangles with swr; and the swap chains it presents through.

#include <cstdint>
#include <vector>

#include "platform/d3d9/d3d9_objects.h"
#include "platform/d3d9/d3d9_shaders.h"
#include "platform/d3d9/d3d9_testing.h"
#include "platform/swr/rasterizer.h"

namespace ovd3d9 {

class DeviceImpl;

// What the dithering pixel program reads: the noise on sampler 0 and the
// pixel constants.
struct DitherContext {
  const swr::Texture* noise = nullptr;
  swr::Filter filter = swr::Filter::kPoint;
  const float (*constants)[4] = nullptr;
};

// The back buffer of a window; Present copies it into the window.
class SwapChainImpl : public RefCounted<IDirect3DSwapChain9> {
 public:
  // Null when the window has no size and none was given.
  static SwapChainImpl* Create(DeviceImpl* device, D3DPRESENT_PARAMETERS* parameters);
  ~SwapChainImpl() override;
  HRESULT Present(const RECT* source, const RECT* dest, HWND window, const void* dirty, DWORD flags) override;
  HRESULT GetBackBuffer(UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface9** out) override;

  SurfaceImpl* back_buffer() const { return back_buffer_; }

 private:
  SwapChainImpl(DeviceImpl* device, const D3DPRESENT_PARAMETERS& parameters, SurfaceImpl* back_buffer);
  DeviceImpl* device_;
  D3DPRESENT_PARAMETERS parameters_;
  SurfaceImpl* back_buffer_;
};

// A draw's triangles wait in the rasteriser, with the textures and the
// target they use held, until something reads or changes those pixels:
// Present, a lock, StretchRect, a new target, a reset, the device's end,
// or a queue grown long. A draw through a pixel program is filled at once
// (the program reads the device's constants as they are).
class DeviceImpl : public RefCounted<IDirect3DDevice9>, private PendingDraws {
 public:
  enum class Health { kOk, kLost, kNotReset };

  DeviceImpl(const D3DCAPS9& caps, const D3DPRESENT_PARAMETERS& parameters, DWORD behaviour);
  ~DeviceImpl() override;
  bool ok() const { return implicit_ != nullptr; }

  HRESULT TestCooperativeLevel() override;
  HRESULT GetDeviceCaps(D3DCAPS9* caps) override;
  HRESULT Reset(D3DPRESENT_PARAMETERS* parameters) override;
  HRESULT Present(const RECT* source, const RECT* dest, HWND window, const void* dirty) override;
  HRESULT GetBackBuffer(UINT chain, UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface9** out) override;
  HRESULT CreateAdditionalSwapChain(D3DPRESENT_PARAMETERS* parameters, IDirect3DSwapChain9** out) override;
  HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                        IDirect3DTexture9** out, HANDLE* shared) override;
  HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, IDirect3DVertexBuffer9** out,
                             HANDLE* shared) override;
  HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                            IDirect3DIndexBuffer9** out, HANDLE* shared) override;
  HRESULT CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                      IDirect3DSurface9** out, HANDLE* shared) override;
  HRESULT SetRenderTarget(DWORD index, IDirect3DSurface9* target) override;
  HRESULT GetRenderTarget(DWORD index, IDirect3DSurface9** out) override;
  HRESULT StretchRect(IDirect3DSurface9* source, const RECT* source_rect, IDirect3DSurface9* dest,
                      const RECT* dest_rect, D3DTEXTUREFILTERTYPE filter) override;
  HRESULT BeginScene() override;
  HRESULT EndScene() override;
  HRESULT Clear(DWORD count, const RECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) override;
  HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
  HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) override;
  HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override;
  HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) override;
  HRESULT SetScissorRect(const RECT* rect) override;
  HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT base_vertex, UINT min_index, UINT vertex_count,
                               UINT start_index, UINT primitive_count) override;
  HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements, IDirect3DVertexDeclaration9** out) override;
  HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration) override;
  HRESULT CreateVertexShader(const DWORD* function, IDirect3DVertexShader9** out) override;
  HRESULT SetVertexShader(IDirect3DVertexShader9* shader) override;
  HRESULT GetVertexShader(IDirect3DVertexShader9** out) override;
  HRESULT SetVertexShaderConstantF(UINT start, const float* data, UINT count) override;
  HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride) override;
  HRESULT SetIndices(IDirect3DIndexBuffer9* indices) override;
  HRESULT CreatePixelShader(const DWORD* function, IDirect3DPixelShader9** out) override;
  HRESULT SetPixelShader(IDirect3DPixelShader9* shader) override;
  HRESULT SetPixelShaderConstantF(UINT start, const float* data, UINT count) override;
  HRESULT SetCursorProperties(UINT hot_x, UINT hot_y, IDirect3DSurface9* image) override;
  void SetCursorPosition(int x, int y, DWORD flags) override;
  BOOL ShowCursor(BOOL show) override;

  Health health = Health::kOk;
  DeviceCounts counts;

  friend CursorState GetCursorState(IDirect3DDevice9* device);

 private:
  static constexpr int kStages = 8;
  static constexpr int kStageStates = 32;
  static constexpr int kSamplerStates = 16;

  void SetDefaultStates();
  void BuildRenderState(swr::RenderState* state);
  void FlushDraws() override;
  // Holds |store|'s owner until the queued draws are filled.
  void Pin(IUnknown* owner, PixelStore* store);

  D3DCAPS9 caps_;
  D3DPRESENT_PARAMETERS parameters_;
  DWORD behaviour_;
  SwapChainImpl* implicit_ = nullptr;
  SurfaceImpl* target_ = nullptr;
  swr::Rasterizer rasterizer_;
  DWORD render_states_[256] = {};
  DWORD stage_states_[kStages][kStageStates] = {};
  DWORD sampler_states_[kStages][kSamplerStates] = {};
  TextureImpl* textures_[kStages] = {};
  swr::Texture stage_textures_[kStages];
  RECT scissor_ = {};
  DeclarationImpl* declaration_ = nullptr;
  VertexShaderImpl* vertex_shader_ = nullptr;
  PixelShaderImpl* pixel_shader_ = nullptr;
  float vertex_constants_[kVertexConstantCount][4] = {};
  float pixel_constants_[kPixelConstantCount][4] = {};
  VertexBufferImpl* stream_ = nullptr;
  UINT stream_offset_ = 0;
  UINT stream_stride_ = 0;
  IndexBufferImpl* indices_ = nullptr;
  bool in_scene_ = false;
  SurfaceImpl* cursor_image_ = nullptr;
  UINT cursor_hot_x_ = 0;
  UINT cursor_hot_y_ = 0;
  int cursor_x_ = 0;
  int cursor_y_ = 0;
  bool cursor_shown_ = false;
  DitherContext pixel_context_;
  struct Pinned {
    IUnknown* owner;
    PixelStore* store;
  };
  std::vector<Pinned> pinned_;
  std::vector<VertexOutput> transformed_;
  std::vector<uint8_t> transformed_done_;
};

}  // namespace ovd3d9
