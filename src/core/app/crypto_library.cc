#include "src/core/app/crypto_library.h"

#include <dlfcn.h>

#include <cstdio>
#include <mutex>
#include <string>

namespace lumetra {
namespace {

constexpr char kLibraryName[] = "libovcrypto.so";

struct LoadState {
  std::once_flag once;
  bool usable = false;
  CryptoApi api;
  std::string error;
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

// Beside the library (or program) this code is linked into.
std::string LibraryPath() {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(&LibraryPath), &info) || !info.dli_fname)
    return kLibraryName;
  const std::string self = info.dli_fname;
  const size_t slash = self.rfind('/');
  return slash == std::string::npos ? kLibraryName : self.substr(0, slash + 1) + kLibraryName;
}

void Load(LoadState& s) {
  const std::string path = LibraryPath();
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    const char* why = dlerror();
    s.error = "cannot load " + path + ": " + (why ? why : "unknown error");
  } else if (!Bind(library, "OvcSha256", &s.api.Sha256) ||
             !Bind(library, "OvcHmacSha256", &s.api.HmacSha256) ||
             !Bind(library, "OvcRandomBytes", &s.api.RandomBytes) ||
             !Bind(library, "OvcAes256GcmSeal", &s.api.Aes256GcmSeal) ||
             !Bind(library, "OvcAes256GcmOpen", &s.api.Aes256GcmOpen) ||
             !Bind(library, "OvcEd25519Verify", &s.api.Ed25519Verify)) {
    s.error = path + " lacks a function the plug-in calls";
  } else {
    s.usable = true;
  }
  if (!s.usable)
    std::fprintf(stderr, "orvella: no digests, sealing or signature checks: %s\n",
                 s.error.c_str());
}

}  // namespace

const CryptoApi* Crypto() {
  LoadState& s = State();
  std::call_once(s.once, [&s] { Load(s); });
  return s.usable ? &s.api : nullptr;
}

}  // namespace lumetra
