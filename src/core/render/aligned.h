#pragma once

#include <cstddef>
#include <new>

namespace lumetra {

// Base of every class that holds a Matrix4 or another 4-wide vector as a
// member: its objects come from, and go back to, N-byte-aligned storage, so
// the vector loads and stores in matrix products never fault.
template <std::size_t N>
struct Aligned {
  static void* operator new(std::size_t size) { return ::operator new(size, std::align_val_t(N)); }
  static void* operator new[](std::size_t size) {
    return ::operator new[](size, std::align_val_t(N));
  }
  static void operator delete(void* p) noexcept { ::operator delete(p, std::align_val_t(N)); }
  static void operator delete[](void* p) noexcept { ::operator delete[](p, std::align_val_t(N)); }
  // Placement forms stay available to containers of such objects.
  static void* operator new(std::size_t, void* where) noexcept { return where; }
  static void operator delete(void*, void*) noexcept {}
};

}  // namespace lumetra
