/*
 * Draws the window through Direct3D 9 with a device made on WM_CREATE, released on WM_DESTROY and
 * replaced when presentation changes between windowed and exclusive full screen. CreateDevice
 * makes the bare device, CreateDeviceObjects the buffers and shaders that outlive a reset, and
 * Restore resets the device and loads the state a reset wipes; they run in that order. BeginFrame
 * checks the device and opens a scene; Present flushes the queued quads, closes the scene and
 * shows it. Windowed frames go through an additional swap chain, full-screen ones through the
 * device's own back buffer.
 */
#include "src/win/window_win_d3d.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "platform/d3d9/d3d9_shaders.h"
#include "platform/nvapi/nvapi.h"
#include "platform/win32/gdi.h"
#include "platform/win32/icons.h"
#include "platform/win32/monitor.h"
#include "platform/win32/user.h"
#include "src/core/render/bitmap.h"
#include "src/core/render/bitmap_buffer_base.h"
#include "src/core/render/multisample_level.h"
#include "src/core/render/noise_bytes.h"
#include "src/core/render/render_resource_registry.h"
#include "src/core/render/render_startup.h"
#include "src/core/service/system_info.h"
#include "src/win/bitmap_texture_win_d3d.h"
#include "src/win/direct3d9_runtime.h"
#include "src/win/direct3d_probe.h"

