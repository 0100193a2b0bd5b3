#pragma once

// The NVIDIA driver interface calls the renderer makes to find stereoscopic
// output. There is no such driver here: the calls answer that no NVIDIA
// device is present, unless a test turns a stereo driver on. Any thread.

#include <cstdint>

typedef int32_t NvAPI_Status;
typedef uint8_t NvU8;

constexpr NvAPI_Status NVAPI_OK = 0;
constexpr NvAPI_Status NVAPI_ERROR = -1;
constexpr NvAPI_Status NVAPI_LIBRARY_NOT_FOUND = -2;
constexpr NvAPI_Status NVAPI_API_NOT_INITIALIZED = -4;
constexpr NvAPI_Status NVAPI_NVIDIA_DEVICE_NOT_FOUND = -6;
constexpr NvAPI_Status NVAPI_STEREO_NOT_INITIALIZED = -140;

typedef void* StereoHandle;
struct IUnknown;

// Must succeed before any other call does.
NvAPI_Status NvAPI_Initialize();
NvAPI_Status NvAPI_Stereo_Enable();
NvAPI_Status NvAPI_Stereo_IsEnabled(NvU8* enabled);
// A stereo handle for a Direct3D device; destroyed with DestroyHandle.
NvAPI_Status NvAPI_Stereo_CreateHandleFromIUnknown(IUnknown* device, StereoHandle* handle);
NvAPI_Status NvAPI_Stereo_DestroyHandle(StereoHandle handle);
NvAPI_Status NvAPI_Stereo_Activate(StereoHandle handle);
NvAPI_Status NvAPI_Stereo_Deactivate(StereoHandle handle);
NvAPI_Status NvAPI_Stereo_SetConvergence(StereoHandle handle, float convergence);

namespace ovp {

// Makes the calls behave as a stereo-capable driver would (true), or as no
// NVIDIA device at all (false, the default); forgets the initialisation.
void SetStereoDriverForTesting(bool present);
// What a handle was told: active, and its last convergence. Handles not yet
// destroyed.
bool IsStereoHandleActive(StereoHandle handle);
float StereoHandleConvergence(StereoHandle handle);
int LiveStereoHandles();

}  // namespace ovp
