/*
 * Counts COM initialisations in thread-local state, so no lock is needed and each thread must
 * balance its own calls. The marshalling layer hears only of the first successful call and of the
 * release that brings the count back to zero.
 */
#include "platform/com/apartment.h"

#include "platform/com/marshal.h"

namespace {

struct ThreadComState {
  int count = 0;
  ovp::ApartmentKind kind = ovp::ApartmentKind::kNone;
};

thread_local ThreadComState t_com;

}  // namespace

HRESULT CoInitializeEx(LPVOID reserved, DWORD coinit) {
  if (reserved)
    return E_INVALIDARG;
  // Only this bit picks the model: 0x6 gives single-threaded, 0x4 multi-threaded.
  ovp::ApartmentKind kind = (coinit & COINIT_APARTMENTTHREADED)
                                ? ovp::ApartmentKind::kSingleThreaded
                                : ovp::ApartmentKind::kMultiThreaded;
  if (t_com.count == 0) {
    t_com.kind = kind;
    t_com.count = 1;
    ovp::internal::ApartmentStarted(kind == ovp::ApartmentKind::kSingleThreaded);
    return S_OK;
  }
  if (t_com.kind != kind)
    return RPC_E_CHANGED_MODE;
  ++t_com.count;
  return S_FALSE;
}

HRESULT CoInitialize(LPVOID reserved) {
  return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED);
}

void CoUninitialize() {
  // An unbalanced call is ignored, as on Windows.
  if (t_com.count == 0)
    return;
  if (--t_com.count == 0) {
    // Cleared first, so code run by ApartmentEnding sees a thread with no apartment.
    t_com.kind = ovp::ApartmentKind::kNone;
    ovp::internal::ApartmentEnding();
  }
}

namespace ovp {

ApartmentKind CurrentApartmentKind() {
  return t_com.kind;
}

int ComInitCount() {
  return t_com.count;
}

}  // namespace ovp