namespace lumetra {

namespace {

// The user's drag of the window frame lies between these two messages. The swap chain is rebuilt
// once at its end instead of at each size on the way.
constexpr UINT kWmEnterSizeMove = 0x0231;
constexpr UINT kWmExitSizeMove = 0x0232;
constexpr DWORD kIntelVendorId = 0x8086;
// The implicit back buffer of a windowed device that presents through an
// additional swap chain.
constexpr UINT kSmallBackBuffer = 256;
// The driver's convergence for the stereo pair (0.329943), and the
// signature of the side-by-side surface's header row ("NV3D").
constexpr uint32_t kStereoConvergenceBits = 0x3EA8EE4A;
constexpr uint32_t kStereoSignature = 0x4433564E;

// Clears the pointer as well, so a second call does nothing and later null checks hold.
template <typename T>
void ReleaseInto(T*& p) {
  if (p) {
    p->Release();
    p = nullptr;
  }
}

void SetStageOps(IDirect3DDevice9* device, DWORD stage, DWORD op) {
  device->SetTextureStageState(stage, D3DTSS_COLOROP, op);
  device->SetTextureStageState(stage, D3DTSS_ALPHAOP, op);
}

void SetStageArgs(IDirect3DDevice9* device, DWORD stage, D3DTEXTURESTAGESTATETYPE color,
                  D3DTEXTURESTAGESTATETYPE alpha, DWORD arg) {
  device->SetTextureStageState(stage, color, arg);
  device->SetTextureStageState(stage, alpha, arg);
}

}  // namespace

// Sets up windowed presentation, also as the fallback when exclusive full screen cannot be had.
// Discard is the swap effect that multisampling requires, and the unknown format takes the
// display's own.
void InitPresentParameters(D3DPRESENT_PARAMETERS* parameters) {
  *parameters = D3DPRESENT_PARAMETERS{};
  parameters->Windowed = TRUE;
  parameters->SwapEffect = D3DSWAPEFFECT_DISCARD;
  parameters->BackBufferFormat = D3DFMT_UNKNOWN;
  const int32_t levels = GetDirect3DProbe().multisample_quality_levels;
  if (levels > 0) {
    parameters->MultiSampleType = D3DMULTISAMPLE_NONMASKABLE;
    // Qualities count from 0, so 4 levels allow 0 to 3 and the best is levels - 1.
    parameters->MultiSampleQuality = static_cast<DWORD>(levels - 1);
  } else {
    parameters->MultiSampleType = D3DMULTISAMPLE_NONE;
    parameters->MultiSampleQuality = 0;
  }
}

WindowWinD3D::WindowWinD3D(WindowController* controller)
    : WindowWin(controller, kRendererDirect3d) {
  ProbeDirect3D();
  Direct3DProbe& probe = GetDirect3DProbe();
  // Style 2 keeps a windowed device throughout. Style 1 uses an exclusive full-screen device when
  // the window is not embedded, and the stereo output needs that one.
  presentation_style = IsOsVistaOrLater() ? 2 : 1;
  if (probe.stereo_available)
    presentation_style = 1;
  Direct3DCapsReading reading = probe.reading;
  if (probe.direct3d && probe.direct3d->object()) {
    direct3d_ = probe.direct3d->object();
    // The object is shared with the probe; the extra reference pairs with the release in the
    // destructor.
    direct3d_->AddRef();
  } else {
    // The probe turned the device down for the automatic choice (it is not
    // a hardware one); asked for by name, it is used all the same.
    direct3d_ = Direct3DCreate9(D3D_SDK_VERSION);
    D3DCAPS9 c{};
    if (direct3d_ && direct3d_->GetDeviceCaps(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, &c) == D3D_OK) {
      reading = ReadCaps(ToDirect3DCaps(c));
      // The client information reports the profiles of the device in use.
      SystemInfo& info = SystemInfo::Instance();
      info.ClearShaderProfiles();
      info.vertex_shader_profiles.insert(reading.vertex_profiles.begin(), reading.vertex_profiles.end());
      info.pixel_shader_profiles.insert(reading.pixel_profiles.begin(), reading.pixel_profiles.end());
    }
  }
  // The batch size fixes the length of the vertex and index buffers and is built into the quad
  // shaders, so it must not change while they exist.
  batch_capacity = std::min(reading.quad_batch_capacity, kMaxQuadBatch);
  dithering_allowed = reading.dithering_shader;
}

WindowWinD3D::~WindowWinD3D() {
  // Destroying the native window here, while this is still a WindowWinD3D,
  // lets its WM_DESTROY release the resources and the device.
  if (native_window) {
    DestroyWindow(native_window);
    native_window = nullptr;
  }
  // Reached with a device only if no WM_DESTROY released it. Resources are told first, while the
  // device they belong to is still there.
  if (device) {
    RenderResourceRegistry::Instance().NotifyWindow(this, RenderResourceRegistry::kWindowClosing);
    ReleaseDevice();
  }
  ReleaseInto(direct3d_);
}

// Picks the adapter that drives the window's nearest monitor, or adapter 0 when none matches. The
// size is the whole monitor, not its work area; it sets the full-screen back buffer and the noise
// texture.
void WindowWinD3D::FindAdapter() {
  adapter = 0;
  HMONITOR monitor = MonitorFromWindow(native_window, MONITOR_DEFAULTTONEAREST);
  if (direct3d_) {
    for (UINT i = 0; i < direct3d_->GetAdapterCount(); ++i) {
      if (direct3d_->GetAdapterMonitor(i) == monitor) {
        adapter = i;
        break;
      }
    }
  }
  MONITORINFO info{};
  info.cbSize = sizeof(info);
  if (monitor && GetMonitorInfoW(monitor, &info)) {
    monitor_width = info.rcMonitor.right - info.rcMonitor.left;
    monitor_height = info.rcMonitor.bottom - info.rcMonitor.top;
  }
}

// Tries ever lower multisample qualities until a device is made. With 3 levels it tries qualities
// 2, 1 and 0, then no multisampling. On failure the device is null, which callers have to check.
void WindowWinD3D::CreateDevice(HWND focus) {
  if (!direct3d_)
    return;
  int n = GetDirect3DProbe().multisample_quality_levels;
  for (;;) {
    if (n > 0) {
      parameters.MultiSampleType = D3DMULTISAMPLE_NONMASKABLE;
      parameters.MultiSampleQuality = static_cast<DWORD>(n - 1);
    } else {
      parameters.MultiSampleType = D3DMULTISAMPLE_NONE;
      parameters.MultiSampleQuality = 0;
    }
    // Direct3D writes into the structure it is given, so each try gets a copy and only a
    // successful one is kept.
    D3DPRESENT_PARAMETERS p = parameters;
    if (direct3d_->CreateDevice(adapter, D3DDEVTYPE_HAL, focus, behaviour, &p, &device) == D3D_OK && device) {
      parameters = p;
      return;
    }
    device = nullptr;
    if (n == 0)
      return;
    --n;
  }
}

LRESULT WindowWinD3D::HandleMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_CREATE: {
      // CreateWindowExW has not returned yet, so the handle is stored here for FindAdapter and the
      // rest of the setup.
      native_window = hwnd;
      FindAdapter();
      DWORD levels = 0;
      int32_t quality = 0;
      if (direct3d_ && direct3d_->CheckDeviceMultiSampleType(adapter, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, TRUE,
                                                             D3DMULTISAMPLE_NONMASKABLE, &levels) == D3D_OK)
        quality = static_cast<int32_t>(levels);
      // A style 1 device may change between windowed and full screen, so the quality has to work
      // in both. With 8 levels windowed, 4 full screen and a chosen level of 2, the result is 2. A
      // failed query counts as 0.
      if (presentation_style == 1) {
        DWORD full = 0;
        if (!direct3d_ || direct3d_->CheckDeviceMultiSampleType(adapter, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, FALSE,
                                                                D3DMULTISAMPLE_NONMASKABLE, &full) != D3D_OK)
          full = 0;
        quality = std::min(quality, static_cast<int32_t>(full));
      }
      quality = std::min(quality, GetMultisampleLevel());
      // Written back because InitPresentParameters and CreateDevice take the level from the probe,
      // so this has to come before both.
      GetDirect3DProbe().multisample_quality_levels = quality;

      InitPresentParameters(&parameters);
      // Frames of this style go through the additional swap chain, so the back buffer the device
      // must have is kept small.
      if (presentation_style == 2) {
        parameters.BackBufferWidth = parameters.BackBufferHeight = kSmallBackBuffer;
      } else {
        // Exclusive full screen needs an explicit size and format; it cannot take them from the
        // window.
        parameters.Windowed = FALSE;
        parameters.BackBufferWidth = static_cast<UINT>(monitor_width);
        parameters.BackBufferHeight = static_cast<UINT>(monitor_height);
        parameters.BackBufferFormat = D3DFMT_X8R8G8B8;
        parameters.PresentationInterval = D3DPRESENT_INTERVAL_ONE;
      }
      parameters.hDeviceWindow = hwnd;
      // The first flag keeps Direct3D from changing the focus window, which this class manages
      // itself. The second keeps the thread's floating-point precision, which Direct3D would
      // otherwise lower for all other code on the thread.
      behaviour = D3DCREATE_NOWINDOWCHANGES | D3DCREATE_FPU_PRESERVE |
                  (GetDirect3DProbe().software_vertex_processing ? D3DCREATE_SOFTWARE_VERTEXPROCESSING
                                                                 : D3DCREATE_HARDWARE_VERTEXPROCESSING);
      // An embedded child cannot have an exclusive device, so it goes straight to the windowed
      // attempt below, which also serves when the first attempt fails.
      if (placement_mode != kPlacementEmbedded) {
        CreateDevice(hwnd);
        if (device)
          InitStereo();
      }
      if (!device) {
        InitPresentParameters(&parameters);
        parameters.hDeviceWindow = hwnd;
        CreateDevice(hwnd);
      }
      if (device) {
        direct3d_->GetAdapterIdentifier(adapter, 0, &adapter_identifier);
        device->GetDeviceCaps(&caps);
        // Restore sets up texture stages 0 to 2 for this: two mipmap levels are blended by a
        // factor, then multiplied by the diffuse colour. All three abilities are needed.
        smooth_mipmapping = caps.MaxSimultaneousTextures >= 2 && caps.MaxTextureBlendStages >= 3 &&
                            (caps.TextureOpCaps & D3DTEXOPCAPS_LERP);
        // Can only turn dithering off, never back on; CreateDeviceObjects narrows it further.
        dithering_allowed = dithered_gradients && dithering_allowed;
        SystemInfo& info = SystemInfo::Instance();
        info.SetRenderer(kRendererDirect3d);
        SystemInfo::RendererFacts facts;
        // The length is bounded by the array, in case the description fills it without a
        // terminator.
        facts.vendor.assign(adapter_identifier.Description,
                            strnlen(adapter_identifier.Description, sizeof adapter_identifier.Description));
        // The system's DirectX version, cut as the record's field is.
        constexpr size_t kMaxVersionBytes = 30;
        facts.version = std::string(GetDirectXVersion()).substr(0, kMaxVersionBytes);
        facts.autoselected = GetRendererSelection().autoselected;
        info.FillRendererInfo(kRendererDirect3d, facts);
        // The objects come first because Restore binds them.
        CreateDeviceObjects();
        Restore();
      }
      break;
    }
    case WM_DESTROY:
      if (device) {
        RenderResourceRegistry::Instance().NotifyWindow(this, RenderResourceRegistry::kWindowClosing);
        ReleaseDevice();
      }
      break;
    // Runs before the base class handles the size, so the new back buffer is the render target
    // when the viewport is applied.
    case WM_SIZE:
      if (parameters.Windowed && !in_size_move)
        CreateSwapChain();
      break;
    case WM_ACTIVATE: {
      const WORD state = LOWORD(wParam);
      // The change to full screen can itself deactivate the window. Until a frame has been
      // presented, the message is kept from the base class, which would leave full screen again at
      // once.
      if (state == WA_INACTIVE && placement_mode == kPlacementFullScreen && !presented_since_switch)
        return 1;
      // BeginFrame falls back to windowed when the full-screen device is lost. Getting the
      // activation back is the sign to return to exclusive mode.
      if ((state == WA_ACTIVE || state == WA_CLICKACTIVE) && placement_mode == kPlacementFullScreen &&
          presentation_style == 1 && parameters.Windowed)
        SwitchMode(false);
      break;
    }
    case WM_SETCURSOR:
      // In style 1 the device shows the pointer and in style 2 Present draws it, so the system's
      // own is hidden and the base class must not set it again.
      if ((cursor_style == 1 || cursor_style == 2) && device) {
        ::SetCursor(nullptr);
        device->ShowCursor(cursor_style == 1);
        return 1;
      }
      break;
    case WM_MOUSEMOVE:
      if ((cursor_style == 1 || cursor_style == 2) && device) {
        POINT p{};
        GetCursorPos(&p);
        // The system also sends this message when the pointer has not moved; comparing positions
        // avoids needless redraws.
        if (p.x != last_cursor.x || p.y != last_cursor.y) {
          if (cursor_style == 1)
            device->SetCursorPosition(p.x, p.y, D3DCURSOR_IMMEDIATE_UPDATE);
          last_cursor = p;
          cursor_dirty = cursor_style == 2;
          if (cursor_style == 2)
            redraw_needed = true;
        }
      }
      break;
    case kWmEnterSizeMove:
      in_size_move = true;
      break;
    case kWmExitSizeMove:
      if (parameters.Windowed)
        CreateSwapChain();
      in_size_move = false;
      break;
    case WM_MOUSELEAVE:
      // Asks for one more frame without the drawn pointer, which would otherwise stay where it
      // left the window.
      if (!parameters.Windowed && device) {
        cursor_dirty = false;
        if (cursor_style == 2)
          redraw_needed = true;
      }
      break;
  }
  return WindowWin::HandleMessage(hwnd, msg, wParam, lParam);
}

