#include <cstddef>
#include <cstdint>
#include <string>

#include "src/ie/http_request_ie.h"

// A server's header block, with the name to look up in front of it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string in(reinterpret_cast<const char*>(data), size);
  size_t split = in.find('\n');
  std::string name = split == std::string::npos ? "Content-Length" : in.substr(0, split);
  std::string block = split == std::string::npos ? in : in.substr(split + 1);
  std::string value;
  if (lumetra::HttpRequestIE::FindHeader(block, name, &value) &&
      (value.empty() || block.find(value) == std::string::npos))
    __builtin_trap();
  return 0;
}
