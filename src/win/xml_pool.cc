#include "src/win/xml_pool.h"

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include <libxml/xmlmemory.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define OV_XML_POOL_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define OV_XML_POOL_ASAN 1
#endif
#if defined(OV_XML_POOL_ASAN)
#include <sanitizer/asan_interface.h>
#include <sanitizer/lsan_interface.h>
#endif

namespace lumetra {
namespace {

constexpr size_t kChunkSize = size_t{64} << 10;
constexpr size_t kRegionSize = size_t{2} << 30;
constexpr uint32_t kChunks = static_cast<uint32_t>(kRegionSize / kChunkSize);
constexpr uint32_t kNoChunk = UINT32_MAX;
// Bigger blocks (long texts, growing buffers, hash tables) stay with malloc:
// they are few, and the pool would waste room on their growth.
constexpr size_t kMaxPooledBlock = 4096;
// A tree with more malloc'd blocks than this is walked when it ends.
constexpr size_t kMaxListedBlocks = 4096;
// Each block carries its size, for realloc, in the 8 bytes before it.
constexpr size_t kHeader = 8;
constexpr size_t kAlign = alignof(std::max_align_t);
// The range is made usable in steps, so only what was ever used is mapped
// (and scanned by the leak checker).
constexpr uint32_t kCommitChunks = 64;
// Chunks given back stay resident up to this many, for the next document;
// beyond that their memory goes back to the system.
constexpr uint32_t kWarmChunks = 512;

// Read on every libxml2 free, so kept apart from the chunk lists' lock.
std::atomic<uintptr_t> g_base{0};
std::atomic<uintptr_t> g_limit{0};
// Pools alive in the process; while there are none, scopes and watches
// cannot be open either, and an allocation costs one load more than malloc.
std::atomic<int> g_live_pools{0};
// Malloc'd blocks libxml2 made or freed outside pool scopes, while pools
// lived; what XmlHeapWatch compares.
std::atomic<uint64_t> g_heap_changes{0};
thread_local XmlPool* t_pool = nullptr;

void Poison(const void* at, size_t size) {
#if defined(OV_XML_POOL_ASAN)
  ASAN_POISON_MEMORY_REGION(at, size);
#else
  (void)at;
  (void)size;
#endif
}

void Unpoison(const void* at, size_t size) {
#if defined(OV_XML_POOL_ASAN)
  ASAN_UNPOISON_MEMORY_REGION(at, size);
#else
  (void)at;
  (void)size;
#endif
}

char* ChunkAt(uint32_t index) {
  return reinterpret_cast<char*>(g_base.load(std::memory_order_relaxed)) +
         size_t{index} * kChunkSize;
}

// Makes the chunks [first, first + count) usable: readable, writable and
// resident. One call faults the whole step in: a document fills it anyway,
// and a fault per page costs more than the pages.
bool CommitChunks(uint32_t first, uint32_t count) {
  if (mprotect(ChunkAt(first), size_t{count} * kChunkSize, PROT_READ | PROT_WRITE) != 0)
    return false;
  madvise(ChunkAt(first), size_t{count} * kChunkSize, MADV_POPULATE_WRITE);
  Poison(ChunkAt(first), size_t{count} * kChunkSize);
  return true;
}

// The chunks of the range: never used, resident and free, or given back.
//
// Faulting fresh memory in is a large part of parsing a big document, so the
// step after the one in use is committed ahead on a thread of its own, while
// the parse goes on: a parse that keeps its pace finds its next chunks
// resident.
struct ChunkSpace {
  std::mutex mutex;
  std::condition_variable step_done;
  uint32_t next_unused = 0;
  uint32_t committed = 0;
  // A step being committed ahead: [committed, committed + ahead).
  uint32_t ahead = 0;
  bool filler_started = false;
  bool filler_failed = false;
  std::condition_variable wanted;
  bool fill_wanted = false;
  std::vector<uint32_t> warm;
  std::vector<uint32_t> cold;
  size_t in_use = 0;

