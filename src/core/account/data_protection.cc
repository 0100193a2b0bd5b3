#include "src/core/account/data_protection.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>

#include <cryptopp/aes.h>
#include <cryptopp/base64.h>
#include <cryptopp/filters.h>
#include <cryptopp/gcm.h>
#include <cryptopp/osrng.h>

#include "src/core/app/app_data.h"
#include "src/core/app/string_utils.h"

namespace lumetra {

namespace {

constexpr size_t kKeySize = 32;
constexpr size_t kNonceSize = 12;
constexpr size_t kTagSize = 16;

std::mutex key_mutex;
std::string user_key;  // empty until read or made

bool ReadKeyFile(const std::string& path, std::string& key) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0)
    return false;
  char bytes[kKeySize + 1];
  ssize_t got = read(fd, bytes, sizeof(bytes));
  close(fd);
  if (got != static_cast<ssize_t>(kKeySize))
    return false;
  key.assign(bytes, kKeySize);
  return true;
}

bool MakeKeyFile(const std::string& path, std::string& key) {
  CryptoPP::AutoSeededRandomPool random;
  std::string fresh(kKeySize, '\0');
  random.GenerateBlock(reinterpret_cast<CryptoPP::byte*>(fresh.data()), fresh.size());
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0)
    return false;
  bool written = write(fd, fresh.data(), fresh.size()) == static_cast<ssize_t>(fresh.size());
  written = fsync(fd) == 0 && written;
  close(fd);
  if (!written) {
    unlink(path.c_str());
    return false;
  }
  key = std::move(fresh);
  return true;
}

// The user's key, read or made on first use; empty when neither works.
std::string UserKey() {
  std::lock_guard<std::mutex> hold(key_mutex);
  if (!user_key.empty())
    return user_key;
  std::string path;
  if (!WideToUtf8(AppData::Instance().GetProductFilePath(kUserKeyFileName), path) || path.empty())
    return {};
  std::string key;
  // Another process may make the file between the two calls; then read it.
  if (ReadKeyFile(path, key) || MakeKeyFile(path, key) || ReadKeyFile(path, key))
    user_key = key;
  return user_key;
}

}  // namespace

std::u16string ProtectUserData(const std::u16string& text) {
  const std::string key = UserKey();
  if (key.empty())
    return {};
  std::string plain;
  if (!WideToUtf8(text, plain))
    return {};
  try {
    CryptoPP::AutoSeededRandomPool random;
    CryptoPP::byte nonce[kNonceSize];
    random.GenerateBlock(nonce, sizeof(nonce));
    CryptoPP::GCM<CryptoPP::AES>::Encryption cipher;
    cipher.SetKeyWithIV(reinterpret_cast<const CryptoPP::byte*>(key.data()), key.size(), nonce,
                        sizeof(nonce));
    std::string sealed(reinterpret_cast<const char*>(nonce), sizeof(nonce));
    CryptoPP::StringSource(plain, true,
                           new CryptoPP::AuthenticatedEncryptionFilter(
                               cipher, new CryptoPP::StringSink(sealed), false, kTagSize));
    std::string encoded;
    CryptoPP::StringSource(sealed, true,
                           new CryptoPP::Base64Encoder(new CryptoPP::StringSink(encoded), false));
    return Utf8ToWideString(encoded);
  } catch (const CryptoPP::Exception&) {
    return {};
  }
}

std::optional<std::u16string> UnprotectUserData(const std::u16string& data) {
  std::string encoded;
  if (data.empty() || !WideToUtf8(data, encoded))
    return std::nullopt;
  const std::string key = UserKey();
  if (key.empty())
    return std::nullopt;
  try {
    std::string sealed;
    CryptoPP::StringSource(encoded, true,
                           new CryptoPP::Base64Decoder(new CryptoPP::StringSink(sealed)));
    if (sealed.size() < kNonceSize + kTagSize)
      return std::nullopt;
    CryptoPP::GCM<CryptoPP::AES>::Decryption cipher;
    cipher.SetKeyWithIV(reinterpret_cast<const CryptoPP::byte*>(key.data()), key.size(),
                        reinterpret_cast<const CryptoPP::byte*>(sealed.data()), kNonceSize);
    std::string plain;
    CryptoPP::AuthenticatedDecryptionFilter filter(
        cipher, new CryptoPP::StringSink(plain),
        CryptoPP::AuthenticatedDecryptionFilter::DEFAULT_FLAGS, kTagSize);
    filter.Put(reinterpret_cast<const CryptoPP::byte*>(sealed.data()) + kNonceSize,
               sealed.size() - kNonceSize);
    filter.MessageEnd();
    if (!filter.GetLastResult())
      return std::nullopt;
    std::u16string text;
    if (!Utf8ToWide(text, plain))
      return std::nullopt;
    return text;
  } catch (const CryptoPP::Exception&) {
    return std::nullopt;
  }
}

void ForgetUserKeyForTesting() {
  std::lock_guard<std::mutex> hold(key_mutex);
  user_key.clear();
}

}  // namespace lumetra
