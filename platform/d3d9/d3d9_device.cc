/*
 * Turns Direct3D calls into work for the software rasteriser. Set calls only record bindings and
 * values; a draw runs the vertex program at once, translates the recorded state and queues
 * clipped-space triangles. Pixels are filled later, so each surface or texture in the queue is
 * pinned, with a reference and a mark naming the device, until FlushDraws. Code that reads or
 * writes pixels directly must first settle the surface, and the target may change only after a
 * flush. A health value, moving from lost to not reset to usable, decides which calls fail and
 * which quietly do nothing.
 */
#include "platform/d3d9/d3d9_device.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/win32/gdi.h"
#include "platform/win32/user.h"

namespace ovd3d9 {

namespace {

// Past this a draw fills what is queued, so that a caller that never
// presents does not queue without end.
constexpr int kMaxQueuedTriangles = 65536;

// Replaces a held reference: the new one is taken before the old one goes.
template <typename T>
void Hold(T*& slot, T* object) {
  // The order matters when the slot already holds this object: releasing first could drop the last
  // reference and destroy what is about to be stored. A null object simply empties the slot.
  if (object)
    object->AddRef();
  if (slot)
    slot->Release();
  slot = object;
}

swr::Blend ToBlend(DWORD b) {
  switch (b) {
    case D3DBLEND_ZERO:
      return swr::Blend::kZero;
    case D3DBLEND_SRCCOLOR:
      return swr::Blend::kSrcColor;
    case D3DBLEND_INVSRCCOLOR:
      return swr::Blend::kInvSrcColor;
    case D3DBLEND_SRCALPHA:
      return swr::Blend::kSrcAlpha;
    case D3DBLEND_INVSRCALPHA:
      return swr::Blend::kInvSrcAlpha;
    case D3DBLEND_DESTALPHA:
      return swr::Blend::kDestAlpha;
    case D3DBLEND_INVDESTALPHA:
      return swr::Blend::kInvDestAlpha;
    case D3DBLEND_DESTCOLOR:
      return swr::Blend::kDestColor;
    case D3DBLEND_INVDESTCOLOR:
      return swr::Blend::kInvDestColor;
  }
  // Both D3DBLEND_ONE, which has no case of its own, and values outside the list end here.
  return swr::Blend::kOne;
}

swr::StageOp ToOp(DWORD op) {
  switch (op) {
    case D3DTOP_DISABLE:
      return swr::StageOp::kDisable;
    case D3DTOP_SELECTARG1:
      return swr::StageOp::kSelectArg1;
    case D3DTOP_SELECTARG2:
      return swr::StageOp::kSelectArg2;
    case D3DTOP_LERP:
      return swr::StageOp::kLerp;
  }
  // D3DTOP_MODULATE and values without a case share this result.
  return swr::StageOp::kModulate;
}

swr::StageArg ToArg(DWORD arg) {
  // Only the low four bits choose the source, so modifier bits above them are dropped: 0x12 gives
  // 2, the texture. D3DTA_CURRENT has no case and takes the final return.
  switch (arg & 0xF) {
    case D3DTA_DIFFUSE:
      return swr::StageArg::kDiffuse;
    case D3DTA_TEXTURE:
      return swr::StageArg::kTexture;
    case D3DTA_TFACTOR:
      return swr::StageArg::kFactor;
  }
  return swr::StageArg::kCurrent;
}

// The dithering pixel program: the noise's red channel times the gradient
// step in constant 0, plus the vertex colour.
void DitherPixelProgram(const swr::PixelInput& in, const void* context, float* out) {
  const DitherContext& view = *static_cast<const DitherContext*>(context);
  const float (*c)[4] = view.constants;
  // Without a noise texture the red, green and blue terms stay zero and the vertex colour passes
  // through, while alpha still gains the constant's fourth value.
  float noise[4] = {0, 0, 0, 1};
  if (view.noise)
    swr::Sample(*view.noise, in.uv[0][0], in.uv[0][1], view.filter, swr::Address::kWrap, noise);
  const float n[4] = {noise[0], noise[0], noise[0], 1};
  // With noise 0.5, a step of 0.02 and a vertex colour of 0.3, the channel becomes 0.5 * 0.02 +
  // 0.3 = 0.31. Alpha uses a noise of 1, so the constant's alpha is added whole.
  for (int i = 0; i < 4; ++i)
    out[i] = n[i] * c[0][i] + in.color[i];
}

// Fills |out| (4 floats) from one declaration element's data.
void Fetch(const uint8_t* p, BYTE type, float* out) {
  // Components the data does not supply keep 0, 0, 0, 1, so a FLOAT2 of 3, 4 arrives as 3, 4, 0, 1
  // and works as a position with w of 1.
  out[0] = out[1] = out[2] = 0;
  out[3] = 1;
  // A type not listed gives 0, so nothing is copied and the defaults stand.
  const int n = type == D3DDECLTYPE_FLOAT2 ? 2 : type == D3DDECLTYPE_FLOAT3 ? 3 : type == D3DDECLTYPE_FLOAT4 ? 4 : 0;
  std::memcpy(out, p, static_cast<size_t>(n) * sizeof(float));
}

// Must agree with the float counts in Fetch, since the draw uses this size to check that Fetch
// stays inside the vertex.
int ElementSize(BYTE type) {
  return type == D3DDECLTYPE_FLOAT2 ? 8 : type == D3DDECLTYPE_FLOAT3 ? 12 : type == D3DDECLTYPE_FLOAT4 ? 16 : 0;
}

// Copies the pixels of |window|'s client area from |surface|.
bool ShowInWindow(SurfaceImpl* surface, HWND window) {
  if (!surface || !window)
    return false;
  // Queued triangles may not have reached the pixels yet, so they must be filled before the pixels
  // are copied.
  surface->store.Settle();
  HDC dc = GetDC(window);
  if (!dc)
    return false;
  const bool shown = ovp::DrawPixelsToDC(dc, 0, 0, static_cast<int>(surface->store.width()),
                                         static_cast<int>(surface->store.height()), surface->store.pixels());
  ReleaseDC(window, dc);
  return shown;
}

}  // namespace

// Swap chains.

SwapChainImpl* SwapChainImpl::Create(DeviceImpl* device, D3DPRESENT_PARAMETERS* parameters) {
  // Completes the caller's parameters in place and returns null when they cannot be used. The
  // device's own chain is made with a null device, additional chains with their device.
  if (!parameters)
    return nullptr;
  // Each missing side is taken from the window separately: width 0 and height 480 with an 800 by
  // 600 client area give 800 by 480. With no window, or an empty client area, the missing side
  // becomes 1, so the surface is never empty.
  if (parameters->BackBufferWidth == 0 || parameters->BackBufferHeight == 0) {
    RECT client{};
    if (parameters->hDeviceWindow)
      GetClientRect(parameters->hDeviceWindow, &client);
    if (parameters->BackBufferWidth == 0)
      parameters->BackBufferWidth = static_cast<UINT>(std::max<LONG>(client.right - client.left, 1));
    if (parameters->BackBufferHeight == 0)
      parameters->BackBufferHeight = static_cast<UINT>(std::max<LONG>(client.bottom - client.top, 1));
  }
  if (parameters->BackBufferFormat == D3DFMT_UNKNOWN)
    parameters->BackBufferFormat = D3DFMT_X8R8G8B8;
  constexpr UINT kMaxExtent = 16384;
  // Checked before the allocation. At four bytes a pixel the largest accepted buffer is 16384 *
  // 16384 * 4 bytes, which is 1 GiB.
  if (parameters->BackBufferWidth > kMaxExtent || parameters->BackBufferHeight > kMaxExtent)
    return nullptr;
  // The chain takes over the reference the new surface starts with, and its destructor releases
  // it. The pixels are X8R8G8B8 whatever format the parameters name.
  auto* back = new SurfaceImpl(parameters->BackBufferWidth, parameters->BackBufferHeight, D3DFMT_X8R8G8B8,
                               D3DPOOL_DEFAULT, D3DUSAGE_RENDERTARGET);
  return new SwapChainImpl(device, *parameters, back);
}

SwapChainImpl::SwapChainImpl(DeviceImpl* device, const D3DPRESENT_PARAMETERS& parameters, SurfaceImpl* back_buffer)
    : device_(device), parameters_(parameters), back_buffer_(back_buffer) {}

SwapChainImpl::~SwapChainImpl() {
  back_buffer_->Release();
}

HRESULT SwapChainImpl::Present(const RECT*, const RECT*, HWND window, const void*, DWORD) {
  // The device pointer is null for the device's own chain, which therefore skips both the health
  // check and the count; DeviceImpl::Present does those itself.
  if (device_ && device_->health != DeviceImpl::Health::kOk)
    return D3DERR_DEVICELOST;
  if (device_)
    ++device_->counts.presents;
  // A window given in the call wins over the one from creation. Failure to show is not reported,
  // so a missing window still gives D3D_OK.
  ShowInWindow(back_buffer_, window ? window : parameters_.hDeviceWindow);
  return D3D_OK;
}

HRESULT SwapChainImpl::GetBackBuffer(UINT index, D3DBACKBUFFER_TYPE, IDirect3DSurface9** out) {
  if (!out || index != 0)
    return D3DERR_INVALIDCALL;
  // This reference belongs to the caller and is separate from the one the chain keeps.
  back_buffer_->AddRef();
  *out = back_buffer_;
  return D3D_OK;
}

// The device.

DeviceImpl::DeviceImpl(const D3DCAPS9& caps, const D3DPRESENT_PARAMETERS& parameters, DWORD behaviour)
    : caps_(caps), parameters_(parameters), behaviour_(behaviour) {
  // Creation fills the device's own copy of the parameters, so parameters_ holds the real size
  // afterwards. If it fails, implicit_ stays null and the defaults are skipped, because they need
  // a back buffer to aim at.
  implicit_ = SwapChainImpl::Create(nullptr, &parameters_);
  if (!implicit_)
    return;
  SetDefaultStates();
}

DeviceImpl::~DeviceImpl() {
  // Comes first, while the target and textures that queued triangles use are still held; it also
  // clears the marks that name this device in their stores.
  FlushDraws();
  for (TextureImpl*& t : textures_)
    Hold(t, static_cast<TextureImpl*>(nullptr));
  Hold(target_, static_cast<SurfaceImpl*>(nullptr));
  Hold(declaration_, static_cast<DeclarationImpl*>(nullptr));
  Hold(vertex_shader_, static_cast<VertexShaderImpl*>(nullptr));
  Hold(pixel_shader_, static_cast<PixelShaderImpl*>(nullptr));
  Hold(stream_, static_cast<VertexBufferImpl*>(nullptr));
  Hold(indices_, static_cast<IndexBufferImpl*>(nullptr));
  Hold(cursor_image_, static_cast<SurfaceImpl*>(nullptr));
  if (implicit_)
    implicit_->Release();
}

// Serves construction and Reset alike. It needs a valid implicit_, and no triangles may be queued,
// because it changes the rasteriser's target. Bindings are emptied along with the states, so the
// caller must bind again before drawing.
void DeviceImpl::SetDefaultStates() {
  std::fill(std::begin(render_states_), std::end(render_states_), 0);
  render_states_[D3DRS_ZENABLE] = parameters_.EnableAutoDepthStencil ? 1 : 0;
  render_states_[D3DRS_SRCBLEND] = D3DBLEND_ONE;
  render_states_[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
  render_states_[D3DRS_CULLMODE] = 3;
  render_states_[D3DRS_TEXTUREFACTOR] = 0xFFFFFFFF;
  render_states_[D3DRS_LIGHTING] = 1;
  for (int s = 0; s < kStages; ++s) {
    DWORD* t = stage_states_[s];
    std::fill(t, t + kStageStates, 0);
    // Stage 0 multiplies texture by current colour and takes alpha from the texture; later stages
    // are off until the caller enables them.
    t[D3DTSS_COLOROP] = s == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
    t[D3DTSS_ALPHAOP] = s == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
    t[D3DTSS_COLORARG1] = t[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
    t[D3DTSS_COLORARG2] = t[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
    t[D3DTSS_COLORARG0] = t[D3DTSS_ALPHAARG0] = D3DTA_CURRENT;
    // Each stage starts with its own number as the coordinate set. BuildRenderState keeps only the
    // lowest bit, so stage 2 reads set 0.
    t[D3DTSS_TEXCOORDINDEX] = static_cast<DWORD>(s);
    DWORD* m = sampler_states_[s];
    std::fill(m, m + kSamplerStates, 0);
    m[D3DSAMP_ADDRESSU] = m[D3DSAMP_ADDRESSV] = D3DTADDRESS_WRAP;
    m[D3DSAMP_MAGFILTER] = m[D3DSAMP_MINFILTER] = D3DTEXF_POINT;
    m[D3DSAMP_MIPFILTER] = D3DTEXF_NONE;
    Hold(textures_[s], static_cast<TextureImpl*>(nullptr));
  }
  Hold(declaration_, static_cast<DeclarationImpl*>(nullptr));
  Hold(vertex_shader_, static_cast<VertexShaderImpl*>(nullptr));
  Hold(pixel_shader_, static_cast<PixelShaderImpl*>(nullptr));
  Hold(stream_, static_cast<VertexBufferImpl*>(nullptr));
  Hold(indices_, static_cast<IndexBufferImpl*>(nullptr));
  // After a Reset, target_ may still hold the old back buffer. This swaps it for the new one, and
  // the rasteriser is pointed at the new pixels straight after.
  Hold(target_, implicit_->back_buffer());
  rasterizer_.SetTarget(target_->store.AsSurface());
  scissor_ = RECT{0, 0, static_cast<LONG>(target_->store.width()), static_cast<LONG>(target_->store.height())};
  std::memset(vertex_constants_, 0, sizeof(vertex_constants_));
  std::memset(pixel_constants_, 0, sizeof(pixel_constants_));
  in_scene_ = false;
}

HRESULT DeviceImpl::TestCooperativeLevel() {
  switch (health) {
    case Health::kOk:
      return D3D_OK;
    case Health::kLost:
      return D3DERR_DEVICELOST;
    case Health::kNotReset:
      return D3DERR_DEVICENOTRESET;
  }
  return D3D_OK;
}

HRESULT DeviceImpl::GetDeviceCaps(D3DCAPS9* caps) {
  if (!caps)
    return D3DERR_INVALIDCALL;
  *caps = caps_;
  return D3D_OK;
}

// A failed Reset leaves the previous chain, states and health in place, and the caller's
// parameters are written only on success.
HRESULT DeviceImpl::Reset(D3DPRESENT_PARAMETERS* parameters) {
  if (!parameters)
    return D3DERR_INVALIDCALL;
  if (health == Health::kLost)
    return D3DERR_DEVICELOST;
  FlushDraws();
  // Works on a copy, since creating the chain alters the parameters even when it then refuses
  // them.
  D3DPRESENT_PARAMETERS p = *parameters;
  SwapChainImpl* chain = SwapChainImpl::Create(nullptr, &p);
  if (!chain)
    return D3DERR_INVALIDCALL;
  if (implicit_)
    implicit_->Release();
  implicit_ = chain;
  parameters_ = p;
  *parameters = p;
  SetDefaultStates();
  health = Health::kOk;
  ++counts.resets;
  return D3D_OK;
}

HRESULT DeviceImpl::Present(const RECT*, const RECT*, HWND window, const void*) {
  if (health != Health::kOk)
    return D3DERR_DEVICELOST;
  ++counts.presents;
  // Fills what is queued before showing, and thereby drops the references that the frame's draws
  // held on their textures and target.
  FlushDraws();
  ShowInWindow(implicit_->back_buffer(), window ? window : parameters_.hDeviceWindow);
  return D3D_OK;
}

HRESULT DeviceImpl::GetBackBuffer(UINT chain, UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface9** out) {
  if (chain != 0)
    return D3DERR_INVALIDCALL;
  return implicit_->GetBackBuffer(index, type, out);
}

HRESULT DeviceImpl::CreateAdditionalSwapChain(D3DPRESENT_PARAMETERS* parameters, IDirect3DSwapChain9** out) {
  if (!out || !parameters)
    return D3DERR_INVALIDCALL;
  *out = nullptr;
  if (health != Health::kOk)
    return D3DERR_DEVICELOST;
  // Passing the device makes presents on this chain fail while the device is not healthy, and adds
  // them to the device's count.
  SwapChainImpl* chain = SwapChainImpl::Create(this, parameters);
  if (!chain)
    return D3DERR_INVALIDCALL;
  *out = chain;
  return D3D_OK;
}

HRESULT DeviceImpl::CreateTexture(UINT width, UINT height, UINT levels, DWORD, D3DFORMAT format, D3DPOOL pool,
                                  IDirect3DTexture9** out, HANDLE*) {
  if (!out)
    return D3DERR_INVALIDCALL;
  *out = nullptr;
  // Levels of 0 and 1 are both accepted and give a single level; a request for more is refused, so
  // callers cannot rely on smaller copies.
  if (width == 0 || height == 0 || width > caps_.MaxTextureWidth || height > caps_.MaxTextureHeight ||
      levels > 1)
    return D3DERR_INVALIDCALL;
  if (format != D3DFMT_A8R8G8B8 && format != D3DFMT_X8R8G8B8 && format != D3DFMT_L8)
    return D3DERR_INVALIDCALL;
  *out = new TextureImpl(width, height, format, pool);
  return D3D_OK;
}

HRESULT DeviceImpl::CreateVertexBuffer(UINT length, DWORD, DWORD, D3DPOOL, IDirect3DVertexBuffer9** out, HANDLE*) {
  if (!out || length == 0)
    return D3DERR_INVALIDCALL;
  *out = new VertexBufferImpl(length);
  return D3D_OK;
}

HRESULT DeviceImpl::CreateIndexBuffer(UINT length, DWORD, D3DFORMAT format, D3DPOOL, IDirect3DIndexBuffer9** out,
                                      HANDLE*) {
  if (!out || length == 0 || format != D3DFMT_INDEX16)
    return D3DERR_INVALIDCALL;
  *out = new IndexBufferImpl(length);
  return D3D_OK;
}

HRESULT DeviceImpl::CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                                IDirect3DSurface9** out, HANDLE*) {
  if (!out || width == 0 || height == 0 || (format != D3DFMT_A8R8G8B8 && format != D3DFMT_X8R8G8B8))
    return D3DERR_INVALIDCALL;
  *out = new SurfaceImpl(width, height, format, pool, 0);
  return D3D_OK;
}

HRESULT DeviceImpl::SetRenderTarget(DWORD index, IDirect3DSurface9* target) {
  if (index != 0 || !target)
    return D3DERR_INVALIDCALL;
  auto* surface = static_cast<SurfaceImpl*>(target);
  // The queue belongs to the old target. Without this flush its triangles would be filled after
  // the rasteriser had moved to the new one.
  FlushDraws();
  Hold(target_, surface);
  rasterizer_.SetTarget(surface->store.AsSurface());
  // A new target gets the whole of itself as viewport and scissor.
  scissor_ = RECT{0, 0, static_cast<LONG>(surface->store.width()), static_cast<LONG>(surface->store.height())};
  return D3D_OK;
}

HRESULT DeviceImpl::GetRenderTarget(DWORD index, IDirect3DSurface9** out) {
  if (index != 0 || !out || !target_)
    return D3DERR_INVALIDCALL;
  target_->AddRef();
  *out = target_;
  return D3D_OK;
}

HRESULT DeviceImpl::StretchRect(IDirect3DSurface9* source, const RECT* source_rect, IDirect3DSurface9* dest,
                                const RECT* dest_rect, D3DTEXTUREFILTERTYPE filter) {
  if (!source || !dest)
    return D3DERR_INVALIDCALL;
  auto* from = static_cast<SurfaceImpl*>(source);
  auto* to = static_cast<SurfaceImpl*>(dest);
  // Both surfaces must be settled: the source so that its queued draws are in the copy, the
  // destination so that older draws do not land on top of it later.
  from->store.Settle();
  to->store.Settle();
  const RECT s = source_rect ? *source_rect
                             : RECT{0, 0, static_cast<LONG>(from->store.width()), static_cast<LONG>(from->store.height())};
  const RECT d = dest_rect ? *dest_rect
                           : RECT{0, 0, static_cast<LONG>(to->store.width()), static_cast<LONG>(to->store.height())};
  // Rectangles must lie inside their surfaces and be non-empty, so the loops below need no
  // clipping and the divisions by dw and dh cannot meet zero.
  if (s.left < 0 || s.top < 0 || s.right > static_cast<LONG>(from->store.width()) ||
      s.bottom > static_cast<LONG>(from->store.height()) || d.left < 0 || d.top < 0 ||
      d.right > static_cast<LONG>(to->store.width()) || d.bottom > static_cast<LONG>(to->store.height()) ||
      s.right <= s.left || s.bottom <= s.top || d.right <= d.left || d.bottom <= d.top)
    return D3DERR_INVALIDCALL;
  // The source rectangle as a texture of its own.
  const swr::Texture all = from->store.AsTexture();
  // Points at the first pixel of the rectangle but keeps the pitch of the full surface, so
  // stepping a row stays right. Clamping then stops at the rectangle's edge and not at the
  // surface's, and pixels beside it do not bleed in.
  const swr::Texture part{all.pixels + static_cast<int64_t>(s.top) * all.pitch + s.left,
                          static_cast<int>(s.right - s.left), static_cast<int>(s.bottom - s.top), all.pitch};
  const swr::Filter f = filter == D3DTEXF_LINEAR ? swr::Filter::kLinear : swr::Filter::kPoint;
  const float dw = static_cast<float>(d.right - d.left), dh = static_cast<float>(d.bottom - d.top);
  for (LONG y = d.top; y < d.bottom; ++y) {
    uint32_t* row = to->store.pixels() + static_cast<int64_t>(y) * to->store.width();
    for (LONG x = d.left; x < d.right; ++x) {
      float rgba[4];
      // Samples at pixel centres. Copying 2 pixels across 4 gives u of 0.125, 0.375, 0.625 and
      // 0.875, so point filtering takes source pixels 0, 0, 1, 1.
      swr::Sample(part, (static_cast<float>(x - d.left) + 0.5f) / dw, (static_cast<float>(y - d.top) + 0.5f) / dh, f,
                  swr::Address::kClamp, rgba);
      row[x] = swr::Pack(rgba);
    }
  }
  return D3D_OK;
}

HRESULT DeviceImpl::BeginScene() {
  if (in_scene_)
    return D3DERR_INVALIDCALL;
  in_scene_ = true;
  return D3D_OK;
}

HRESULT DeviceImpl::EndScene() {
  if (!in_scene_)
    return D3DERR_INVALIDCALL;
  in_scene_ = false;
  return D3D_OK;
}

HRESULT DeviceImpl::Clear(DWORD count, const RECT* rects, DWORD flags, D3DCOLOR color, float, DWORD) {
  if (count != 0 && !rects)
    return D3DERR_INVALIDCALL;
  // Only the colour target is cleared. Other flags, and a device that is not healthy, succeed
  // without doing anything.
  if (!(flags & D3DCLEAR_TARGET) || health != Health::kOk)
    return D3D_OK;
  ++counts.clears;
  swr::RenderState state;
  BuildRenderState(&state);
  // No rectangles means the whole target, still cut by the scissor if that is enabled.
  if (count == 0) {
    rasterizer_.Clear(color, state);
    return D3D_OK;
  }
  for (DWORD i = 0; i < count; ++i) {
    swr::RenderState cut = state;
    int r[4] = {rects[i].left, rects[i].top, rects[i].right, rects[i].bottom};
    // The rectangle is passed as the scissor, so an enabled scissor must be combined with it
    // first: 0,0,100,100 under 50,20,200,80 becomes 50,20,100,80.
    if (cut.scissor) {
      r[0] = std::max(r[0], cut.scissor_rect[0]);
      r[1] = std::max(r[1], cut.scissor_rect[1]);
      r[2] = std::min(r[2], cut.scissor_rect[2]);
      r[3] = std::min(r[3], cut.scissor_rect[3]);
    }
    cut.scissor = true;
    std::copy(r, r + 4, cut.scissor_rect);
    rasterizer_.Clear(color, cut);
  }
  return D3D_OK;
}

HRESULT DeviceImpl::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
  if (state >= 256)
    return D3DERR_INVALIDCALL;
  // Values are stored unchecked and translated at the next draw or clear, so a wrong blend number
  // shows up there as a default and not as an error here.
  render_states_[state] = value;
  return D3D_OK;
}

HRESULT DeviceImpl::SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) {
  if (stage >= kStages)
    return D3DERR_INVALIDCALL;
  ++counts.texture_sets;
  // No flush is needed: a texture already used by queued triangles was pinned by that draw and
  // keeps its own reference. The cast requires a texture created by this library.
  Hold(textures_[stage], static_cast<TextureImpl*>(texture));
  return D3D_OK;
}

HRESULT DeviceImpl::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
  if (stage >= kStages || type >= kStageStates)
    return D3DERR_INVALIDCALL;
  stage_states_[stage][type] = value;
  return D3D_OK;
}

