#pragma once

// The plug-in's uses of Crypto++, behind a C interface in a library of their
// own (libovcrypto.so). The plug-in loads it at the first digest, seal or
// signature check: binding Crypto++'s tens of thousands of symbols costs
// every start-up a noticeable share, and most runs never need it.
//
// Every function is safe on any thread and returns 1 on success, 0 on
// failure (nothing written that the caller may use).

#include <stddef.h>

extern "C" {

// SHA-256 of |size| bytes into |digest|.
int OvcSha256(const void* data, size_t size, unsigned char digest[32]);
// HMAC-SHA-256 of the bytes under |key| into |digest|.
int OvcHmacSha256(const void* key, size_t key_size, const void* data, size_t size,
                  unsigned char digest[32]);
// |size| bytes from the operating system's random source.
int OvcRandomBytes(unsigned char* out, size_t size);
// AES-256-GCM with a fresh random 12-byte nonce and a 16-byte tag: |out|
// receives nonce, cipher text and tag, |size| + 28 bytes.
int OvcAes256GcmSeal(const unsigned char key[32], const void* plain, size_t size,
                     unsigned char* out);
// The reverse of OvcAes256GcmSeal: |out| (room for |size| - 28 bytes)
// receives the plain text when the tag checks; |*plain_size| its length.
int OvcAes256GcmOpen(const unsigned char key[32], const void* sealed, size_t size,
                     unsigned char* out, size_t* plain_size);
// Whether |signature| is the Ed25519 signature of the bytes under |key|.
int OvcEd25519Verify(const unsigned char key[32], const void* message, size_t size,
                     const unsigned char signature[64]);

}  // extern "C"
