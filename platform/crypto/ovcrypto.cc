/*
 * Wraps Crypto++ hashing, random bytes, AES-256-GCM and Ed25519 verification in C functions that
 * return 1 on success and 0 on failure. Library exceptions are caught inside the functions and
 * become 0, so they do not unwind into C callers. A null data pointer is accepted when its length
 * is zero. Sealing writes nonce, ciphertext and tag in that order, and opening expects the same
 * layout.
 */
#include "platform/crypto/ovcrypto.h"

#include <cryptopp/aes.h>
#include <cryptopp/filters.h>
#include <cryptopp/gcm.h>
#include <cryptopp/hmac.h>
#include <cryptopp/osrng.h>
#include <cryptopp/sha.h>
#include <cryptopp/xed25519.h>

namespace {

constexpr size_t kKeySize = 32;
constexpr size_t kNonceSize = 12;
constexpr size_t kTagSize = 16;

const CryptoPP::byte* Bytes(const void* data) {
  return static_cast<const CryptoPP::byte*>(data);
}

}  // namespace

extern "C" {

int OvcSha256(const void* data, size_t size, unsigned char digest[32]) {
  if (!digest || (!data && size))
    return 0;
  try {
    CryptoPP::SHA256().CalculateDigest(digest, Bytes(data), size);
    return 1;
  } catch (const CryptoPP::Exception&) {
    return 0;
  }
}

int OvcHmacSha256(const void* key, size_t key_size, const void* data, size_t size,
                  unsigned char digest[32]) {
  if (!digest || (!key && key_size) || (!data && size))
    return 0;
  try {
    CryptoPP::HMAC<CryptoPP::SHA256> hmac(Bytes(key), key_size);
    hmac.CalculateDigest(digest, Bytes(data), size);
    return 1;
  } catch (const CryptoPP::Exception&) {
    return 0;
  }
}

int OvcRandomBytes(unsigned char* out, size_t size) {
  if (!out && size)
    return 0;
  try {
    // The pool is local and seeded from the operating system, so calls share no generator state.
    CryptoPP::AutoSeededRandomPool random;
    random.GenerateBlock(out, size);
    return 1;
  } catch (const CryptoPP::Exception&) {
    return 0;
  }
}

int OvcAes256GcmSeal(const unsigned char key[32], const void* plain, size_t size,
                     unsigned char* out) {
  if (!key || !out || (!plain && size))
    return 0;
  try {
    CryptoPP::AutoSeededRandomPool random;
    // The nonce goes into the first 12 bytes of out before plain is read, so plain must not start
    // there. With the tag, out needs size + 28 bytes.
    random.GenerateBlock(out, kNonceSize);
    CryptoPP::GCM<CryptoPP::AES>::Encryption cipher;
    cipher.SetKeyWithIV(key, kKeySize, out, kNonceSize);
    // The source pumps its input during construction, so out is complete when this statement ends.
    // It also owns the filter, which owns the sink.
    CryptoPP::ArraySource(Bytes(plain), size, true,
                          new CryptoPP::AuthenticatedEncryptionFilter(
                              cipher, new CryptoPP::ArraySink(out + kNonceSize, size + kTagSize),
                              false, kTagSize));
    return 1;
  } catch (const CryptoPP::Exception&) {
    return 0;
  }
}

int OvcAes256GcmOpen(const unsigned char key[32], const void* sealed, size_t size,
                     unsigned char* out, size_t* plain_size) {
  if (!key || !sealed || !plain_size || size < kNonceSize + kTagSize ||
      (!out && size > kNonceSize + kTagSize))
    return 0;
  try {
    const CryptoPP::byte* bytes = Bytes(sealed);
    CryptoPP::GCM<CryptoPP::AES>::Decryption cipher;
    cipher.SetKeyWithIV(key, kKeySize, bytes, kNonceSize);
    // Cannot wrap, as size was checked to be at least 28; exactly 28 means an empty plaintext.
    const size_t length = size - kNonceSize - kTagSize;
    CryptoPP::ArraySink* sink = new CryptoPP::ArraySink(out, length);
    CryptoPP::AuthenticatedDecryptionFilter filter(
        cipher, sink, CryptoPP::AuthenticatedDecryptionFilter::DEFAULT_FLAGS, kTagSize);
    filter.Put(bytes + kNonceSize, size - kNonceSize);
    // The tag is checked here, and with the default flags a mismatch throws, giving 0. Plaintext
    // may already be in out by then, so callers may use it only after a return of 1.
    filter.MessageEnd();
    if (!filter.GetLastResult())
      return 0;
    *plain_size = static_cast<size_t>(sink->TotalPutLength());
    return 1;
  } catch (const CryptoPP::Exception&) {
    return 0;
  }
}

// key is the raw public key. A signature that does not match and a missing argument both give 0.
int OvcEd25519Verify(const unsigned char key[32], const void* message, size_t size,
                     const unsigned char signature[64]) {
  if (!key || !signature || (!message && size))
    return 0;
  try {
    CryptoPP::ed25519Verifier verifier(key);
    return verifier.VerifyMessage(Bytes(message), size, signature,
                                  CryptoPP::ed25519PrivateKey::SIGNATURE_LENGTH)
               ? 1
               : 0;
  } catch (const CryptoPP::Exception&) {
    return 0;
  }
}

}  // extern "C"
