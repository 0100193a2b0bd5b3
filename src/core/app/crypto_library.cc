/*
 * Loads the crypto library on first use and hands out a table of its functions. Crypto runs Load
 * under call_once, so threads that arrive together wait for one attempt, and a failure is final
 * for the process. The table is handed out only when every symbol was found.
 */
#include "src/core/app/crypto_library.h"

#include <dlfcn.h>

#include <cstdio>
#include <mutex>
#include <string>

#include "src/core/app/side_library.h"

namespace lumetra {
namespace {

constexpr char kLibraryName[] = "libovcrypto.so";

struct LoadState {
  std::once_flag once;
  bool usable = false;
  CryptoApi api;
};

LoadState& State() {
  // Never deleted, so the table stays valid for threads still running at exit.
  static auto* state = new LoadState();
  return *state;
}

void Load(LoadState& s) {
  const std::string path = PathBesideThisLibrary(kLibraryName);
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  std::string error;
  if (!library) {
    // dlerror clears its message when read, so it is called once and kept.
    const char* why = dlerror();
    error = "cannot load " + path + ": " + (why ? why : "unknown error");
  } else if (!BindSymbol(library, "OvcSha256", &s.api.Sha256) ||
             !BindSymbol(library, "OvcHmacSha256", &s.api.HmacSha256) ||
             !BindSymbol(library, "OvcRandomBytes", &s.api.RandomBytes) ||
             !BindSymbol(library, "OvcAes256GcmSeal", &s.api.Aes256GcmSeal) ||
             !BindSymbol(library, "OvcAes256GcmOpen", &s.api.Aes256GcmOpen) ||
             !BindSymbol(library, "OvcEd25519Verify", &s.api.Ed25519Verify)) {
    error = path + " lacks a function the plug-in calls";
  } else {
    s.usable = true;
  }
  if (!s.usable)
    std::fprintf(stderr, "orvella: no digests, sealing or signature checks: %s\n",
                 error.c_str());
}

}  // namespace

const CryptoApi* Crypto() {
  LoadState& s = State();
  std::call_once(s.once, [&s] { Load(s); });
  return s.usable ? &s.api : nullptr;
}

}  // namespace lumetra
