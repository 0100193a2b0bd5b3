/*
 * Holds the process-wide choice of back end in one atomic pointer; while that is null, a
 * do-nothing back end made on first use answers instead.
 */
#include "platform/win32/window_backend.h"

#include <atomic>

namespace ovp {
namespace {

WindowBackend& Headless() {
  static auto* headless = new WindowBackend();
  return *headless;
}

std::atomic<WindowBackend*> g_backend{nullptr};

}  // namespace

WindowBackend& GetWindowBackend() {
  WindowBackend* backend = g_backend.load();
  return backend ? *backend : Headless();
}

WindowBackend* SetWindowBackend(WindowBackend* backend) {
  return g_backend.exchange(backend);
}

}  // namespace ovp
