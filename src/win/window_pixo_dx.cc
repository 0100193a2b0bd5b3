/*
 * Shows the software-drawn frame through a Direct3D 9 swap chain instead of a device-context blit,
 * while drawing itself stays with WindowPixo. WM_CREATE makes the device, and WM_SIZE or a device
 * reset makes the chain and takes its back buffer. Present locks that buffer, copies the frame in
 * and presents the chain. The surface belongs to the chain and the chain to the device, so they
 * are released in that order.
 */
#include "src/win/window_pixo_dx.h"

#include <algorithm>

#include "platform/win32/monitor.h"
#include "platform/win32/user.h"
#include "src/core/app/storage.h"
#include "src/win/direct3d_probe.h"
#include "src/win/pixomatic_library.h"

namespace lumetra {

namespace {

// Nulling the pointer makes a repeated release harmless, as when the destructor follows
// WM_DESTROY.
template <typename T>
void ReleaseInto(T*& p) {
  if (p) {
    p->Release();
    p = nullptr;
  }
}

// Null when the probe holds no presentation; the window then has no device and BeginFrame returns
// false.
IDirect3D9* PresentationObject() {
  const Direct3DProbe& probe = GetDirect3DProbe();
  return probe.presentation ? probe.presentation->object() : nullptr;
}

D3DPRESENT_PARAMETERS WindowedParameters(HWND window) {
  D3DPRESENT_PARAMETERS p{};
  p.Windowed = TRUE;
  p.SwapEffect = D3DSWAPEFFECT_DISCARD;
  p.BackBufferFormat = D3DFMT_UNKNOWN;
  // Present locks the back buffer to write pixels, which Direct3D refuses without this flag. The
  // size stays 0, so Direct3D takes it from the window's client area.
  p.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
  p.hDeviceWindow = window;
  return p;
}

}  // namespace

void WindowPixoDX::init() {
  InitSoftwarePresentation();
}

bool WindowPixoDX::TestSystem() {
  return TestSoftwarePresentation();
}

WindowPixoDX::WindowPixoDX(WindowController* controller)
    : WindowPixo(controller, kRendererPixoDx) {
  init();
  std::u16string value;
  if (Storage::Instance().Get(Storage::kPrefs, u"LocalConfig", u"Windowed", value)) {
    if (value == u"true")
      exclusive = windowed_setting = true;
    else if (value == u"false")
      exclusive = false;
  }
}

WindowPixoDX::~WindowPixoDX() {
  if (native_window) {
    // Destroyed here so that WM_DESTROY still reaches this class's HandleMessage; in the base
    // destructor it would no longer do so. The null handle keeps the base from destroying it
    // again.
    DestroyWindow(native_window);
    native_window = nullptr;
  }
  ReleaseDevice();
}

void WindowPixoDX::ReleaseDevice() {
  ReleaseInto(surface);
  ReleaseInto(swap_chain);
  ReleaseInto(device);
}

LRESULT WindowPixoDX::HandleMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_CREATE:
      native_window = hwnd;
      CreateDevice();
      break;
    case WM_SIZE:
      if (!exclusive)
        CreateSwapChain();
      break;
    case WM_DESTROY:
      ReleaseDevice();
      break;
  }
  return WindowPixo::HandleMessage(hwnd, msg, wParam, lParam);
}

