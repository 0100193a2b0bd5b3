#pragma once

// BSTR: UTF-16 text preceded by its length in bytes (32 bits) and followed
// by a zero character that the length does not count. The length, not the
// terminator, ends the text, so a BSTR may hold zeros. A null BSTR is the
// empty string.

#include <string>
#include <string_view>
#include <utility>

#include "platform/com/com_types.h"

// A copy of |text| up to its terminator; null for null text.
BSTR SysAllocString(const OLECHAR* text);
// |length| characters copied from |text|, or left zero when |text| is null.
BSTR SysAllocStringLen(const OLECHAR* text, UINT length);
// |bytes| bytes copied from |data| (or zero), with a zero character after them.
BSTR SysAllocStringByteLen(const char* data, UINT bytes);
void SysFreeString(BSTR text);
UINT SysStringLen(BSTR text);
UINT SysStringByteLen(BSTR text);

namespace ovp {

// A BSTR made from program text; null only when memory ran out.
BSTR AllocBstr(std::u16string_view text);
// The whole text of |text|, zeros included.
std::u16string BstrToU16String(BSTR text);
std::u16string_view BstrView(BSTR text);

// Owns one BSTR and frees it.
class ScopedBstr {
 public:
  ScopedBstr() = default;
  explicit ScopedBstr(std::u16string_view text) : text_(AllocBstr(text)) {}
  ScopedBstr(const ScopedBstr&) = delete;
  ScopedBstr& operator=(const ScopedBstr&) = delete;
  ScopedBstr(ScopedBstr&& other) noexcept : text_(std::exchange(other.text_, nullptr)) {}
  ScopedBstr& operator=(ScopedBstr&& other) noexcept {
    Reset(std::exchange(other.text_, nullptr));
    return *this;
  }
  ~ScopedBstr() { SysFreeString(text_); }

  BSTR Get() const { return text_; }
  UINT Length() const { return SysStringLen(text_); }
  std::u16string ToU16String() const { return BstrToU16String(text_); }
  // Frees the held text and offers the slot as an out parameter.
  BSTR* Receive() {
    Reset(nullptr);
    return &text_;
  }
  void Reset(BSTR text) {
    SysFreeString(text_);
    text_ = text;
  }
  BSTR Release() { return std::exchange(text_, nullptr); }

 private:
  BSTR text_ = nullptr;
};

}  // namespace ovp
