#pragma once

// The probe's Direct3D runtime over the Direct3D 9 object of platform/d3d9:
// the adapter's identity, test devices on the desktop window, and the
// software back end's presentation test. StartPlatform installs it.
//
// Threading: the application thread.

#include <memory>

#include "platform/d3d9/d3d9.h"
#include "src/win/direct3d_probe.h"

namespace lumetra {

class Direct3D9Runtime : public Direct3DRuntime {
 public:
  // Null when Direct3DCreate9 makes no object.
  static std::unique_ptr<Direct3DRuntime> Create();
  explicit Direct3D9Runtime(IDirect3D9* object);
  ~Direct3D9Runtime() override;

  bool GetAdapterIdentity(AdapterIdentity* out) override;
  bool TestDevice(bool hardware_vertex_processing, Direct3DCaps* caps) override;
  bool TestPresentationDevice() override;
  bool SupportsRenderTargetFormat() override;
  IDirect3D9* object() override { return object_; }

 private:
  IDirect3D9* object_;
};

// The fields of a device's capabilities the probe reads.
Direct3DCaps ToDirect3DCaps(const D3DCAPS9& caps);

// Makes the probe's runtime maker Direct3D9Runtime::Create.
void InstallDirect3D9Runtime();

}  // namespace lumetra
