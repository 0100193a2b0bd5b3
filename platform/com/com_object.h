#pragma once

// A base for COM objects of our own: one interlocked reference count, an
// interface table built from the interfaces the object derives from (each
// with its base chain, declared as `using Base = ...` in the interface), and
// a process-wide count of live objects so tests can see that every
// reference was given back. The first interface answers IUnknown.
//
//   class Sink : public ovp::ComObject<IDispatch> { ... };
//   ovp::ComPtr<Sink> sink = ovp::MakeComObject<Sink>();

#include <atomic>
#include <type_traits>
#include <utility>

#include "platform/com/com_ptr.h"

namespace ovp {

// COM objects alive in this process: every ComObject, and every object of
// ours that holds a LiveComObject member.
long LiveComObjectCount();

namespace internal {
void AddLiveComObject(long delta);
}  // namespace internal

struct LiveComObject {
  LiveComObject() { internal::AddLiveComObject(1); }
  LiveComObject(const LiveComObject&) : LiveComObject() {}
  LiveComObject& operator=(const LiveComObject&) { return *this; }
  ~LiveComObject() { internal::AddLiveComObject(-1); }
};

namespace internal {

template <typename I, typename = void>
struct HasBase : std::false_type {};
template <typename I>
struct HasBase<I, std::void_t<typename I::Base>> : std::true_type {};

template <typename I>
inline bool IsOrDerivesFrom(REFIID iid) {
  if (iid == I::kIid)
    return true;
  if constexpr (HasBase<I>::value)
    return IsOrDerivesFrom<typename I::Base>(iid);
  return false;
}

// Finds |iid| in I or I's bases; answers I's pointer to |self|.
template <typename I, typename Self>
bool MatchInterface(Self* self, REFIID iid, void** out) {
  if (!IsOrDerivesFrom<I>(iid))
    return false;
  *out = static_cast<I*>(self);
  return true;
}
}  // namespace internal

template <typename First, typename... Rest>
class ComObject : public First, public Rest... {
 public:
  ComObject() = default;
  ComObject(const ComObject&) = delete;
  ComObject& operator=(const ComObject&) = delete;

  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (!out)
      return E_POINTER;
    *out = nullptr;
    if (iid == IID_IUnknown) {
      *out = static_cast<First*>(this);
    } else if (!(internal::MatchInterface<First>(this, iid, out) ||
                 (internal::MatchInterface<Rest>(this, iid, out) || ...))) {
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    ULONG left = --refs_;
    if (left == 0)
      delete this;
    return left;
  }

 protected:
  virtual ~ComObject() = default;

 private:
  std::atomic<ULONG> refs_{0};
  LiveComObject live_;
};

// Creates T and hands it out with one reference.
template <typename T, typename... Args>
ComPtr<T> MakeComObject(Args&&... args) {
  return ComPtr<T>(new T(std::forward<Args>(args)...));
}

}  // namespace ovp