HRESULT DeviceImpl::SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) {
  if (sampler >= kStages || type >= kSamplerStates)
    return D3DERR_INVALIDCALL;
  sampler_states_[sampler][type] = value;
  return D3D_OK;
}

HRESULT DeviceImpl::SetScissorRect(const RECT* rect) {
  if (!rect)
    return D3DERR_INVALIDCALL;
  scissor_ = *rect;
  return D3D_OK;
}

// Translates the recorded tables into the rasteriser's form. The result points into
// stage_textures_ and pixel_context_, members that the next call overwrites.
void DeviceImpl::BuildRenderState(swr::RenderState* state) {
  state->blend = render_states_[D3DRS_ALPHABLENDENABLE] != 0;
  state->source = ToBlend(render_states_[D3DRS_SRCBLEND]);
  state->destination = ToBlend(render_states_[D3DRS_DESTBLEND]);
  state->scissor = render_states_[D3DRS_SCISSORTESTENABLE] != 0;
  state->scissor_rect[0] = scissor_.left;
  state->scissor_rect[1] = scissor_.top;
  state->scissor_rect[2] = scissor_.right;
  state->scissor_rect[3] = scissor_.bottom;
  state->factor = render_states_[D3DRS_TEXTUREFACTOR];
  for (int s = 0; s < swr::kStageCount; ++s) {
    stage_textures_[s] = textures_[s] ? textures_[s]->store.AsTexture() : swr::Texture{};
    swr::Stage& stage = state->stages[s];
    const DWORD* t = stage_states_[s];
    const DWORD* m = sampler_states_[s];
    // Points at a member because the state carries only a pointer, and a local texture view would
    // be gone when this returns.
    stage.texture = textures_[s] ? &stage_textures_[s] : nullptr;
    stage.filter = m[D3DSAMP_MAGFILTER] == D3DTEXF_LINEAR || m[D3DSAMP_MINFILTER] == D3DTEXF_LINEAR
                       ? swr::Filter::kLinear
                       : swr::Filter::kPoint;
    // The U mode is applied to the stage as a whole, so callers set U and V alike.
    stage.address = m[D3DSAMP_ADDRESSU] == D3DTADDRESS_CLAMP ? swr::Address::kClamp : swr::Address::kWrap;
    // Vertices carry two coordinate sets, so one bit is enough; higher bits are dropped.
    stage.texcoord = static_cast<int>(t[D3DTSS_TEXCOORDINDEX] & 1);
    stage.color_op = ToOp(t[D3DTSS_COLOROP]);
    stage.alpha_op = ToOp(t[D3DTSS_ALPHAOP]);
    stage.color_args[0] = ToArg(t[D3DTSS_COLORARG0]);
    stage.color_args[1] = ToArg(t[D3DTSS_COLORARG1]);
    stage.color_args[2] = ToArg(t[D3DTSS_COLORARG2]);
    stage.alpha_args[0] = ToArg(t[D3DTSS_ALPHAARG0]);
    stage.alpha_args[1] = ToArg(t[D3DTSS_ALPHAARG1]);
    stage.alpha_args[2] = ToArg(t[D3DTSS_ALPHAARG2]);
  }
  if (pixel_shader_ && pixel_shader_->id == kShaderDitherPixel) {
    const DWORD* m = sampler_states_[0];
    pixel_context_.noise = textures_[0] ? &stage_textures_[0] : nullptr;
    pixel_context_.filter = m[D3DSAMP_MAGFILTER] == D3DTEXF_LINEAR ? swr::Filter::kLinear : swr::Filter::kPoint;
    // This is the live constant array, not a copy. Triangles drawn with the program must be filled
    // before SetPixelShaderConstantF changes it, which is why the draw flushes at once.
    pixel_context_.constants = pixel_constants_;
    state->program = DitherPixelProgram;
    state->program_context = &pixel_context_;
  }
}