  uint32_t Acquire() {
    std::unique_lock<std::mutex> lock(mutex);
    uint32_t index = kNoChunk;
    if (!warm.empty()) {
      index = warm.back();
      warm.pop_back();
    } else if (!cold.empty()) {
      index = cold.back();
      cold.pop_back();
    } else if (g_base.load(std::memory_order_relaxed) != 0 && next_unused < kChunks) {
      if (next_unused == committed) {
        // The parse caught up with the step committed ahead.
        step_done.wait(lock, [this] { return ahead == 0; });
      }
      if (next_unused == committed) {
        const uint32_t grow = std::min(kCommitChunks, kChunks - committed);
        if (!CommitChunks(committed, grow))
          return kNoChunk;
        committed += grow;
      }
      index = next_unused++;
      // Once the last step is in use, the one after it is made ready.
      if (ahead == 0 && committed < kChunks && committed - next_unused < kCommitChunks) {
        ahead = std::min(kCommitChunks, kChunks - committed);
        if (!WakeFiller())
          ahead = 0;
      }
    }
    if (index != kNoChunk) ++in_use;
    return index;
  }

  void Release(const std::vector<uint32_t>& chunks) {
    for (uint32_t index : chunks) Poison(ChunkAt(index), kChunkSize);
    std::lock_guard<std::mutex> lock(mutex);
    for (uint32_t index : chunks) {
      if (warm.size() < kWarmChunks) {
        warm.push_back(index);
      } else {
        madvise(ChunkAt(index), kChunkSize, MADV_DONTNEED);
        cold.push_back(index);
      }
    }
    in_use -= chunks.size();
  }

 private:
  // With the lock held. False when there is no thread to do it: the parse
  // then commits every step itself, as it reaches it.
  bool WakeFiller() {
    if (!filler_started) {
      if (filler_failed)
        return false;
      try {
        // Lives as long as the process, like the space.
        std::thread([this] { Fill(); }).detach();
      } catch (const std::system_error&) {
        filler_failed = true;
        return false;
      }
      filler_started = true;
    }
    fill_wanted = true;
    wanted.notify_one();
    return true;
  }

  [[noreturn]] void Fill() {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      wanted.wait(lock, [this] { return fill_wanted; });
      fill_wanted = false;
      const uint32_t first = committed;
      const uint32_t count = ahead;
      lock.unlock();
      const bool made = CommitChunks(first, count);
      lock.lock();
      // A step that could not be made is tried again, in the parse's own
      // time, when it is reached.
      if (made) committed += count;
      ahead = 0;
      step_done.notify_all();
    }
  }
};

// Never destroyed: documents of thread-local caches end after static
// destructors have run.
ChunkSpace& Space() {
  static ChunkSpace* space = new ChunkSpace();
  return *space;
}

size_t BlockSize(const void* block) {
  uint64_t size;
  std::memcpy(&size, static_cast<const char*>(block) - kHeader, sizeof size);
  return static_cast<size_t>(size);
}

bool PoolsLive() { return g_live_pools.load(std::memory_order_relaxed) != 0; }

void NoteHeapChange() { g_heap_changes.fetch_add(1, std::memory_order_relaxed); }

void* PoolMalloc(size_t size) {
  if (PoolsLive()) {
    if (XmlPool* pool = t_pool) {
      if (void* block = pool->Allocate(size)) return block;
      void* block = std::malloc(size);
      if (block) pool->KeepLarge(block);
      return block;
    }
    NoteHeapChange();
  }
  return std::malloc(size);
}

// A pooled block stays where it is until its pool ends; only the checker
// is told.
void PoolFree(void* block) {
  if (XmlPool::Owns(block)) {
    Poison(block, BlockSize(block));
    return;
  }
  if (block && PoolsLive()) {
    if (XmlPool* pool = t_pool) {
      pool->ForgetLarge(block);
    } else {
      NoteHeapChange();
    }
  }
  std::free(block);
}

void* PoolRealloc(void* block, size_t size) {
  if (!block) return PoolMalloc(size);
  if (XmlPool::Owns(block)) {
    const size_t old_size = BlockSize(block);
    if (size <= old_size) return block;
    void* grown = PoolMalloc(size);
    if (!grown) return nullptr;
    std::memcpy(grown, block, old_size);
    PoolFree(block);
    return grown;
  }
  if (!PoolsLive()) return std::realloc(block, size);
  if (XmlPool* pool = t_pool) {
    // Noted before the call: the old block is gone after it. Blocks made
    // before the scope (the parser's own) are not the tree's.
    const bool listed = pool->ForgetLarge(block);
    void* moved = std::realloc(block, size);
    if (listed) pool->KeepLarge(moved ? moved : block);
    return moved;
  }
  NoteHeapChange();
  return std::realloc(block, size);
}

char* PoolStrdup(const char* text) {
  const size_t size = std::strlen(text) + 1;
  auto* copy = static_cast<char*>(PoolMalloc(size));
  if (copy) std::memcpy(copy, text, size);
  return copy;
}

void InstallOnce() {
  void* range = mmap(nullptr, kRegionSize, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
                     -1, 0);
  if (range == MAP_FAILED) return;
  const auto base = reinterpret_cast<uintptr_t>(range);
#if defined(OV_XML_POOL_ASAN)
  // Pooled nodes point at malloc'd ones (the dictionary, long texts).
  __lsan_register_root_region(range, kRegionSize);
#endif
  g_base.store(base, std::memory_order_relaxed);
  g_limit.store(base + kRegionSize, std::memory_order_relaxed);
  xmlMemSetup(PoolFree, PoolMalloc, PoolRealloc, PoolStrdup);
}

}  // namespace

