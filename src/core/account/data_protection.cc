/*
 * Turns text into a sealed, Base64-encoded form for storage and back again, under a 32-byte key
 * cached for the process. Both directions first call UserKey, which gives the cached key, reads
 * the key file or makes one; without a key neither yields any text. ProtectUserData converts to
 * UTF-8, seals and encodes, and UnprotectUserData takes the same steps backwards. The mutex guards
 * the cached key, while sealing and opening run outside it on a copy.
 */
#include "src/core/account/data_protection.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>

#include "src/core/app/app_data.h"
#include "src/core/app/crypto_library.h"
#include "src/core/app/instance_id.h"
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
  // One byte more than a key, so that a longer file gives itself away: it reads as 33 bytes and is
  // refused.
  char bytes[kKeySize + 1];
  ssize_t got = read(fd, bytes, sizeof(bytes));
  close(fd);
  if (got != static_cast<ssize_t>(kKeySize))
    return false;
  key.assign(bytes, kKeySize);
  return true;
}

bool MakeKeyFile(const std::string& path, std::string& key) {
  const CryptoApi* crypto = Crypto();
  std::string fresh(kKeySize, '\0');
  if (!crypto || !crypto->RandomBytes(reinterpret_cast<unsigned char*>(fresh.data()), fresh.size()))
    return false;
  // O_EXCL lets one process win when several start together; the others fail here, and UserKey
  // then reads the winner's file.
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0)
    return false;
  bool written = write(fd, fresh.data(), fresh.size()) == static_cast<ssize_t>(fresh.size());
  written = fsync(fd) == 0 && written;
  close(fd);
  // A partial file would fail the size check in ReadKeyFile and block O_EXCL from then on, so it
  // is removed. The key is handed out after the sync, as text sealed under a key that never
  // reached the disk could not be opened later.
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
  const CryptoApi* crypto = Crypto();
  // Five bytes of text need 12 + 5 + 16 = 33 bytes, which become 44 Base64 characters.
  std::string sealed(kNonceSize + plain.size() + kTagSize, '\0');
  if (!crypto || !crypto->Aes256GcmSeal(reinterpret_cast<const unsigned char*>(key.data()),
                                        plain.data(), plain.size(),
                                        reinterpret_cast<unsigned char*>(sealed.data())))
    return {};
  return Utf8ToWideString(Base64Encode(sealed));
}

std::optional<std::u16string> UnprotectUserData(const std::u16string& data) {
  std::string encoded;
  if (data.empty() || !WideToUtf8(data, encoded))
    return std::nullopt;
  const std::string key = UserKey();
  if (key.empty())
    return std::nullopt;
  const std::string sealed = Base64Decode(encoded);
  // An empty text seals to exactly 28 bytes. Anything shorter would make the unsigned subtraction
  // below wrap round.
  if (sealed.size() < kNonceSize + kTagSize)
    return std::nullopt;
  const CryptoApi* crypto = Crypto();
  std::string plain(sealed.size() - kNonceSize - kTagSize, '\0');
  size_t plain_size = 0;
  if (!crypto || !crypto->Aes256GcmOpen(reinterpret_cast<const unsigned char*>(key.data()),
                                        sealed.data(), sealed.size(),
                                        reinterpret_cast<unsigned char*>(plain.data()), &plain_size))
    return std::nullopt;
  plain.resize(plain_size);
  std::u16string text;
  if (!Utf8ToWide(text, plain))
    return std::nullopt;
  return text;
}

void ForgetUserKeyForTesting() {
  std::lock_guard<std::mutex> hold(key_mutex);
  user_key.clear();
}

}  // namespace lumetra