HRESULT DeviceImpl::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT base_vertex, UINT, UINT, UINT start_index,
                                         UINT primitive_count) {
  if (type != D3DPT_TRIANGLELIST || !vertex_shader_ || !declaration_ || !stream_ || !indices_ ||
      stream_stride_ == 0)
    return D3DERR_INVALIDCALL;
  const VertexProgram program = FindVertexProgram(vertex_shader_->id);
  if (!program)
    return D3DERR_INVALIDCALL;
  const size_t index_count = static_cast<size_t>(primitive_count) * 3;
  const size_t index_bytes = indices_->bytes.size();
  // Two bytes an index, added up in size_t so that large arguments do not wrap at 32 bits where
  // size_t is 64 bits wide. Starting at index 6, two triangles need 12 + 12 = 24 bytes.
  if (static_cast<size_t>(start_index) * 2 + index_count * 2 > index_bytes)
    return D3DERR_INVALIDCALL;
  // Arguments are checked first, so a wrong call fails in every state. A correct one on an
  // unhealthy device succeeds and draws nothing; the caller learns of the loss from Present or
  // TestCooperativeLevel.
  if (health != Health::kOk)
    return D3D_OK;
  ++counts.draw_calls;
  counts.triangles += static_cast<int>(primitive_count);

  const std::vector<uint8_t>& vb = stream_->bytes;
  // Counts whole vertices after the offset: 100 bytes with offset 4 and stride 24 hold 4. An
  // offset at or past the end gives 0.
  const size_t vertex_total = vb.size() > stream_offset_ ? (vb.size() - stream_offset_) / stream_stride_ : 0;
  transformed_.resize(vertex_total);
  // Results hold for one draw only, since constants, shader and buffer contents may differ by the
  // next. Within a draw each vertex is computed once, so a quad of two triangles sharing an edge
  // costs four program runs and not six.
  transformed_done_.assign(vertex_total, 0);
  const std::vector<D3DVERTEXELEMENT9>& elements = declaration_->elements;
  auto vertex = [&](size_t i) -> const VertexOutput* {
    if (i >= vertex_total)
      return nullptr;
    if (!transformed_done_[i]) {
      float inputs[8][4] = {};
      const uint8_t* base = vb.data() + stream_offset_ + i * stream_stride_;
      for (size_t e = 0; e < elements.size() && e < 8; ++e) {
        const D3DVERTEXELEMENT9& el = elements[e];
        // Elements from another stream or reaching past the stride are skipped, and their input
        // stays all zero, w included. The position in the declaration chooses the input slot, not
        // the usage, so the order of elements must match the vertex program.
        if (el.Stream != 0 || el.Offset + ElementSize(el.Type) > static_cast<int>(stream_stride_))
          continue;
        Fetch(base + el.Offset, el.Type, inputs[e]);
      }
      program(inputs, vertex_constants_, &transformed_[i]);
      transformed_done_[i] = 1;
    }
    return &transformed_[i];
  };

  swr::RenderState built;
  BuildRenderState(&built);
  // A program's context is the device's own, changed by the next call.
  const bool now = built.program != nullptr;
  // Queued triangles are filled after this function returns, when the local state is gone, so they
  // need the kept one. With a program the local state serves, because the flush below runs before
  // it goes out of scope.
  const swr::RenderState& state = now ? built : rasterizer_.Keep(built);
  // From here until the flush, the target and the bound textures must stay alive even if the
  // caller releases them.
  Pin(target_, &target_->store);
  for (int s = 0; s < swr::kStageCount; ++s) {
    if (textures_[s])
      Pin(textures_[s], &textures_[s]->store);
  }
  const uint16_t* index = reinterpret_cast<const uint16_t*>(indices_->bytes.data()) + start_index;
  for (UINT p = 0; p < primitive_count; ++p) {
    swr::ClipVertex corners[3];
    bool ok = true;
    for (int k = 0; k < 3; ++k) {
      // Widened to 64 bits with a sign, so a negative base_vertex can be seen and refused. Base -2
      // with index 1 gives -1, and the triangle is dropped while the others are still drawn.
      const int64_t at = static_cast<int64_t>(base_vertex) + index[3 * p + k];
      const VertexOutput* v = at >= 0 ? vertex(static_cast<size_t>(at)) : nullptr;
      if (!v) {
        ok = false;
        break;
      }
      std::copy_n(v->position, 4, corners[k].position);
      std::copy_n(v->color, 4, corners[k].color);
      std::copy_n(&v->uv[0][0], 4, &corners[k].uv[0][0]);
    }
    if (ok)
      rasterizer_.QueueTriangle(corners[0], corners[1], corners[2], state);
  }
  // Checked after the whole draw, so the queue may pass the limit by one draw's triangles before
  // it is emptied.
  if (now || rasterizer_.queued() >= kMaxQueuedTriangles)
    FlushDraws();
  return D3D_OK;
}