void XmlPool::Install() {
  static std::once_flag once;
  std::call_once(once, InstallOnce);
}

bool XmlPool::Owns(const void* block) {
  const auto at = reinterpret_cast<uintptr_t>(block);
  return at >= g_base.load(std::memory_order_relaxed) &&
         at < g_limit.load(std::memory_order_relaxed);
}

size_t XmlPool::ChunksInUse() {
  ChunkSpace& space = Space();
  std::lock_guard<std::mutex> lock(space.mutex);
  return space.in_use;
}

XmlPool::XmlPool() { g_live_pools.fetch_add(1, std::memory_order_relaxed); }

XmlPool::~XmlPool() {
  if (!chunks_.empty()) Space().Release(chunks_);
  g_live_pools.fetch_sub(1, std::memory_order_relaxed);
}

void XmlPool::KeepLarge(void* block) {
  if (large_.size() < kMaxListedBlocks) {
    large_.insert(block);
  } else {
    overflowed_ = true;
  }
}

void XmlPool::FreeLarge() {
  for (void* block : large_) std::free(block);
  large_.clear();
}

void* XmlPool::Allocate(size_t size) {
  if (size > kMaxPooledBlock) return nullptr;
  const size_t need = (size + kHeader + kAlign - 1) & ~(kAlign - 1);
  if (static_cast<size_t>(end_ - cursor_) < need) {
    const uint32_t index = Space().Acquire();
    if (index == kNoChunk) return nullptr;
    chunks_.push_back(index);
    // Blocks start aligned after their size: the chunk itself is.
    cursor_ = ChunkAt(index) + kAlign - kHeader;
    end_ = ChunkAt(index) + kChunkSize;
  }
  char* header = cursor_;
  cursor_ += need;
  Unpoison(header, kHeader + size);
  const uint64_t recorded = size;
  std::memcpy(header, &recorded, sizeof recorded);
  return header + kHeader;
}

XmlPoolScope::XmlPoolScope(XmlPool* pool) : previous_(t_pool) { t_pool = pool; }

XmlPoolScope::~XmlPoolScope() { t_pool = previous_; }

XmlHeapWatch::XmlHeapWatch(bool* changed)
    : changed_(changed), start_(g_heap_changes.load(std::memory_order_relaxed)) {}

XmlHeapWatch::~XmlHeapWatch() {
  if (g_heap_changes.load(std::memory_order_relaxed) != start_) *changed_ = true;
}

}  // namespace lumetra
