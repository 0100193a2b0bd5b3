#include "src/win/pixomatic_library.h"

#include <dlfcn.h>
#include <xmmintrin.h>

#include <cstdio>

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

LoadState& State() {
  static auto* state = new LoadState();
  return *state;
}

template <typename F>
bool Bind(void* library, const char* name, F* out) {
  *out = reinterpret_cast<F>(dlsym(library, name));
  return *out != nullptr;
}

bool BindAll(void* l, PixomaticApi* a) {
  return Bind(l, "_PixoStartup", &a->Startup) && Bind(l, "_PixoGetCPUIDFeatures", &a->GetCPUIDFeatures) &&
         Bind(l, "_PixoBufferOpen", &a->BufferOpen) && Bind(l, "_PixoBufferLock", &a->BufferLock) &&
         Bind(l, "_PixoBufferClose", &a->BufferClose) && Bind(l, "_PixoBufferBlit", &a->BufferBlit) &&
         Bind(l, "_PixoSetFrameBuffer", &a->SetFrameBuffer) && Bind(l, "_PixoSetViewport", &a->SetViewport) &&
         Bind(l, "_PixoSetStreamDefinition", &a->SetStreamDefinition) && Bind(l, "_PixoSetStream", &a->SetStream) &&
         Bind(l, "_PixoDrawPrimitiveStream", &a->DrawPrimitiveStream) &&
         Bind(l, "_PixoBeginPrimitive", &a->BeginPrimitive) && Bind(l, "_PixoEndPrimitive", &a->EndPrimitive) &&
         Bind(l, "_PixoVertex3fv", &a->Vertex3fv) && Bind(l, "_PixoTexCoord2fv", &a->TexCoord2fv) &&
         Bind(l, "_PixoMakeArgb04f", &a->MakeArgb04f) && Bind(l, "_PixoMakeArgb04fv", &a->MakeArgb04fv) &&
         Bind(l, "_PixoDiffuse1up", &a->Diffuse1up) && Bind(l, "_PixoClearViewport", &a->ClearViewport) &&
         Bind(l, "_PixoSetTexture", &a->SetTexture) && Bind(l, "_PixoSetTextureFilter", &a->SetTextureFilter) &&
         Bind(l, "_PixoZDisable", &a->ZDisable) && Bind(l, "_PixoSetZWrite", &a->SetZWrite) &&
         Bind(l, "_PixoBlendEnable", &a->BlendEnable) && Bind(l, "_PixoBlendDisable", &a->BlendDisable) &&
         Bind(l, "_PixoSetSrcBlend", &a->SetSrcBlend) && Bind(l, "_PixoSetDestBlend", &a->SetDestBlend) &&
         Bind(l, "_PixoSetScissor", &a->SetScissor) && Bind(l, "_PixoScissorEnable", &a->ScissorEnable) &&
         Bind(l, "_PixoScissorDisable", &a->ScissorDisable) &&
         Bind(l, "_PixoSetWorldTransformMatrix", &a->SetWorldTransformMatrix) &&
         Bind(l, "_PixoSetProjectionTransformMatrix", &a->SetProjectionTransformMatrix) &&
         Bind(l, "_PixoBlitARGB8888toARGB8888", &a->BlitARGB8888toARGB8888);
}

}  // namespace

std::string PixomaticPath() {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(&PixomaticPath), &info) || !info.dli_fname)
    return kLibraryName;
  const std::string self = info.dli_fname;
  const size_t slash = self.rfind('/');
  return slash == std::string::npos ? kLibraryName : self.substr(0, slash + 1) + kLibraryName;
}

const PixomaticApi* LoadPixomatic() {
  LoadState& s = State();
  if (s.loaded)
    return s.usable ? &s.api : nullptr;
  s.loaded = true;
  const std::string path = s.path_override.empty() ? PixomaticPath() : s.path_override;
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) {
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
    if (features[0] & kPixoFeatureSse)
      _mm_setcsr(_mm_getcsr() | kFlushToZero);
  }
  if (!s.usable)
    std::fprintf(stderr, "orvella: the software renderer cannot draw: %s\n", s.error.c_str());
  return s.usable ? &s.api : nullptr;
}

bool IsPixomaticLoaded() {
  return State().loaded;
}

const std::string& PixomaticLoadError() {
  return State().error;
}

void SetPixomaticPathForTesting(const std::string& path) {
  LoadState& s = State();
  s.path_override = path;
  s.loaded = false;
  s.usable = false;
  s.error.clear();
}

}  // namespace lumetra