void DeviceImpl::Pin(IUnknown* owner, PixelStore* store) {
  // Already pinned by this device, so a texture used in many draws is listed and referenced once
  // for each flush.
  if (store->pending == this)
    return;
  // Sampled by one device's draws and drawn by another's: the other's
  // come first.
  store->Settle();
  owner->AddRef();
  store->pending = this;
  pinned_.push_back({owner, store});
}

void DeviceImpl::FlushDraws() {
  // Must come before the releases, as filling reads the textures and writes the target that these
  // references keep alive.
  rasterizer_.Flush();
  for (const Pinned& p : pinned_) {
    // Cleared before the release, because the store may be destroyed together with its owner.
    p.store->pending = nullptr;
    p.owner->Release();
  }
  pinned_.clear();
}

HRESULT DeviceImpl::CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements, IDirect3DVertexDeclaration9** out) {
  if (!elements || !out)
    return D3DERR_INVALIDCALL;
  auto* declaration = new DeclarationImpl();
  // Stops at the terminator or after 64 elements, whichever comes first. Drawing uses the first
  // eight.
  for (int i = 0; i < 64 && elements[i].Stream != 0xFF; ++i)
    declaration->elements.push_back(elements[i]);
  *out = declaration;
  return D3D_OK;
}

HRESULT DeviceImpl::SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration) {
  Hold(declaration_, static_cast<DeclarationImpl*>(declaration));
  return D3D_OK;
}

