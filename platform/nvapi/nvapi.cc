#include "platform/nvapi/nvapi.h"

#include <atomic>

namespace ovp {
namespace {

std::atomic<bool> g_driver{false};
std::atomic<bool> g_initialized{false};
std::atomic<bool> g_stereo_enabled{false};

}  // namespace

void SetStereoDriverForTesting(bool present) {
  g_driver = present;
  g_initialized = false;
  g_stereo_enabled = false;
}

}  // namespace ovp

NvAPI_Status NvAPI_Initialize() {
  if (!ovp::g_driver)
    return NVAPI_NVIDIA_DEVICE_NOT_FOUND;
  ovp::g_initialized = true;
  return NVAPI_OK;
}

NvAPI_Status NvAPI_Stereo_Enable() {
  if (!ovp::g_initialized)
    return NVAPI_API_NOT_INITIALIZED;
  ovp::g_stereo_enabled = true;
  return NVAPI_OK;
}

NvAPI_Status NvAPI_Stereo_IsEnabled(NvU8* enabled) {
  if (!ovp::g_initialized)
    return NVAPI_API_NOT_INITIALIZED;
  if (!enabled)
    return NVAPI_ERROR;
  *enabled = ovp::g_stereo_enabled ? 1 : 0;
  return NVAPI_OK;
}
