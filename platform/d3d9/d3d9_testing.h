#pragma once

// What tests see of the Direct3D stand-in: the calls a device has served,
// its lost and regained states, and the adapter's answers.

#include <cstdint>
#include <vector>

#include "platform/d3d9/d3d9.h"

namespace ovd3d9 {

struct DeviceCounts {
  int draw_calls = 0;
  int triangles = 0;
  int vertex_constant_uploads = 0;
  int pixel_constant_uploads = 0;
  int texture_sets = 0;
  int clears = 0;
  int presents = 0;
  int resets = 0;
};
DeviceCounts GetDeviceCounts(IDirect3DDevice9* device);

// The device cursor: its image (not counted), hot spot, last position and
// whether it is shown.
struct CursorState {
  IDirect3DSurface9* image = nullptr;
  UINT hot_x = 0;
  UINT hot_y = 0;
  int x = 0;
  int y = 0;
  bool shown = false;
};
CursorState GetCursorState(IDirect3DDevice9* device);

// The device reports D3DERR_DEVICELOST (and draws nothing) until regained;
// it then reports D3DERR_DEVICENOTRESET until Reset.
void LoseDevice(IDirect3DDevice9* device);
void RegainDevice(IDirect3DDevice9* device);

// The one adapter, process-wide; Reset restores the defaults.
struct AdapterSettings {
  DWORD vendor_id = 0;
  // Quality levels of D3DMULTISAMPLE_NONMASKABLE; 0: not offered.
  DWORD multisample_quality_levels = 0;
  // This many of the next CreateDevice calls fail.
  int failing_device_creations = 0;
  // Direct3DCreate9 answers null.
  bool unavailable = false;
};
AdapterSettings& Adapter();
void ResetAdapter();

// One CreateDevice call: its parameters' multisampling and windowed flag.
struct DeviceCreation {
  D3DMULTISAMPLE_TYPE multisample_type;
  DWORD multisample_quality;
  BOOL windowed;
  UINT back_buffer_width;
  UINT back_buffer_height;
  DWORD behaviour;
  bool made;
};
std::vector<DeviceCreation>& DeviceCreations();

// Objects of the stand-in not yet released.
int LiveObjects();

}  // namespace ovd3d9
