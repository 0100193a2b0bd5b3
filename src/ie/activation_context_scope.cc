/*
 * Ties a Win32 activation context to an object's lifetime: the constructor creates it from a
 * module's manifest resource and activates it, and the destructor undoes both in reverse.
 * RegisterLibraryManifest supplies the manifest under the same resource id, so a module that gets
 * its manifest this way must be registered before a scope is built on it.
 */
#include "src/ie/activation_context_scope.h"

#include "platform/win32/activation_context.h"
#include "src/ie/dll_module.h"

namespace lumetra {
namespace {

constexpr WORD kManifestResourceId = 2;

constexpr char kLibraryManifest[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<assembly xmlns=\"urn:schemas-microsoft-com:asm.v1\" manifestVersion=\"1.0\">\n"
    "  <assemblyIdentity name=\"orvella.lumetra\" version=\"1.11.5.29501\" type=\"win32\"\n"
    "                    processorArchitecture=\"*\"/>\n"
    "  <description>Orvella for IE</description>\n"
    "  <dependency>\n"
    "    <dependentAssembly>\n"
    "      <assemblyIdentity type=\"win32\" name=\"Microsoft.Windows.Common-Controls\"\n"
    "                        version=\"6.0.0.0\" processorArchitecture=\"*\"\n"
    "                        publicKeyToken=\"6595b64144ccf1df\" language=\"*\"/>\n"
    "    </dependentAssembly>\n"
    "  </dependency>\n"
    "</assembly>\n";

}  // namespace

void RegisterLibraryManifest(HMODULE module) {
  ovp::RegisterManifestResource(module, kManifestResourceId, kLibraryManifest);
}

ActivationContextScope::ActivationContextScope() : ActivationContextScope(GetModuleInstance()) {}

ActivationContextScope::ActivationContextScope(HMODULE module) {
  ACTCTXW request = {};
  request.cbSize = sizeof request;
  // These flags make CreateActCtxW read hModule and lpResourceName; without them both fields are
  // ignored.
  request.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID | ACTCTX_FLAG_HMODULE_VALID;
  request.lpResourceName = MAKEINTRESOURCEW(kManifestResourceId);
  request.hModule = module;
  context_ = CreateActCtxW(&request);
  // A context that was created but not activated keeps its handle for the destructor to release;
  // the zero cookie marks that there is nothing to deactivate.
  if (context_ != INVALID_HANDLE_VALUE && !ActivateActCtx(context_, &cookie_))
    cookie_ = 0;
}

ActivationContextScope::~ActivationContextScope() {
  if (context_ == INVALID_HANDLE_VALUE)
    return;
  // Windows expects this on the activating thread and in reverse order of activation, so scopes
  // must nest.
  if (cookie_)
    DeactivateActCtx(0, cookie_);
  ReleaseActCtx(context_);
}

bool ActivationContextScope::active() const {
  return context_ != INVALID_HANDLE_VALUE && cookie_ != 0;
}

}  // namespace lumetra
