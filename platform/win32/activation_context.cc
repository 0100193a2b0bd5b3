/*
 * Keeps manifest texts by module and resource number, turns one into a context handle on request,
 * and tracks which context is innermost on each thread. A manifest must be registered before
 * CreateActCtxW can find it. Manifests and handles are shared by the whole process under one lock,
 * while the stack of activations is thread-local and needs none. Activations end in reverse order,
 * matched by cookie, and ActiveManifest reads the top of the stack.
 */
#include "platform/win32/activation_context.h"

#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace {

struct Context {
  std::string manifest;
};

struct Store {
  std::mutex lock;
  std::map<std::pair<HMODULE, WORD>, std::string> manifests;
  // Handles own their context; an activation shares it, so a context
  // released while active lives until it is deactivated.
  std::map<HANDLE, std::shared_ptr<Context>> handles;
};

Store& GetStore() {
  // Allocated once and not deleted, so calls made during process exit still find it.
  static Store* store = new Store;
  return *store;
}

struct Activation {
  ULONG_PTR cookie;
  std::shared_ptr<Context> context;
};

thread_local std::vector<Activation> t_active;
// Counted per thread: two threads may hold equal cookies, and each means something only on its own
// thread.
thread_local ULONG_PTR t_next_cookie = 1;

}  // namespace

HANDLE CreateActCtxW(const ACTCTXW* request) {
  constexpr DWORD kNeeded = ACTCTX_FLAG_RESOURCE_NAME_VALID | ACTCTX_FLAG_HMODULE_VALID;
  if (!request || (request->dwFlags & kNeeded) != kNeeded || !request->hModule)
    return INVALID_HANDLE_VALUE;
  uintptr_t name = reinterpret_cast<uintptr_t>(request->lpResourceName);
  // Only numbered resources are carried.
  if (name == 0 || name > 0xffff)
    return INVALID_HANDLE_VALUE;
  Store& store = GetStore();
  std::lock_guard<std::mutex> hold(store.lock);
  auto it = store.manifests.find({request->hModule, static_cast<WORD>(name)});
  if (it == store.manifests.end())
    return INVALID_HANDLE_VALUE;
  auto context = std::make_shared<Context>(Context{it->second});
  // The context's address serves as the handle, so two requests for one manifest give two handles.
  HANDLE handle = context.get();
  store.handles[handle] = std::move(context);
  return handle;
}

BOOL ActivateActCtx(HANDLE handle, ULONG_PTR* cookie) {
  if (!cookie)
    return FALSE;
  Store& store = GetStore();
  std::shared_ptr<Context> context;
  {
    std::lock_guard<std::mutex> hold(store.lock);
    auto it = store.handles.find(handle);
    if (it == store.handles.end())
      return FALSE;
    context = it->second;
  }
  *cookie = t_next_cookie++;
  t_active.push_back({*cookie, std::move(context)});
  return TRUE;
}

BOOL DeactivateActCtx(DWORD, ULONG_PTR cookie) {
  // A cookie that is not on top leaves the stack as it was.
  if (t_active.empty() || t_active.back().cookie != cookie)
    return FALSE;
  t_active.pop_back();
  return TRUE;
}

void ReleaseActCtx(HANDLE handle) {
  Store& store = GetStore();
  std::lock_guard<std::mutex> hold(store.lock);
  store.handles.erase(handle);
}

namespace ovp {

void RegisterManifestResource(HMODULE module, WORD id, std::string manifest) {
  Store& store = GetStore();
  std::lock_guard<std::mutex> hold(store.lock);
  // Registering again replaces the text for later contexts; those already made keep their copy.
  store.manifests[{module, id}] = std::move(manifest);
}

std::string ActiveManifest() {
  return t_active.empty() ? std::string() : t_active.back().context->manifest;
}

}  // namespace ovp
