/*
 * Answers the probe's questions through one Direct3D 9 object, which the runtime owns from
 * construction until its destructor releases it. The two test methods create a real device on the
 * desktop window and release it before returning, so nothing but the Direct3D object outlives a
 * test.
 */
#include "src/win/direct3d9_runtime.h"

#include "platform/win32/user.h"
#include "src/win/window_win_d3d.h"

namespace lumetra {

std::unique_ptr<Direct3DRuntime> Direct3D9Runtime::Create() {
  IDirect3D9* object = Direct3DCreate9(D3D_SDK_VERSION);
  if (!object)
    return nullptr;
  return std::make_unique<Direct3D9Runtime>(object);
}

// Takes over the caller's reference without adding one, and the pointer must not be null because
// the destructor releases it unconditionally.
Direct3D9Runtime::Direct3D9Runtime(IDirect3D9* object) : object_(object) {}

Direct3D9Runtime::~Direct3D9Runtime() {
  object_->Release();
}

// On failure out is left untouched, so callers must look at the result first.
bool Direct3D9Runtime::GetAdapterIdentity(AdapterIdentity* out) {
  D3DADAPTER_IDENTIFIER9 id{};
  if (object_->GetAdapterIdentifier(D3DADAPTER_DEFAULT, 0, &id) != D3D_OK)
    return false;
  out->vendor_id = id.VendorId;
  out->driver_version = id.DriverVersion;
  return true;
}

Direct3DCaps ToDirect3DCaps(const D3DCAPS9& c) {
  Direct3DCaps caps;
  caps.dev_caps = c.DevCaps;
  caps.max_streams = c.MaxStreams;
  caps.vertex_shader_version = c.VertexShaderVersion;
  caps.pixel_shader_version = c.PixelShaderVersion;
  caps.vs20_caps = c.VS20Caps.Caps;
  caps.vs20_dynamic_flow_control_depth = c.VS20Caps.DynamicFlowControlDepth;
  caps.vs20_num_temps = c.VS20Caps.NumTemps;
  caps.ps20_caps = c.PS20Caps.Caps;
  caps.ps20_num_temps = c.PS20Caps.NumTemps;
  caps.max_vertex_shader_const = c.MaxVertexShaderConst;
  caps.max_texture_width = c.MaxTextureWidth;
  caps.max_texture_height = c.MaxTextureHeight;
  return caps;
}

bool Direct3D9Runtime::TestDevice(bool hardware_vertex_processing, Direct3DCaps* caps) {
  D3DPRESENT_PARAMETERS parameters;
  InitPresentParameters(&parameters);
  // D3DCREATE_FPU_PRESERVE stops Direct3D from switching the calling thread's floating-point unit
  // to single precision, which would change double arithmetic elsewhere on that thread.
  const DWORD behaviour = (hardware_vertex_processing ? D3DCREATE_HARDWARE_VERTEXPROCESSING
                                                      : D3DCREATE_SOFTWARE_VERTEXPROCESSING) |
                          D3DCREATE_FPU_PRESERVE;
  IDirect3DDevice9* device = nullptr;
  if (object_->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, GetDesktopWindow(), behaviour, &parameters,
                            &device) != D3D_OK ||
      !device)
    return false;
  D3DCAPS9 c{};
  const bool read = device->GetDeviceCaps(&c) == D3D_OK;
  device->Release();
  // The caller's caps are written only after a successful read; a device that was created but gave
  // no capabilities counts as a failed test.
  if (read)
    *caps = ToDirect3DCaps(c);
  return read;
}

bool Direct3D9Runtime::TestPresentationDevice() {
  D3DPRESENT_PARAMETERS parameters{};
  parameters.Windowed = TRUE;
  parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
  // A lockable back buffer lets the processor write pixels into it directly. Back buffer width and
  // height stay 0, which in windowed mode means the size of the device window.
  parameters.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
  parameters.hDeviceWindow = GetDesktopWindow();
  IDirect3DDevice9* device = nullptr;
  if (object_->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, GetDesktopWindow(),
                            D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_FPU_PRESERVE, &parameters,
                            &device) != D3D_OK ||
      !device)
    return false;
  // The capabilities are read and not kept.
  D3DCAPS9 caps{};
  device->GetDeviceCaps(&caps);
  device->Release();
  return true;
}

bool Direct3D9Runtime::SupportsRenderTargetFormat() {
  return object_->CheckDeviceFormat(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DUSAGE_RENDERTARGET,
                                    D3DRTYPE_SURFACE, D3DFMT_X8R8G8B8) == D3D_OK;
}

// Only the function is stored; no Direct3D object is made until the probe calls it.
void InstallDirect3D9Runtime() {
  SetDirect3DRuntimeMaker(&Direct3D9Runtime::Create);
}

}  // namespace lumetra