HRESULT DeviceImpl::CreateVertexShader(const DWORD* function, IDirect3DVertexShader9** out) {
  if (!function || !out)
    return D3DERR_INVALIDCALL;
  *out = nullptr;
  // The function is a five-value record and not byte code: version, marker, program id, capacity,
  // end token. The caller must supply all five.
  if (function[0] != kVertexShader11 || function[1] != kBuiltinMarker || !FindVertexProgram(function[2]) ||
      function[4] != kEndToken)
    return D3DERR_INVALIDCALL;
  // A batch must fit the constants the device has.
  if (kQuadDataRegister + 3 * function[3] > caps_.MaxVertexShaderConst)
    return D3DERR_INVALIDCALL;
  auto* shader = new VertexShaderImpl();
  shader->id = function[2];
  shader->capacity = function[3];
  *out = shader;
  return D3D_OK;
}

HRESULT DeviceImpl::SetVertexShader(IDirect3DVertexShader9* shader) {
  Hold(vertex_shader_, static_cast<VertexShaderImpl*>(shader));
  return D3D_OK;
}

HRESULT DeviceImpl::GetVertexShader(IDirect3DVertexShader9** out) {
  if (!out)
    return D3DERR_INVALIDCALL;
  // The caller owns the added reference. With no shader bound the call succeeds and gives null.
  if (vertex_shader_)
    vertex_shader_->AddRef();
  *out = vertex_shader_;
  return D3D_OK;
}

