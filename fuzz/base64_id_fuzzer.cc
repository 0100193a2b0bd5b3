#include <cstddef>
#include <cstdint>
#include <string>

#include "src/core/app/instance_id.h"

// Stored installation ids come back from a per-user file anyone can edit:
// decoding any text must be safe, and a 16-byte result must encode back to
// the canonical text that decodes to the same bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  std::string bytes = lumetra::Base64Decode(text);
  if (bytes.size() > size)
    __builtin_trap();
  if (bytes.size() == 16) {
    lumetra::InstanceIdBytes id;
    for (size_t i = 0; i < id.size(); ++i)
      id[i] = static_cast<uint8_t>(bytes[i]);
    std::string encoded = lumetra::Base64EncodeId(id);
    if (encoded.size() != 24 || lumetra::Base64Decode(encoded) != bytes)
      __builtin_trap();
  }
  return 0;
}
