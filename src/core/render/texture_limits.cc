/*
 * Keeps two independent process-wide texture settings in atomics, so threads can read them while
 * another thread stores.
 */
#include "src/core/render/texture_limits.h"

#include <atomic>

namespace lumetra {

namespace {
constexpr uint32_t kDefaultMaxTextureSize = 2048;
// Relaxed order suits lone values: it promises a reader nothing about other memory written before
// the store.
std::atomic<uint32_t> g_max_texture_size{kDefaultMaxTextureSize};
std::atomic<int> g_power_of_two_textures{0};
}  // namespace

uint32_t MaxTextureSize() {
  return g_max_texture_size.load(std::memory_order_relaxed);
}

void SetMaxTextureSize(uint32_t size) {
  g_max_texture_size.store(size, std::memory_order_relaxed);
}

int PowerOfTwoTextures() {
  return g_power_of_two_textures.load(std::memory_order_relaxed);
}

void SetPowerOfTwoTextures(int value) {
  g_power_of_two_textures.store(value, std::memory_order_relaxed);
}

}  // namespace lumetra
