#pragma once

#include <cstddef>
#include <utility>

namespace lumetra {

// A counted reference to an object that keeps its own count: AddRef on
// taking the object, Release on letting it go. What the last Release does is
// the object's business (a bitmap hands itself back to its loader), so a
// holder never deletes the object itself.
template <typename T>
class CountedPtr {
 public:
  CountedPtr() = default;
  CountedPtr(std::nullptr_t) {}
  // Takes one more reference to |object| (may be null).
  explicit CountedPtr(T* object) : object_(object) {
    if (object_)
      object_->AddRef();
  }
  CountedPtr(const CountedPtr& other) : CountedPtr(other.object_) {}
  CountedPtr(CountedPtr&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  ~CountedPtr() { reset(); }

  CountedPtr& operator=(const CountedPtr& other) {
    // Take the new reference first: |other| may be the last holder of ours.
    CountedPtr copy(other);
    swap(copy);
    return *this;
  }
  CountedPtr& operator=(CountedPtr&& other) noexcept {
    CountedPtr moved(std::move(other));
    swap(moved);
    return *this;
  }
  CountedPtr& operator=(std::nullptr_t) {
    reset();
    return *this;
  }

  void reset() {
    if (T* object = std::exchange(object_, nullptr))
      object->Release();
  }
  void swap(CountedPtr& other) noexcept { std::swap(object_, other.object_); }

  T* get() const { return object_; }
  T* operator->() const { return object_; }
  T& operator*() const { return *object_; }
  explicit operator bool() const { return object_ != nullptr; }

  friend bool operator==(const CountedPtr& a, const CountedPtr& b) { return a.object_ == b.object_; }
  friend bool operator==(const CountedPtr& a, std::nullptr_t) { return a.object_ == nullptr; }

 private:
  T* object_ = nullptr;
};

}  // namespace lumetra