HRESULT DeviceImpl::SetVertexShaderConstantF(UINT start, const float* data, UINT count) {
  // Start is tested first, so the subtraction cannot wrap below zero, and comparing with the
  // remaining room avoids an overflow in start + count. Writing up to the last register is
  // allowed.
  if (!data || start > kVertexConstantCount || count > kVertexConstantCount - start)
    return D3DERR_INVALIDCALL;
  ++counts.vertex_constant_uploads;
  // Needs no flush, because vertex programs run during the draw and queued triangles already hold
  // their results.
  std::memcpy(vertex_constants_[start], data, static_cast<size_t>(count) * 4 * sizeof(float));
  return D3D_OK;
}

HRESULT DeviceImpl::SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride) {
  if (stream != 0)
    return D3DERR_INVALIDCALL;
  // The stride and offset are checked by the draw, not here. A null buffer unbinds the stream,
  // after which draws fail until another is set.
  Hold(stream_, static_cast<VertexBufferImpl*>(buffer));
  stream_offset_ = offset;
  stream_stride_ = stride;
  return D3D_OK;
}

HRESULT DeviceImpl::SetIndices(IDirect3DIndexBuffer9* indices) {
  Hold(indices_, static_cast<IndexBufferImpl*>(indices));
  return D3D_OK;
}

