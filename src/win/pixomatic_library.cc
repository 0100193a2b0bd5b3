/*
 * Loads the software renderer's shared library on demand and hands out a table of its functions.
 * LoadPixomatic records the outcome in one process-wide LoadState, so later calls return the same
 * table or null without opening the library again. A good load binds the names first, then starts
 * the library, then asks it for the features that decide the flush-to-zero setting. The state has
 * no lock, so calls must stay on one thread.
 */
#include "src/win/pixomatic_library.h"

#include <dlfcn.h>
#include <xmmintrin.h>

#include <cstdio>

#include "src/core/app/side_library.h"

namespace lumetra {

namespace {

constexpr char kLibraryName[] = "libpixomatic.so";
// The MXCSR flush-to-zero bit.
constexpr unsigned kFlushToZero = 0x8000;

struct LoadState {
  bool loaded = false;
  bool usable = false;
  PixomaticApi api{};
  std::string error;
  std::string path_override;
};

// Allocated once and not deleted, so the table pointers handed out stay valid during process exit.
LoadState& State() {
  static auto* state = new LoadState();
  return *state;
}

// The chain stops at the first name that fails, which can leave the table partly filled;
// LoadPixomatic returns the table only when the whole chain succeeded.
bool BindAll(void* l, PixomaticApi* a) {
  return BindSymbol(l, "_PixoStartup", &a->Startup) && BindSymbol(l, "_PixoGetCPUIDFeatures", &a->GetCPUIDFeatures) &&
         BindSymbol(l, "_PixoBufferOpen", &a->BufferOpen) && BindSymbol(l, "_PixoBufferLock", &a->BufferLock) &&
         BindSymbol(l, "_PixoBufferClose", &a->BufferClose) && BindSymbol(l, "_PixoBufferBlit", &a->BufferBlit) &&
         BindSymbol(l, "_PixoSetFrameBuffer", &a->SetFrameBuffer) && BindSymbol(l, "_PixoSetViewport", &a->SetViewport) &&
         BindSymbol(l, "_PixoSetStreamDefinition", &a->SetStreamDefinition) && BindSymbol(l, "_PixoSetStream", &a->SetStream) &&
         BindSymbol(l, "_PixoDrawPrimitiveStream", &a->DrawPrimitiveStream) &&
         BindSymbol(l, "_PixoBeginPrimitive", &a->BeginPrimitive) && BindSymbol(l, "_PixoEndPrimitive", &a->EndPrimitive) &&
         BindSymbol(l, "_PixoVertex3fv", &a->Vertex3fv) && BindSymbol(l, "_PixoTexCoord2fv", &a->TexCoord2fv) &&
         BindSymbol(l, "_PixoMakeArgb04f", &a->MakeArgb04f) && BindSymbol(l, "_PixoMakeArgb04fv", &a->MakeArgb04fv) &&
         BindSymbol(l, "_PixoDiffuse1up", &a->Diffuse1up) && BindSymbol(l, "_PixoClearViewport", &a->ClearViewport) &&
         BindSymbol(l, "_PixoSetTexture", &a->SetTexture) && BindSymbol(l, "_PixoSetTextureFilter", &a->SetTextureFilter) &&
         BindSymbol(l, "_PixoZDisable", &a->ZDisable) && BindSymbol(l, "_PixoSetZWrite", &a->SetZWrite) &&
         BindSymbol(l, "_PixoBlendEnable", &a->BlendEnable) && BindSymbol(l, "_PixoBlendDisable", &a->BlendDisable) &&
         BindSymbol(l, "_PixoSetSrcBlend", &a->SetSrcBlend) && BindSymbol(l, "_PixoSetDestBlend", &a->SetDestBlend) &&
         BindSymbol(l, "_PixoSetScissor", &a->SetScissor) && BindSymbol(l, "_PixoScissorEnable", &a->ScissorEnable) &&
         BindSymbol(l, "_PixoScissorDisable", &a->ScissorDisable) &&
         BindSymbol(l, "_PixoSetWorldTransformMatrix", &a->SetWorldTransformMatrix) &&
         BindSymbol(l, "_PixoSetProjectionTransformMatrix", &a->SetProjectionTransformMatrix) &&
         BindSymbol(l, "_PixoBlitARGB8888toARGB8888", &a->BlitARGB8888toARGB8888);
}

}  // namespace

std::string PixomaticPath() {
  return PathBesideThisLibrary(kLibraryName);
}

const PixomaticApi* LoadPixomatic() {
  LoadState& s = State();
  if (s.loaded)
    return s.usable ? &s.api : nullptr;
  // Set before the attempt, so a failed load is neither retried nor reported again until the
  // testing setter clears the flag.
  s.loaded = true;
  const std::string path = s.path_override.empty() ? PixomaticPath() : s.path_override;
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    // Reading dlerror clears it and it may return null, so it is called once and the result kept.
    const char* why = dlerror();
    s.error = "cannot load " + path + ": " + (why ? why : "unknown error");
  } else if (!BindAll(library, &s.api)) {
    s.error = path + " lacks a function the software renderer calls";
    // Kept loaded: the process may have bound some of it already.
  } else {
    s.usable = true;
    s.error.clear();
    s.api.Startup(0);
    uint32_t features[4] = {};
    s.api.GetCPUIDFeatures(features, 0);
    // The OR keeps the rounding mode and exception masks already in the register.
    if (features[0] & kPixoFeatureSse)
      _mm_setcsr(_mm_getcsr() | kFlushToZero);
  }
  if (!s.usable)
    std::fprintf(stderr, "orvella: the software renderer cannot draw: %s\n", s.error.c_str());
  return s.usable ? &s.api : nullptr;
}

// True once a load has been tried, even if it failed; a null from LoadPixomatic tells the two
// apart.
bool IsPixomaticLoaded() {
  return State().loaded;
}

const std::string& PixomaticLoadError() {
  return State().error;
}

// Pointers returned earlier refer to the same table, which the next load overwrites in place.
void SetPixomaticPathForTesting(const std::string& path) {
  LoadState& s = State();
  s.path_override = path;
  s.loaded = false;
  s.usable = false;
  s.error.clear();
}

}  // namespace lumetra
