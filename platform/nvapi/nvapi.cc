/*
 * Answers the stereo calls from three process-wide flags and a set of live handles. Initialisation
 * succeeds only while a driver is switched on, and enabling, asking and creating a handle are
 * refused until it has. The calls that take a handle look only at the set, so a handle made
 * earlier keeps working after the driver is switched off. One mutex guards the set and the fields
 * of its handles; the flags are atomics, read without it.
 */
#include "platform/nvapi/nvapi.h"

#include <atomic>
#include <mutex>
#include <set>

namespace ovp {
namespace {

std::atomic<bool> g_driver{false};
std::atomic<bool> g_initialized{false};
std::atomic<bool> g_stereo_enabled{false};

struct Handle {
  bool active = false;
  float convergence = 0;
};

std::mutex& HandlesLock() {
  static std::mutex lock;
  return lock;
}

// Allocated once and not deleted, so static destructors that run at exit still find a valid set.
std::set<Handle*>& Handles() {
  static auto* handles = new std::set<Handle*>();
  return *handles;
}

// The live handle behind |h|, or null; call with the lock held.
Handle* Find(StereoHandle h) {
  // The pointer is compared with the set's entries and not read through, so null or an unknown
  // value just gives null.
  auto* handle = static_cast<Handle*>(h);
  return Handles().count(handle) ? handle : nullptr;
}

}  // namespace

bool IsStereoHandleActive(StereoHandle h) {
  std::lock_guard<std::mutex> hold(HandlesLock());
  Handle* handle = Find(h);
  return handle && handle->active;
}

float StereoHandleConvergence(StereoHandle h) {
  std::lock_guard<std::mutex> hold(HandlesLock());
  Handle* handle = Find(h);
  return handle ? handle->convergence : 0;
}

int LiveStereoHandles() {
  std::lock_guard<std::mutex> hold(HandlesLock());
  return static_cast<int>(Handles().size());
}

void SetStereoDriverForTesting(bool present) {
  // Handles already made stay in the set with their values; only the flags go back.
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

NvAPI_Status NvAPI_Stereo_CreateHandleFromIUnknown(IUnknown* device, StereoHandle* handle) {
  if (!ovp::g_initialized)
    return NVAPI_API_NOT_INITIALIZED;
  if (!device || !handle)
    return NVAPI_ERROR;
  std::lock_guard<std::mutex> hold(ovp::HandlesLock());
  // A new handle starts inactive with convergence 0.
  auto* h = new ovp::Handle();
  ovp::Handles().insert(h);
  *handle = h;
  return NVAPI_OK;
}

NvAPI_Status NvAPI_Stereo_DestroyHandle(StereoHandle handle) {
  std::lock_guard<std::mutex> hold(ovp::HandlesLock());
  ovp::Handle* h = ovp::Find(handle);
  if (!h)
    return NVAPI_ERROR;
  // Erased and freed under one hold of the lock, so no other call can find a handle that is being
  // deleted.
  ovp::Handles().erase(h);
  delete h;
  return NVAPI_OK;
}

NvAPI_Status NvAPI_Stereo_Activate(StereoHandle handle) {
  std::lock_guard<std::mutex> hold(ovp::HandlesLock());
  ovp::Handle* h = ovp::Find(handle);
  if (!h)
    return NVAPI_STEREO_NOT_INITIALIZED;
  h->active = true;
  return NVAPI_OK;
}

NvAPI_Status NvAPI_Stereo_Deactivate(StereoHandle handle) {
  std::lock_guard<std::mutex> hold(ovp::HandlesLock());
  ovp::Handle* h = ovp::Find(handle);
  if (!h)
    return NVAPI_STEREO_NOT_INITIALIZED;
  h->active = false;
  return NVAPI_OK;
}

NvAPI_Status NvAPI_Stereo_SetConvergence(StereoHandle handle, float convergence) {
  std::lock_guard<std::mutex> hold(ovp::HandlesLock());
  ovp::Handle* h = ovp::Find(handle);
  if (!h)
    return NVAPI_STEREO_NOT_INITIALIZED;
  h->convergence = convergence;
  return NVAPI_OK;
}
