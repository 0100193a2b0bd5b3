#pragma once

// libovcrypto.so (platform/crypto), loaded beside this library at the first
// call from any thread and kept for the process.

#include "platform/crypto/ovcrypto.h"

namespace lumetra {

struct CryptoApi {
  decltype(&OvcSha256) Sha256 = nullptr;
  decltype(&OvcHmacSha256) HmacSha256 = nullptr;
  decltype(&OvcRandomBytes) RandomBytes = nullptr;
  decltype(&OvcAes256GcmSeal) Aes256GcmSeal = nullptr;
  decltype(&OvcAes256GcmOpen) Aes256GcmOpen = nullptr;
  decltype(&OvcEd25519Verify) Ed25519Verify = nullptr;
};

// The library's functions, or null when it cannot be loaded (said once on
// standard error; every digest, seal and signature check then fails).
const CryptoApi* Crypto();

}  // namespace lumetra