// The buffers are in the managed pool, and shaders and declarations outlive a reset too, so this
// runs once per device and not at each Restore.
void WindowWinD3D::CreateDeviceObjects() {
  if (!device)
    return;
  const int c = batch_capacity;
  if (c > 0) {
    if (device->CreateVertexBuffer(static_cast<UINT>(c * 4 * kQuadTemplateStride), 0, 0, D3DPOOL_MANAGED,
                                   &quad_vertices, nullptr) == D3D_OK) {
      void* data = nullptr;
      // A size of 0 locks the whole buffer; if that is refused, the same range is asked for by its
      // length. One quad is 4 vertices of 6 floats, 96 bytes.
      if (quad_vertices->Lock(0, 0, &data, 0) == D3D_OK || quad_vertices->Lock(0, c * 96, &data, 0) == D3D_OK) {
        auto* v = static_cast<float*>(data);
        for (int i = 0; i < c; ++i) {
          // The fifth float is the same for the four vertices of a quad and tells quads apart: 0,
          // 3, 6 and so on. The last float (2, 0, 1, 3) tells the corners apart. The buffer is
          // never rewritten per frame; what varies comes from shader constants.
          const float base = static_cast<float>(3 * i);
          const float corners[4][6] = {{1, 0, 1, 1, base, 2},
                                       {1, 0, 1, 0, base, 0},
                                       {1, 1, 1, 0, base, 1},
                                       {1, 1, 1, 1, base, 3}};
          std::memcpy(v + static_cast<size_t>(i) * 24, corners, sizeof(corners));
        }
        quad_vertices->Unlock();
      }
    }
    if (device->CreateIndexBuffer(static_cast<UINT>(c * 12), 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &quad_indices,
                                  nullptr) == D3D_OK) {
      void* data = nullptr;
      if (quad_indices->Lock(0, c * 12, &data, 0) == D3D_OK) {
        auto* index = static_cast<uint16_t*>(data);
        // Six 16-bit indices, 12 bytes, make two triangles of each quad. They count four vertices
        // to a quad, so 16 bits reach 16384 quads at most.
        for (int i = 0; i < c; ++i) {
          uint16_t six[6];
          VertexBufferInstance::RectangleIndices(i, six);
          std::copy(six, six + 6, index + 6 * i);
        }
        quad_indices->Unlock();
      }
    }
  }
  // Four floats and two make 24 bytes, which has to agree with kQuadTemplateStride and the corner
  // table above. The mesh layout below has three and two, 20 bytes.
  const D3DVERTEXELEMENT9 quad[] = {{0, 0, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
                                    {0, 16, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
                                    D3DDECL_END()};
  const D3DVERTEXELEMENT9 mesh[] = {{0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
                                    {0, 12, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
                                    D3DDECL_END()};
  device->CreateVertexDeclaration(quad, &quad_declaration);
  device->CreateVertexDeclaration(mesh, &mesh_declaration);
  if (c > 0) {
    const DWORD capacity = static_cast<DWORD>(c);
    device->CreateVertexShader(ovd3d9::MakeShaderCode(ovd3d9::kShaderQuad, capacity).tokens, &quad_shader);
    device->CreateVertexShader(ovd3d9::MakeShaderCode(ovd3d9::kShaderMesh, 0).tokens, &mesh_shader);
    if (dithering_allowed) {
      device->CreateVertexShader(ovd3d9::MakeShaderCode(ovd3d9::kShaderQuadDither, capacity).tokens,
                                 &dither_vertex_shader);
      device->CreatePixelShader(ovd3d9::MakeShaderCode(ovd3d9::kShaderDitherPixel, 0).tokens,
                                &dither_pixel_shader);
      // The noise is of use only to the dither shaders, so its memory is spent only when both were
      // made.
      if (dither_vertex_shader && dither_pixel_shader)
        CreateNoiseTexture();
    }
  }
  // Dithering needs all three parts. If one is missing it is turned off, and plain drawing goes on
  // without it.
  if (!dither_vertex_shader || !dither_pixel_shader || !noise_texture)
    dithering_allowed = false;
}

// Covers the whole monitor, so a window of any size on it finds enough noise: 1920 by 1080 needs
// 2048 by 2048 texels. One byte a texel is tried first, then four for devices without that format.
void WindowWinD3D::CreateNoiseTexture() {
  const int w = static_cast<int>(PowerOfTwoAtLeast(static_cast<float>(monitor_width)));
  const int h = static_cast<int>(PowerOfTwoAtLeast(static_cast<float>(monitor_height)));
  bool bytes = true;
  if (device->CreateTexture(static_cast<UINT>(w), static_cast<UINT>(h), 1, 0, D3DFMT_L8, D3DPOOL_MANAGED,
                            &noise_texture, nullptr) != D3D_OK) {
    bytes = false;
    if (device->CreateTexture(static_cast<UINT>(w), static_cast<UINT>(h), 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                              &noise_texture, nullptr) != D3D_OK) {
      noise_texture = nullptr;
      return;
    }
  }
  D3DLOCKED_RECT locked{};
  if (noise_texture->LockRect(0, &locked, nullptr, 0) != D3D_OK)
    return;
  // The pitch goes along because a locked row may be longer than its texels.
  if (bytes)
    FillNoiseBytes(w, locked.pBits, h, locked.Pitch);
  else
    FillNoiseArgb(w, locked.pBits, h, locked.Pitch);
  noise_texture->UnlockRect(0);
}

void WindowWinD3D::CreateSwapChain() {
  // A lost device cannot make a chain; Restore calls here again after the reset.
  if (!device || device->TestCooperativeLevel() != D3D_OK)
    return;
  // The surface belongs to the old chain, and both go before the new chain is made, so two sets of
  // back buffers never exist together.
  ReleaseInto(swap_chain_surface);
  ReleaseInto(swap_chain);
  // Zero means the size of the window's client area. Direct3D writes the real size back into the
  // parameters, and SetNoiseScale reads it below.
  parameters.BackBufferWidth = parameters.BackBufferHeight = 0;
  if (device->CreateAdditionalSwapChain(&parameters, &swap_chain) != D3D_OK || !swap_chain) {
    swap_chain = nullptr;
    return;
  }
  // Drawing goes to the device's own back buffer until this makes the chain's buffer the target.
  if (swap_chain->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &swap_chain_surface) == D3D_OK)
    device->SetRenderTarget(0, swap_chain_surface);
  SetNoiseScale(static_cast<float>(parameters.BackBufferWidth), static_cast<float>(parameters.BackBufferHeight));
}

void WindowWinD3D::SetNoiseScale(float width, float height) {
  const float nw = PowerOfTwoAtLeast(static_cast<float>(monitor_width));
  const float nh = PowerOfTwoAtLeast(static_cast<float>(monitor_height));
  // The share of the noise texture that the target covers, halved. With 2048 by 2048 noise, a 1024
  // by 512 window gives 0.25 and 0.125.
  const float scale[4] = {width / nw * 0.5f, height / nh * 0.5f, width / nw * 0.5f, height / nh * 0.5f};
  device->SetVertexShaderConstantF(ovd3d9::kScaleRatioRegister, scale, 1);
}

// Serves a new device as well as a lost one, so both start from the same state. Whatever a reset
// wipes and drawing relies on has to be set again here.
void WindowWinD3D::Restore() {
  if (!device)
    return;
  // A reset fails while an additional swap chain or its surface is still held.
  ReleaseInto(swap_chain_surface);
  ReleaseInto(swap_chain);
  D3DPRESENT_PARAMETERS p = parameters;
  if (device->Reset(&p) != D3D_OK)
    return;
  if (parameters.Windowed) {
    CreateSwapChain();
  } else {
    SetNoiseScale(static_cast<float>(monitor_width), static_cast<float>(monitor_height));
  }
  device->SetVertexDeclaration(quad_declaration);
  device->SetVertexShader(dithering_active ? dither_vertex_shader : quad_shader);
  device->SetPixelShader(dithering_active ? dither_pixel_shader : nullptr);
  device->SetStreamSource(0, quad_vertices, 0, kQuadTemplateStride);
  device->SetIndices(quad_indices);

  device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  device->SetRenderState(D3DRS_LIGHTING, FALSE);
  device->SetRenderState(D3DRS_ZENABLE, FALSE);
  device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  // Colours are expected with alpha already multiplied in, so the source is added whole:
  // half-transparent white is (0.5, 0.5, 0.5, 0.5), not (1, 1, 1, 0.5).
  device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
  device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  device->SetRenderState(D3DRS_SCISSORTESTENABLE, scissor_enabled);
  device->SetRenderState(D3DRS_TEXTUREFACTOR, texture_factor);

  // The second argument keeps its default, which at stage 0 is the diffuse colour, so the texture
  // is multiplied by it.
  SetStageArgs(device, 0, D3DTSS_COLORARG1, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
  SetStageOps(device, 0, D3DTOP_MODULATE);
  device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
  device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
  if (smooth_mipmapping) {
    device->SetSamplerState(1, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    device->SetSamplerState(1, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    // The arguments are in the order a linear blend takes them: a texture factor of 0.25 gives a
    // quarter of this stage's texture and three quarters of the result so far.
    SetStageArgs(device, 1, D3DTSS_COLORARG0, D3DTSS_ALPHAARG0, D3DTA_TFACTOR);
    SetStageArgs(device, 1, D3DTSS_COLORARG1, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    SetStageArgs(device, 1, D3DTSS_COLORARG2, D3DTSS_ALPHAARG2, D3DTA_CURRENT);
    SetStageOps(device, 2, D3DTOP_MODULATE);
    SetStageArgs(device, 2, D3DTSS_COLORARG1, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    SetStageArgs(device, 2, D3DTSS_COLORARG2, D3DTSS_ALPHAARG2, D3DTA_CURRENT);
  }

  SetupCursor();
  ApplyViewport();
  // The reset device holds none of the constants: the view rotation is
  // loaded again even when it is the identity the cache starts from.
  cached_rotation = Matrix4{};
  const Matrix4 identity;
  device->SetVertexShaderConstantF(ovd3d9::kViewRegister, identity.m, 4);
  // A copy of what the registers hold now; it has to change together with them.
  std::copy(std::begin(identity.m), std::end(identity.m), view_constants);
  world_matrix_current = false;
  SetWorldMatrix();
  // Cleared first, so the white set below cannot match colours remembered from before the reset.
  for (auto& c : corner_colors)
    std::fill(std::begin(c), std::end(c), 0.0f);
  const float white[4][4] = {{1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}};
  SetVertexColors(white);
  std::fill(std::begin(current_color_), std::end(current_color_), 1.0f);
  // A reset unbinds the textures, so the remembered bindings are dropped and the next draw has to
  // bind its own.
  bindings_valid = false;
  bound_texture0 = bound_texture1 = nullptr;
}

// Replaces the device instead of resetting it, so textures and meshes have to go too: they are
// told before the release and again once the new device has its objects. Nothing happens when the
// mode is already the one asked for.
void WindowWinD3D::SwitchMode(bool windowed) {
  if (static_cast<bool>(parameters.Windowed) == windowed)
    return;
  if (device) {
    RenderResourceRegistry::Instance().NotifyWindow(this, RenderResourceRegistry::kDeviceReleasing);
    ReleaseDevice();
  }
  parameters.Windowed = windowed ? TRUE : FALSE;
  if (!windowed) {
    parameters.BackBufferWidth = static_cast<UINT>(monitor_width);
    parameters.BackBufferHeight = static_cast<UINT>(monitor_height);
  }
  // From here until the next Present, a deactivation is taken as a side effect of the switch.
  presented_since_switch = false;
  CreateDevice(native_window);
  // If full screen is refused, a plain windowed device is tried, so parameters.Windowed may differ
  // from what was asked.
  if (!windowed && !device) {
    InitPresentParameters(&parameters);
    parameters.hDeviceWindow = native_window;
    CreateDevice(native_window);
  }
  // Left without a device, BeginFrame tries again at the next frame.
  if (!device)
    return;
  if (!windowed)
    InitStereo();
  CreateDeviceObjects();
  RenderResourceRegistry::Instance().NotifyWindow(this, RenderResourceRegistry::kDeviceRestored);
  Restore();
}

// The base class moves the window first, since FindAdapter looks for the monitor it is on now and
// SwitchMode uses that monitor's size. Style 2 keeps its device and gets a new swap chain through
// WM_SIZE.
void WindowWinD3D::ToggleFullScreen() {
  toggling = true;
  WindowWin::ToggleFullScreen();
  FindAdapter();
  if (presentation_style == 1)
    SwitchMode(placement_mode != kPlacementFullScreen);
  toggling = false;
}

// True means a scene is open and Present has to close it; false means the frame is skipped and
// nothing may be drawn.
bool WindowWinD3D::BeginFrame() {
  if (device) {
    const HRESULT s = device->TestCooperativeLevel();
    // A lost device cannot be reset yet. An exclusive one is exchanged for a windowed one; a
    // windowed one just waits.
    if (s == D3DERR_DEVICELOST) {
      if (presentation_style == 1 && !parameters.Windowed)
        SwitchMode(true);
      return false;
    }
    if (s == D3DERR_DEVICENOTRESET)
      Restore();
    // Windowed drawing has no target to show without the swap chain, which is taken as lack of
    // memory.
    if (!parameters.Windowed || swap_chain) {
      device->BeginScene();
      return true;
    }
    ShowOutOfMemory(false);
    return false;
  }
  // No device at all. Where both modes are possible, each frame tries the one not tried last;
  // otherwise there is nothing left to try and the user is told.
  if (placement_mode == kPlacementEmbedded || presentation_style == 2)
    ShowOutOfMemory(false);
  else
    SwitchMode(!parameters.Windowed);
  return false;
}

HRESULT WindowWinD3D::Present() {
  if (!device)
    return D3DERR_INVALIDCALL;
  // Quads still queued belong to this scene and must lie under the pointer drawn next.
  FlushQuads();
  if (cursor_dirty) {
    const CursorTexture& c = cursor_textures[std::clamp(cursor_kind_d3d, 0, 4)];
    if (c.texture) {
      const float s = pixels_per_unit;
      // From the screen to the window, with the hot spot taken off: pointer (500, 300), hot spot
      // (8, 8) and window at (100, 50) give (392, 242).
      const float x = static_cast<float>(last_cursor.x - c.hotspot_x) - bounds.x;
      const float y = static_cast<float>(last_cursor.y - c.hotspot_y) - bounds.y;
      // Pixels onto the rays of the screen plane, a third of the way out.
      Matrix4 m;
      // Scaling the point and its depth by the same 0.33 leaves its place on the screen unchanged.
      // At 200 pixels a unit with the view starting at x = -2, pixel 400 gives 0.33 * 2 - 0.33 * 2
      // = 0, the middle.
      m.at(0, 0) = 0.33f / s;
      m.at(1, 1) = 0.33f / s;
      m.at(3, 0) = 0.33f * view_rect.x;
      m.at(3, 1) = 0.33f * view_rect.y;
      m.at(3, 2) = -0.33f;
      m.at(3, 3) = 1;
      m.at(2, 2) = 1;
      SetQuadView(m);
      SetAlpha(1);
      device->SetTexture(0, c.texture);
      // The texture was set past the binding cache, which therefore no longer tells what is bound.
      bindings_valid = false;
      const Quad quad = Quad::FromRect(x, y, static_cast<float>(c.width), static_cast<float>(c.texture_height));
      AddQuad(TextureQuad{{0, 1, 1, 1, 1, 0, 0, 0}}, quad);
      FlushQuads();
      // Puts back the view of the matrix stack for whatever is drawn next.
      SetQuadView(TopMatrix());
    }
  }
  device->EndScene();
  background_quad = false;
  HRESULT result = swap_chain ? swap_chain->Present(nullptr, nullptr, nullptr, nullptr, 0)
                              : device->Present(nullptr, nullptr, nullptr, nullptr);
  // Tried after each present until it succeeds; a failure is returned in place of the present's
  // own result.
  if (stereo_handle && !stereo_active) {
    if (const HRESULT e = ActivateStereo(); e != S_OK)
      result = e;
  }
  // A frame the lost device did not show is drawn again once it is back.
  if (result == D3DERR_DEVICELOST)
    redraw_needed = true;
  presented_since_switch = true;
  return result;
}

// Everything made from the device goes before it, since each such object keeps the device alive,
// and a living exclusive device would block the next one. Textures and meshes held elsewhere are
// not touched: the caller has to notify the registry first.
void WindowWinD3D::ReleaseDevice() {
  if (!device)
    return;
  ReleaseStereoImage();
  ReleaseStereo();
  ReleaseInto(noise_texture);
  ReleaseInto(quad_vertices);
  ReleaseInto(quad_indices);
  ReleaseInto(quad_declaration);
  ReleaseInto(mesh_declaration);
  ReleaseInto(swap_chain_surface);
  ReleaseInto(swap_chain);
  ReleaseInto(quad_shader);
  ReleaseInto(mesh_shader);
  ReleaseInto(dither_vertex_shader);
  ReleaseInto(dither_pixel_shader);
  for (CursorTexture& c : cursor_textures) {
    ReleaseInto(c.surface);
    ReleaseInto(c.texture);
  }
  bound_texture0 = bound_texture1 = nullptr;
  bindings_valid = false;
  // Drops the quads still queued; their buffers and textures belonged to this device.
  batch_count = 0;
  ReleaseInto(device);
}

// Chooses who shows the pointer: 0 the system, 1 the device's hardware cursor, 2 a quad drawn by
// Present. It runs after each reset, which also clears the device's cursor.
void WindowWinD3D::SetupCursor() {
  const bool intel = adapter_identifier.VendorId == kIntelVendorId;
  if (GetDirect3DProbe().stereo_available && placement_mode == kPlacementFullScreen) {
    cursor_style = 2;
    ::SetCursor(nullptr);
    for (int k = 0; k < 5; ++k)
      MakeCursorTexture(LoadCursorForKind(static_cast<CursorKind>(k)), &cursor_textures[k], false);
  } else if (parameters.Windowed || !intel) {
    cursor_style = 0;
    WindowWin::SetCursor(static_cast<CursorKind>(std::clamp(cursor_kind_d3d, 0, 4)));
  } else {
    cursor_style = 1;
    ::SetCursor(nullptr);
    // The device cursor takes the system's shapes, also for the two hands.
    static const LPCWSTR kHardwareCursors[5] = {IDC_ARROW, IDC_IBEAM, IDC_HAND, IDC_SIZEALL, IDC_SIZEWE};
    for (int k = 0; k < 5; ++k)
      MakeCursorTexture(LoadCursorW(nullptr, kHardwareCursors[k]), &cursor_textures[k], true);
    const CursorTexture& c = cursor_textures[std::clamp(cursor_kind_d3d, 0, 4)];
    if (c.surface)
      device->SetCursorProperties(static_cast<UINT>(c.hotspot_x), static_cast<UINT>(c.hotspot_y), c.surface);
    device->ShowCursor(TRUE);
  }
  cursor_dirty = false;
}

// The kind is remembered in all styles: Present looks it up when it draws the pointer, and
// SetupCursor uses it after a reset.
void WindowWinD3D::SetCursor(CursorKind kind) {
  cursor_kind_d3d = kind;
  if (cursor_style == 0) {
    WindowWin::SetCursor(kind);
  } else if (cursor_style == 1 && device) {
    const CursorTexture& c = cursor_textures[std::clamp<int>(kind, 0, 4)];
    if (c.surface)
      device->SetCursorProperties(static_cast<UINT>(c.hotspot_x), static_cast<UINT>(c.hotspot_y), c.surface);
  }
}

// Makes each cursor twice with the same pixels: a texture for Present to draw and a plain surface
// for the device cursor. The record gets both or neither.
HRESULT WindowWinD3D::MakeCursorTexture(HCURSOR cursor, CursorTexture* record, bool hardware_size) {
  ReleaseInto(record->surface);
  ReleaseInto(record->texture);
  if (!device)
    return E_FAIL;
  ICONINFO icon{};
  if (!cursor || !GetIconInfo(cursor, &icon))
    return E_FAIL;
  HRESULT result = E_FAIL;
  HDC dc = CreateCompatibleDC(nullptr);
  BITMAP mask_info{};
  if (dc && icon.hbmMask && GetObjectW(icon.hbmMask, sizeof mask_info, &mask_info)) {
    const int w = mask_info.bmWidth;
    const int mask_height = mask_info.bmHeight;
    // A monochrome cursor stacks its mask over its image.
    const bool monochrome = !icon.hbmColor;
    const int h = monochrome ? mask_height / 2 : mask_height;
    // A 32 by 32 device cursor is put in the top half of a 32 by 64 image. The rows below stay
    // transparent, and texture_height records the larger height.
    const int t = hardware_size && w == 32 && h == 32 ? 64 : h;
    // Asks for 32 bits a pixel, so rows need no padding and index as row * w + x. A partial read
    // counts as failure.
    auto read_rows = [&](HBITMAP bitmap, int height, std::vector<uint32_t>& rows) {
      BITMAPINFO header{};
      header.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
      header.bmiHeader.biWidth = w;
      header.bmiHeader.biHeight = height;  // bottom-up
      header.bmiHeader.biPlanes = 1;
      header.bmiHeader.biBitCount = 32;
      header.bmiHeader.biCompression = BI_RGB;
      rows.assign(static_cast<size_t>(w) * height, 0);
      return GetDIBits(dc, bitmap, 0, static_cast<UINT>(height), rows.data(), &header, DIB_RGB_COLORS) ==
             height;
    };
    std::vector<uint32_t> mask, image;
    const bool read = w > 0 && h > 0 && read_rows(icon.hbmMask, mask_height, mask) &&
                      (monochrome || read_rows(icon.hbmColor, h, image));
    if (read &&
        device->CreateTexture(static_cast<UINT>(w), static_cast<UINT>(t), 1, 0, D3DFMT_A8R8G8B8,
                              D3DPOOL_MANAGED, &record->texture, nullptr) == D3D_OK &&
        device->CreateOffscreenPlainSurface(static_cast<UINT>(w), static_cast<UINT>(t), D3DFMT_A8R8G8B8,
                                            D3DPOOL_SCRATCH, &record->surface, nullptr) == D3D_OK) {
      D3DLOCKED_RECT a{}, b{};
      if (record->texture->LockRect(0, &a, nullptr, 0) == D3D_OK) {
        if (record->surface->LockRect(&b, nullptr, 0) == D3D_OK) {
          for (int y = 0; y < t; ++y) {
            auto* ra = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(a.pBits) + static_cast<size_t>(y) * a.Pitch);
            auto* rb = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(b.pBits) + static_cast<size_t>(y) * b.Pitch);
            for (int x = 0; x < w; ++x) {
              uint32_t value = 0;
              if (y < h) {
                // Rows came bottom-up; a monochrome image is the mask's lower half.
                const size_t m_row = static_cast<size_t>(mask_height - 1 - y);
                const size_t c_row = static_cast<size_t>(h - 1 - y);
                const uint32_t m = mask[m_row * w + x];
                const uint32_t c = monochrome ? mask[c_row * w + x] : image[c_row * w + x];
                // Three cases: mask 0 takes the image's colour, mask and image both set would
                // invert the screen, and mask alone leaves the pixel fully transparent.
                if (m == 0)
                  value = c | 0xFF000000u;  // opaque colour
                else if (c != 0)
                  value = m | 0xFF000000u;  // inverting: shown white
              }
              ra[x] = rb[x] = value;
            }
          }
          record->surface->UnlockRect();
          result = S_OK;
        }
        record->texture->UnlockRect(0);
      }
    }
    if (result == S_OK) {
      record->hotspot_x = static_cast<int32_t>(icon.xHotspot);
      record->hotspot_y = static_cast<int32_t>(icon.yHotspot);
      record->width = w;
      record->texture_height = t;
    } else {
      ReleaseInto(record->surface);
      ReleaseInto(record->texture);
    }
  }
  if (dc)
    DeleteDC(dc);
  // GetIconInfo makes copies of the bitmaps that the caller has to delete, on failure as well.
  if (icon.hbmMask)
    DeleteObject(icon.hbmMask);
  if (icon.hbmColor)
    DeleteObject(icon.hbmColor);
  return result;
}

// Makes at most one handle per device; ReleaseStereo clears it before the device goes. The output
// itself is turned on later, by Present.
void WindowWinD3D::InitStereo() {
  if (!GetDirect3DProbe().stereo_available || !device || stereo_handle)
    return;
  StereoHandle handle = nullptr;
  if (NvAPI_Stereo_CreateHandleFromIUnknown(device, &handle) == NVAPI_OK)
    stereo_handle = handle;
  NvU8 enabled = 0;
  NvAPI_Stereo_IsEnabled(&enabled);
}

HRESULT WindowWinD3D::ActivateStereo() {
  const NvAPI_Status status = NvAPI_Stereo_Activate(stereo_handle);
  if (status != NVAPI_OK)
    return E_FAIL;
  NvAPI_Stereo_SetConvergence(stereo_handle, std::bit_cast<float>(kStereoConvergenceBits));
  stereo_active = true;
  return S_OK;
}

// Deactivation needs the handle, so it comes before the handle is destroyed. Clearing the flag
// lets Present activate the next device.
void WindowWinD3D::ReleaseStereo() {
  if (stereo_active) {
    NvAPI_Stereo_Deactivate(stereo_handle);
    stereo_active = false;
  }
  if (stereo_handle) {
    NvAPI_Stereo_DestroyHandle(stereo_handle);
    stereo_handle = nullptr;
  }
}

// False leaves the drawing to the caller; true means the bitmap is dealt with here, even if a
// surface could not be made. It takes only a nearly opaque quad with a corner at the origin that
// fills the window in width or height: 1920 by 800 in a 1920 by 1080 window will do.
bool WindowWinD3D::DrawStereoImage(const Quad& quad, Bitmap* bitmap) {
  const float* v = quad.v;
  const float w = v[6] - v[9], h = v[1] - v[10];
  if (!device || !bitmap->stereo() || !GetDirect3DProbe().stereo_available || v[2] != 0 || v[9] != 0 ||
      v[10] != 0 || !(w >= bounds.width || h >= bounds.height) || opacity < 0.99f)
    return false;
  // Keeps the drawing order: quads queued earlier must not end up over the picture copied below.
  FlushQuads();
  PrepareStereoImage(bitmap);
  BuildStereoSurface();
  if (!stereo_image.side_by_side)
    return true;
  IDirect3DSurface9* back = nullptr;
  if (device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back) != D3D_OK || !back)
    return true;
  D3DSURFACE_DESC desc{};
  back->GetDesc(&desc);
  const RECT whole{0, 0, static_cast<LONG>(desc.Width), static_cast<LONG>(desc.Height)};
  // The whole source goes over, its header row included, since the driver looks for the signature
  // in the back buffer.
  device->StretchRect(stereo_image.side_by_side, nullptr, back, &whole, D3DTEXF_LINEAR);
  back->Release();
  return true;
}

void WindowWinD3D::PrepareStereoImage(Bitmap* bitmap) {
  // The pixels are copied only when the bitmap changes; drawing the same one again reuses its
  // surfaces.
  if (stereo_bitmap.get() == bitmap)
    return;
  ReleaseStereoImage();
  const std::shared_ptr<BitmapBufferBase>& level = bitmap->GetLevelBuffer(0);
  if (!level || level->width() < 2 || level->height() < 1)
    return;
  // The picture holds both eyes side by side. An odd width loses its last column: 2001 gives two
  // halves of 1000.
  stereo_half_width = level->width() / 2;
  stereo_height = level->height();
  stereo_copy_width = stereo_half_width;
  stereo_copy_height = stereo_height;
  stereo_source_x = stereo_source_y = 0;
  auto make_half = [&](int offset, IDirect3DSurface9** out) {
    if (device->CreateOffscreenPlainSurface(static_cast<UINT>(stereo_half_width), static_cast<UINT>(stereo_height),
                                            D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, out, nullptr) != D3D_OK) {
      *out = nullptr;
      return;
    }
    D3DLOCKED_RECT locked{};
    if ((*out)->LockRect(&locked, nullptr, 0) != D3D_OK)
      return;
    // Copied row by row because the surface's pitch may be larger than the 4 bytes a pixel of the
    // half.
    for (int y = 0; y < stereo_height; ++y)
      std::memcpy(static_cast<uint8_t*>(locked.pBits) + static_cast<size_t>(y) * locked.Pitch,
                  level->Row(y) + offset, static_cast<size_t>(stereo_half_width) * 4);
    (*out)->UnlockRect();
  };
  make_half(0, &stereo_image.left);
  make_half(stereo_half_width, &stereo_image.right);
  stereo_image.side_by_side_dirty = true;
  stereo_bitmap = BitmapPtr(bitmap);
}

// Both halves lose the crop: with halves of 1000 and a crop of 40, e is 960 and the surface 1920
// wide. One extra row at the bottom carries the header. An early return on failure leaves the
// dirty flag set, so the next draw tries again.
void WindowWinD3D::BuildStereoSurface() {
  if (!stereo_image.side_by_side_dirty || !stereo_image.left || !stereo_image.right)
    return;
  ReleaseInto(stereo_image.side_by_side);
  const int e = stereo_half_width - stereo_eye_crop;
  if (e <= 0)
    return;
  if (device->CreateOffscreenPlainSurface(static_cast<UINT>(2 * e), static_cast<UINT>(stereo_height + 1),
                                          D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &stereo_image.side_by_side,
                                          nullptr) != D3D_OK) {
    stereo_image.side_by_side = nullptr;
    return;
  }
  // The driver shows the right half to the left eye: the left picture, its
  // inner crop cut, goes right.
  const RECT left_part{stereo_eye_crop, 0, stereo_eye_crop + e, stereo_height};
  const RECT right_half{e, 0, 2 * e, stereo_height};
  device->StretchRect(stereo_image.left, &left_part, stereo_image.side_by_side, &right_half, D3DTEXF_LINEAR);
  const RECT right_part{0, 0, e, stereo_height};
  const RECT left_half{0, 0, e, stereo_height};
  device->StretchRect(stereo_image.right, &right_part, stereo_image.side_by_side, &left_half, D3DTEXF_LINEAR);
  D3DLOCKED_RECT locked{};
  if (stereo_image.side_by_side->LockRect(&locked, nullptr, 0) == D3D_OK) {
    // The first row past the picture. It is filled first, so the bytes after the header have a
    // known value.
    auto* last = static_cast<uint8_t*>(locked.pBits) + static_cast<size_t>(stereo_height) * locked.Pitch;
    std::memset(last, 0xFF, static_cast<size_t>(locked.Pitch));
    const uint32_t header[5] = {kStereoSignature, static_cast<uint32_t>(2 * e), static_cast<uint32_t>(stereo_height),
                                32, 2};
    std::memcpy(last, header, sizeof(header));
    stereo_image.side_by_side->UnlockRect();
  }
  stereo_image.side_by_side_dirty = false;
}

void WindowWinD3D::ReleaseStereoImage() {
  ReleaseInto(stereo_image.left);
  ReleaseInto(stereo_image.right);
  ReleaseInto(stereo_image.side_by_side);
  // Forgetting the bitmap makes PrepareStereoImage copy it again, even if the same one comes next.
  stereo_bitmap = nullptr;
}

// Null while the bitmap is not loaded, so callers have to be ready to go without a texture.
BitmapTextureInstance* WindowWinD3D::CreateTexture(uint32_t serial, Bitmap* bitmap, int level) {
  if (!bitmap || bitmap->state() != Bitmap::kLoaded)
    return nullptr;
  return new BitmapTextureWinD3D(this, serial, bitmap, level);
}

VertexBufferInstance* WindowWinD3D::CreateVertexBuffer(const VertexBuffer& data, uint32_t resource_id) {
  return new VertexBufferD3D(this, data, resource_id);
}

}  // namespace lumetra