HRESULT DeviceImpl::CreatePixelShader(const DWORD* function, IDirect3DPixelShader9** out) {
  if (!function || !out)
    return D3DERR_INVALIDCALL;
  *out = nullptr;
  // The device's own capabilities are checked as well as the record, so a device that reports an
  // older pixel shader version refuses this program even when the record is right.
  if (caps_.PixelShaderVersion < kPixelShader20 || function[0] != kPixelShader20 ||
      function[1] != kBuiltinMarker || function[2] != kShaderDitherPixel || function[4] != kEndToken)
    return D3DERR_INVALIDCALL;
  auto* shader = new PixelShaderImpl();
  shader->id = function[2];
  *out = shader;
  return D3D_OK;
}

HRESULT DeviceImpl::SetPixelShader(IDirect3DPixelShader9* shader) {
  Hold(pixel_shader_, static_cast<PixelShaderImpl*>(shader));
  return D3D_OK;
}

HRESULT DeviceImpl::SetPixelShaderConstantF(UINT start, const float* data, UINT count) {
  if (!data || start > kPixelConstantCount || count > kPixelConstantCount - start)
    return D3DERR_INVALIDCALL;
  ++counts.pixel_constant_uploads;
  std::memcpy(pixel_constants_[start], data, static_cast<size_t>(count) * 4 * sizeof(float));
  return D3D_OK;
}

