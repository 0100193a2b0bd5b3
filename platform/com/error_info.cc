/*
 * Keeps one counted error object per thread; setting adds a reference, and getting passes the
 * slot's reference on without counting.
 */
#include "platform/com/error_info.h"

#include "platform/com/com_ptr.h"

namespace {
thread_local IErrorInfo* t_error_info = nullptr;
}  // namespace

HRESULT SetErrorInfo(DWORD, IErrorInfo* info) {
  if (info)
    info->AddRef();
  IErrorInfo* old = t_error_info;
  // Stored before the old object's Release, which may run code that uses this slot.
  t_error_info = info;
  if (old)
    old->Release();
  return S_OK;
}

HRESULT GetErrorInfo(DWORD, IErrorInfo** info) {
  if (!info)
    return E_INVALIDARG;
  *info = t_error_info;
  t_error_info = nullptr;
  return *info ? S_OK : S_FALSE;
}