void WindowPixoDX::CreateDevice() {
  IDirect3D9* d3d = PresentationObject();
  if (!d3d)
    return;
  D3DPRESENT_PARAMETERS p = WindowedParameters(native_window);
  if (exclusive) {
    p.Windowed = FALSE;
    p.BackBufferFormat = D3DFMT_X8R8G8B8;
    p.BackBufferWidth = static_cast<UINT>(bounds.width);
    p.BackBufferHeight = static_cast<UINT>(bounds.height);
    p.PresentationInterval = D3DPRESENT_INTERVAL_ONE;
  }
  // Adapter 0 remains the choice if none drives the window's monitor.
  UINT adapter = 0;
  HMONITOR monitor = MonitorFromWindow(native_window, MONITOR_DEFAULTTONEAREST);
  for (UINT i = 0; i < d3d->GetAdapterCount(); ++i) {
    if (d3d->GetAdapterMonitor(i) == monitor) {
      adapter = i;
      break;
    }
  }
  constexpr DWORD kBehaviour = D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_FPU_PRESERVE;
  if (d3d->CreateDevice(adapter, D3DDEVTYPE_HAL, native_window, kBehaviour, &p, &device) != D3D_OK) {
    device = nullptr;
    // The second try is windowed whatever the first was. The parameters are filled anew, as
    // CreateDevice may have changed them.
    p = WindowedParameters(native_window);
    if (d3d->CreateDevice(adapter, D3DDEVTYPE_HAL, native_window, kBehaviour, &p, &device) != D3D_OK)
      device = nullptr;
  }
  if (device)
    ResetDevice();
}

void WindowPixoDX::ResetDevice() {
  if (!device)
    return;
  // Reset fails while an additional swap chain or its surface is still held, so both go first. If
  // it fails anyway they stay null and Present returns E_FAIL.
  ReleaseInto(surface);
  ReleaseInto(swap_chain);
  D3DPRESENT_PARAMETERS p = WindowedParameters(nullptr);
  p.BackBufferFormat = D3DFMT_UNKNOWN;
  if (device->Reset(&p) != D3D_OK)
    return;
  if (!exclusive)
    CreateSwapChain();
}

void WindowPixoDX::CreateSwapChain() {
  if (!device)
    return;
  // A chain's back buffer has a fixed size, so each WM_SIZE in windowed mode replaces the chain.
  ReleaseInto(surface);
  ReleaseInto(swap_chain);
  D3DPRESENT_PARAMETERS p = WindowedParameters(native_window);
  if (device->CreateAdditionalSwapChain(&p, &swap_chain) != D3D_OK || !swap_chain) {
    swap_chain = nullptr;
    return;
  }
  if (swap_chain->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &surface) == D3D_OK)
    device->SetRenderTarget(0, surface);
  else
    surface = nullptr;
}

bool WindowPixoDX::BeginFrame() {
  const bool drawable = WindowPixo::BeginFrame();
  if (!device)
    return false;
  const HRESULT s = device->TestCooperativeLevel();
  // A lost device can't be reset yet, so frames are skipped until it reports
  // D3DERR_DEVICENOTRESET.
  if (s == D3DERR_DEVICELOST)
    return false;
  if (s == D3DERR_DEVICENOTRESET)
    ResetDevice();
  return drawable;
}

HRESULT WindowPixoDX::Present() {
  FlushStream();
  if (!surface || !swap_chain || !frame_buffer)
    return E_FAIL;
  D3DSURFACE_DESC desc{};
  D3DLOCKED_RECT locked{};
  if (surface->GetDesc(&desc) != D3D_OK || surface->LockRect(&locked, nullptr, 0) != D3D_OK)
    return E_FAIL;
  // The window's size, kept inside both the frame buffer and the back
  // buffer (the window may have grown since the chain was made).
  const int32_t w = std::min({static_cast<int32_t>(bounds.width), frame_buffer->width,
                              static_cast<int32_t>(desc.Width)});
  const int32_t h = std::min({static_cast<int32_t>(bounds.height), frame_buffer->height,
                              static_cast<int32_t>(desc.Height)});
  // A window grown to 800 over a back buffer 640 wide copies 640 columns. A size of 0 copies
  // nothing, but the surface must still be unlocked.
  if (w > 0 && h > 0)
    pixo()->BlitARGB8888toARGB8888(locked.pBits, 0, 0, locked.Pitch, frame_buffer->pixels, 0, 0, w, h,
                                   frame_buffer->pitch);
  // The back buffer can't be presented while it is locked.
  surface->UnlockRect();
  return swap_chain->Present(nullptr, nullptr, nullptr, nullptr, 0);
}

}  // namespace lumetra
