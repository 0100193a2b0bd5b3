#include <cstddef>
#include <cstdint>
#include <string>

#include "src/core/app/file_utils.h"

// Every name the file system can hold survives the trip to wide text and
// back, and so does its file URL.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string native(reinterpret_cast<const char*>(data), size);
  if (native.find('\0') != std::string::npos)
    return 0;
  const std::u16string wide = lumetra::NativeToPath(native);
  std::string back;
  if (!lumetra::PathToNative(wide, back) || back != native)
    __builtin_trap();
  if (!native.empty() && native[0] == '/' &&
      lumetra::FileUrlToPath(lumetra::PathToFileUrl(wide)) != wide)
    __builtin_trap();
  return 0;
}
