// The Direct3D object of the stand-in: one adapter on the primary monitor,
// whose devices are drawn by swr.

#include <cstring>

#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/d3d9_device.h"
#include "platform/d3d9/d3d9_testing.h"
#include "platform/win32/monitor.h"

namespace ovd3d9 {

namespace {

constexpr DWORD kMaxTextureSize = 4096;

// What the devices offer. The rasteriser runs on the processor, so the
// hardware-rasterisation bit stays clear: the renderer's automatic choice
// does not take this device, an explicit request does.
D3DCAPS9 DeviceCaps() {
  // Zeroed first, so a capability not set below reads as absent.
  D3DCAPS9 caps{};
  caps.DeviceType = D3DDEVTYPE_HAL;
  caps.DevCaps = D3DDEVCAPS_DRAWPRIMTLVERTEX;
  caps.TextureOpCaps = D3DTEXOPCAPS_SELECTARG1 | D3DTEXOPCAPS_MODULATE | D3DTEXOPCAPS_LERP;
  caps.MaxTextureWidth = caps.MaxTextureHeight = kMaxTextureSize;
  caps.MaxTextureBlendStages = 4;
  caps.MaxSimultaneousTextures = 4;
  caps.MaxStreams = 1;
  caps.VertexShaderVersion = kVertexShader11;
  caps.MaxVertexShaderConst = kVertexConstantCount;
  caps.PixelShaderVersion = kPixelShader20;
  caps.PS20Caps.NumTemps = 12;
  return caps;
}

class Direct3D9Impl : public RefCounted<IDirect3D9> {
 public:
  UINT GetAdapterCount() override { return 1; }

  HRESULT GetAdapterIdentifier(UINT adapter, DWORD, D3DADAPTER_IDENTIFIER9* out) override {
    if (adapter != 0 || !out)
      return D3DERR_INVALIDCALL;
    // Clearing the structure first keeps the strings terminated, since each copy below leaves the
    // last byte alone.
    std::memset(out, 0, sizeof(*out));
    std::strncpy(out->Driver, "ovd3d9", sizeof(out->Driver) - 1);
    std::strncpy(out->Description, "Orvella software rasteriser", sizeof(out->Description) - 1);
    out->VendorId = Adapter().vendor_id;
    return D3D_OK;
  }

  HMONITOR GetAdapterMonitor(UINT adapter) override {
    return adapter == 0 ? MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY) : nullptr;
  }

  HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT, DWORD, D3DRESOURCETYPE resource,
                            D3DFORMAT format) override {
    if (adapter != 0 || type != D3DDEVTYPE_HAL)
      return D3DERR_INVALIDCALL;
    // Both 32-bit formats work for surfaces and textures; L8 is accepted for textures only.
    const bool colour = format == D3DFMT_X8R8G8B8 || format == D3DFMT_A8R8G8B8;
    if (resource == D3DRTYPE_SURFACE && colour)
      return D3D_OK;
    if (resource == D3DRTYPE_TEXTURE && (colour || format == D3DFMT_L8))
      return D3D_OK;
    return D3DERR_NOTAVAILABLE;
  }

  HRESULT CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE type, D3DFORMAT, BOOL, D3DMULTISAMPLE_TYPE samples,
                                     DWORD* quality_levels) override {
    if (adapter != 0 || type != D3DDEVTYPE_HAL)
      return D3DERR_INVALIDCALL;
    // No multisampling counts as one level and is accepted whatever the settings say. For other
    // types a setting of 0 is written to the caller and then reported as not available.
    const DWORD levels = samples == D3DMULTISAMPLE_NONE ? 1 : Adapter().multisample_quality_levels;
    if (quality_levels)
      *quality_levels = levels;
    return levels > 0 ? D3D_OK : D3DERR_NOTAVAILABLE;
  }

  HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) override {
    if (adapter != 0 || type != D3DDEVTYPE_HAL || !caps)
      return D3DERR_INVALIDCALL;
    *caps = DeviceCaps();
    return D3D_OK;
  }

  // Past the null checks, each outcome adds one entry to DeviceCreations, so refused attempts are
  // listed too. The caller's pointer is cleared early and set only on success.
  HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND, DWORD behaviour, D3DPRESENT_PARAMETERS* parameters,
                       IDirect3DDevice9** out) override {
    if (!out || !parameters)
      return D3DERR_INVALIDCALL;
    *out = nullptr;
    // Filled in before the attempt, with the last field, made, false until a device exists.
    DeviceCreation record{parameters->MultiSampleType, parameters->MultiSampleQuality, parameters->Windowed,
                          parameters->BackBufferWidth, parameters->BackBufferHeight, behaviour, false};
    // Quality is an index below the number of levels: with 2 levels, 0 and 1 pass; with 0 levels
    // no quality does. Without multisampling the quality is ignored.
    const bool multisample_ok = parameters->MultiSampleType == D3DMULTISAMPLE_NONE ||
                                parameters->MultiSampleQuality < Adapter().multisample_quality_levels;
    if (adapter != 0 || type != D3DDEVTYPE_HAL || !multisample_ok || Adapter().failing_device_creations > 0) {
      // Each refusal uses up one planned failure, even when the arguments alone would have been
      // refused. A count of 2 therefore fails two calls, and a valid third one goes through.
      if (Adapter().failing_device_creations > 0)
        --Adapter().failing_device_creations;
      DeviceCreations().push_back(record);
      return D3DERR_NOTAVAILABLE;
    }
    auto* device = new DeviceImpl(DeviceCaps(), *parameters, behaviour);
    // The constructor cannot return an error, so ok() tells whether the implicit swap chain was
    // made. Release drops the reference the object was born with, which deletes it.
    if (!device->ok()) {
      device->Release();
      DeviceCreations().push_back(record);
      return D3DERR_OUTOFVIDEOMEMORY;
    }
    record.made = true;
    DeviceCreations().push_back(record);
    *out = device;
    return D3D_OK;
  }
};

}  // namespace

// The settings are shared by the whole process and read at each call, so a change also affects
// Direct3D objects that already exist.
AdapterSettings& Adapter() {
  static AdapterSettings settings;
  return settings;
}

// Restores the default settings and empties the creation list; devices already made are left as
// they are.
void ResetAdapter() {
  Adapter() = AdapterSettings();
  DeviceCreations().clear();
}

std::vector<DeviceCreation>& DeviceCreations() {
  static std::vector<DeviceCreation> creations;
  return creations;
}

}  // namespace ovd3d9

const char* GetDirectXVersion() {
  // The runtime this stand-in is: Direct3D 9.0c.
  return "4.09.00.0904";
}

// Returns null on a version mismatch or when the adapter is set unavailable. Otherwise the caller
// owns the object's first reference and must release it.
IDirect3D9* Direct3DCreate9(UINT sdk_version) {
  if (sdk_version != D3D_SDK_VERSION || ovd3d9::Adapter().unavailable)
    return nullptr;
  return new ovd3d9::Direct3D9Impl();
}