HRESULT DeviceImpl::SetCursorProperties(UINT hot_x, UINT hot_y, IDirect3DSurface9* image) {
  if (!image)
    return D3DERR_INVALIDCALL;
  // Keeps a reference in place of copying the image, so the caller may release its own.
  Hold(cursor_image_, static_cast<SurfaceImpl*>(image));
  cursor_hot_x_ = hot_x;
  cursor_hot_y_ = hot_y;
  return D3D_OK;
}

void DeviceImpl::SetCursorPosition(int x, int y, DWORD) {
  cursor_x_ = x;
  cursor_y_ = y;
}

BOOL DeviceImpl::ShowCursor(BOOL show) {
  // Returns whether the cursor was shown before the call, as the platform's call does, so the
  // caller can restore it.
  const BOOL was = cursor_shown_;
  cursor_shown_ = show != FALSE;
  return was;
}

// Test access.

DeviceCounts GetDeviceCounts(IDirect3DDevice9* device) {
  // A copy taken at this moment; later calls on the device do not change it. A null device gives
  // fresh default counts.
  return device ? static_cast<DeviceImpl*>(device)->counts : DeviceCounts{};
}

CursorState GetCursorState(IDirect3DDevice9* device) {
  CursorState state;
  if (auto* d = static_cast<DeviceImpl*>(device)) {
    // The image is lent without a reference and is good only while the device holds it.
    state.image = d->cursor_image_;
    state.hot_x = d->cursor_hot_x_;
    state.hot_y = d->cursor_hot_y_;
    state.x = d->cursor_x_;
    state.y = d->cursor_y_;
    state.shown = d->cursor_shown_;
  }
  return state;
}

void LoseDevice(IDirect3DDevice9* device) {
  if (device)
    static_cast<DeviceImpl*>(device)->health = DeviceImpl::Health::kLost;
}

void RegainDevice(IDirect3DDevice9* device) {
  auto* d = static_cast<DeviceImpl*>(device);
  // Only a lost device moves on, so calling this on a healthy one does not force a needless Reset.
  if (d && d->health == DeviceImpl::Health::kLost)
    d->health = DeviceImpl::Health::kNotReset;
}

}  // namespace ovd3d9
