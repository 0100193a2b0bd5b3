/*
 * Answers whether the Flash control can be created and which version it reports. The first query
 * makes one attempt under the mutex and keeps its outcome, failure included, for later queries. A
 * reset makes the next query try again.
 */
#include "src/core/app/flash_version.h"

#include <cstdio>
#include <mutex>

#include "platform/com/apartment.h"
#include "platform/com/class_registry.h"
#include "platform/com/com_ptr.h"
#include "src/ie/flash_control.h"

namespace lumetra {
namespace {

// Process-wide. Feed parsing asks from its own threads too, so the probe
// is guarded and makes sure the asking thread can create objects.
struct FlashProbe {
  std::string version = "unknown";
  bool pending = true;
  bool present = false;
};

FlashProbe& Probe() {
  static auto* probe = new FlashProbe();
  return *probe;
}
std::mutex& ProbeMutex() {
  static auto* mutex = new std::mutex();
  return *mutex;
}

// Under ProbeMutex.
void RunProbe() {
  FlashProbe& probe = Probe();
  if (!probe.pending)
    return;
  probe.pending = false;
  // S_FALSE, for a thread already initialized, also counts and needs its CoUninitialize; a thread
  // in another apartment mode fails here and must not be uninitialized.
  const bool initialized = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
  ovp::ComPtr<IShockwaveFlash> flash;
  if (FAILED(CoCreateInstance(CLSID_ShockwaveFlash, nullptr, CLSCTX_INPROC_SERVER,
                              IID_IShockwaveFlash, flash.PutVoid())) ||
      !flash) {
    if (initialized)
      CoUninitialize();
    return;
  }
  long number = 0;
  if (SUCCEEDED(flash->FlashVersion(&number))) {
    char text[32];
    // Version 11.2 arrives as 720898 and becomes "11.000030517578125": the minor number stays a
    // fraction of 65536.
    const int written = std::snprintf(text, sizeof text, "%.17g", number / 65536.0);
    if (written > 0 && written < static_cast<int>(sizeof text))
      probe.version = text;
  }
  probe.present = true;
  // The control must be released before CoUninitialize may close its apartment.
  flash = nullptr;
  if (initialized)
    CoUninitialize();
}

}  // namespace

bool GetFlashVersion(std::string& version) {
  std::lock_guard<std::mutex> hold(ProbeMutex());
  RunProbe();
  version = Probe().version;
  return Probe().present;
}

bool IsFlashInstalled() {
  std::lock_guard<std::mutex> hold(ProbeMutex());
  RunProbe();
  return Probe().present;
}

void ResetFlashProbeForTesting() {
  std::lock_guard<std::mutex> hold(ProbeMutex());
  Probe() = FlashProbe();
}

}  // namespace lumetra
