#include "platform/com/bstr.h"

#include <cstdlib>
#include <limits>

namespace {

// The prefix is kept 8 bytes long so the text stays aligned for any reader;
// the byte length sits in its last four bytes, just before the text.
constexpr size_t kPrefix = 8;
constexpr size_t kMaxBytes = std::numeric_limits<uint32_t>::max() - kPrefix - sizeof(OLECHAR);

BSTR AllocBytes(const void* data, size_t bytes) {
  if (bytes > kMaxBytes)
    return nullptr;
  // Room for the terminator and for an odd byte length to be terminated too.
  char* block = static_cast<char*>(std::malloc(kPrefix + bytes + 2 * sizeof(OLECHAR)));
  if (!block)
    return nullptr;
  uint32_t length = static_cast<uint32_t>(bytes);
  std::memcpy(block + kPrefix - sizeof length, &length, sizeof length);
  char* text = block + kPrefix;
  if (data)
    std::memcpy(text, data, bytes);
  else
    std::memset(text, 0, bytes);
  std::memset(text + bytes, 0, 2 * sizeof(OLECHAR));
  return reinterpret_cast<BSTR>(text);
}

uint32_t ByteLength(BSTR text) {
  uint32_t length;
  std::memcpy(&length, reinterpret_cast<char*>(text) - sizeof length, sizeof length);
  return length;
}

}  // namespace

BSTR SysAllocString(const OLECHAR* text) {
  if (!text)
    return nullptr;
  return SysAllocStringLen(text, static_cast<UINT>(std::char_traits<char16_t>::length(text)));
}

BSTR SysAllocStringLen(const OLECHAR* text, UINT length) {
  return AllocBytes(text, static_cast<size_t>(length) * sizeof(OLECHAR));
}

BSTR SysAllocStringByteLen(const char* data, UINT bytes) {
  return AllocBytes(data, bytes);
}

void SysFreeString(BSTR text) {
  if (text)
    std::free(reinterpret_cast<char*>(text) - kPrefix);
}

UINT SysStringLen(BSTR text) {
  return text ? ByteLength(text) / sizeof(OLECHAR) : 0;
}

UINT SysStringByteLen(BSTR text) {
  return text ? ByteLength(text) : 0;
}

namespace ovp {

BSTR AllocBstr(std::u16string_view text) {
  if (text.size() > kMaxBytes / sizeof(OLECHAR))
    return nullptr;
  return SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
}

std::u16string_view BstrView(BSTR text) {
  return text ? std::u16string_view(text, SysStringLen(text)) : std::u16string_view();
}

std::u16string BstrToU16String(BSTR text) {
  return std::u16string(BstrView(text));
}

}  // namespace ovp
