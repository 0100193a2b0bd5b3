#pragma once

// The thread's error information object, which automation calls clear before
// they dispatch so a stale error is never reported for a new call.

#include "platform/com/unknown.h"

// {1CF2B120-547D-101B-8E65-08002B2BD119}
inline constexpr IID IID_IErrorInfo = {
    0x1cf2b120, 0x547d, 0x101b, {0x8e, 0x65, 0x08, 0x00, 0x2b, 0x2b, 0xd1, 0x19}};

struct IErrorInfo : IUnknown {
  using Base = IUnknown;
  static constexpr const IID& kIid = IID_IErrorInfo;

 protected:
  ~IErrorInfo() = default;
};

// Replaces the calling thread's error object (null clears it).
HRESULT SetErrorInfo(DWORD reserved, IErrorInfo* info);
// Hands the thread's error object to the caller and clears it; S_FALSE when
// there is none.
HRESULT GetErrorInfo(DWORD reserved, IErrorInfo** info);
