#pragma once

// A holder of one counted reference to a COM interface. Copying adds a
// reference, destruction releases it; Attach/Detach move a reference in or
// out without counting, for out parameters and returned pointers.

#include <utility>

#include "platform/com/unknown.h"

namespace ovp {

template <typename T>
class ComPtr {
 public:
  ComPtr() = default;
  ComPtr(std::nullptr_t) {}
  // Adds a reference of its own.
  ComPtr(T* p) : p_(p) {
    if (p_)
      p_->AddRef();
  }
  ComPtr(const ComPtr& other) : ComPtr(other.p_) {}
  ComPtr(ComPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  ~ComPtr() { Reset(); }

  ComPtr& operator=(const ComPtr& other) {
    ComPtr(other).Swap(*this);
    return *this;
  }
  ComPtr& operator=(ComPtr&& other) noexcept {
    ComPtr(std::move(other)).Swap(*this);
    return *this;
  }
  ComPtr& operator=(T* p) {
    ComPtr(p).Swap(*this);
    return *this;
  }

  T* Get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }

  void Reset() {
    if (T* p = std::exchange(p_, nullptr))
      p->Release();
  }
  // Takes over a reference the caller already holds.
  void Attach(T* p) {
    Reset();
    p_ = p;
  }
  // Gives up the reference without releasing it.
  T* Detach() { return std::exchange(p_, nullptr); }
  // Releases what is held and offers the slot as an out parameter.
  T** Put() {
    Reset();
    return &p_;
  }
  void** PutVoid() { return reinterpret_cast<void**>(Put()); }
  void Swap(ComPtr& other) { std::swap(p_, other.p_); }

  // QueryInterface for U by its id.
  template <typename U>
  HRESULT As(ComPtr<U>* out) const {
    if (!p_)
      return E_POINTER;
    return p_->QueryInterface(U::kIid, out->PutVoid());
  }
  // Hands a new reference to an out parameter.
  HRESULT CopyTo(T** out) const {
    if (!out)
      return E_POINTER;
    *out = p_;
    if (p_)
      p_->AddRef();
    return S_OK;
  }

  friend bool operator==(const ComPtr& a, const ComPtr& b) { return a.p_ == b.p_; }
  friend bool operator==(const ComPtr& a, std::nullptr_t) { return a.p_ == nullptr; }

 private:
  T* p_ = nullptr;
};

}  // namespace ovp
