#pragma once

// Memory for the tree of one parsed document. libxml2 builds a tree of many
// small blocks, and handing them back to the general allocator one by one
// costs about as much as the parse itself (the allocator merges them again
// when a large block is next asked for). While a document is parsed inside an
// XmlPoolScope, libxml2's small blocks are instead cut in order from large
// chunks that belong to the pool, and the pool gives all of them back at once
// when it ends. libxml2's free of a pooled block does nothing; every other
// allocation of libxml2 is plain malloc, as without the pool.
//
// A pool belongs to the arena of its document (xml_arena.h), which frees the
// tree before the pool, so a node that a wrapper holds lives as long as the
// wrapper, wherever the node was moved.
//
// Every chunk lies in one address range reserved once, which is how a free
// tells a pooled block from a malloc'd one without a mark on every block.
// Blocks too big to pool, and all blocks once the range is used up, come
// from malloc; the pool lists those made in its scope, so that a document
// nothing has changed since its parse can be ended without walking its tree
// (XmlArena, with XmlHeapWatch).
//
// Threading: a pool hands out blocks only to the thread inside its scope;
// pooled blocks may be freed, and pools ended, on any thread.

#include <cstddef>
#include <cstdint>
#include <unordered_set>
#include <vector>

namespace lumetra {

class XmlPool {
 public:
  XmlPool();
  ~XmlPool();
  XmlPool(const XmlPool&) = delete;
  XmlPool& operator=(const XmlPool&) = delete;

  // Makes libxml2 allocate through the pool; once per process, before the
  // library is initialised (EnsureXmlLibrary does it).
  static void Install();
  // Whether `block` lies in the pools' range (so it is no malloc block).
  static bool Owns(const void* block);
  // Chunks that live pools hold, across the process.
  static size_t ChunksInUse();

  // A block of `size` bytes, aligned for any type; null when the pool has no
  // room (the range is used up) or the block is too big to pool.
  void* Allocate(size_t size);
  // Chunks this pool holds.
  size_t chunk_count() const { return chunks_.size(); }

  // Malloc'd blocks made in the pool's scope and not freed there since; a
  // pool that made too many to list (its range used up) is overflowed.
  void KeepLarge(void* block);
  // Whether it was listed.
  bool ForgetLarge(void* block) { return large_.erase(block) != 0; }
  bool overflowed() const { return overflowed_; }
  // Frees those blocks, for a tree that is dropped without a walk.
  void FreeLarge();

 private:
  std::vector<uint32_t> chunks_;
  std::unordered_set<void*> large_;
  bool overflowed_ = false;
  char* cursor_ = nullptr;
  char* end_ = nullptr;
};

// Sends libxml2's allocations on this thread to `pool` while it lives; scopes
// nest, and a null pool turns pooling off inside.
class XmlPoolScope {
 public:
  explicit XmlPoolScope(XmlPool* pool);
  ~XmlPoolScope();
  XmlPoolScope(const XmlPoolScope&) = delete;
  XmlPoolScope& operator=(const XmlPoolScope&) = delete;

 private:
  XmlPool* previous_;
};

// Tells whether libxml2 made or freed a malloc'd block outside parse scopes
// while the watch lived: every tree change that leaves or frees one does,
// while reading a tree makes none. Blocks of other threads count too, which
// only ever makes a tree be walked that need not be. Meant for pooled
// documents: blocks are counted only while some pool lives.
class XmlHeapWatch {
 public:
  // `*changed` becomes true on such a change; it is never set back.
  explicit XmlHeapWatch(bool* changed);
  ~XmlHeapWatch();
  XmlHeapWatch(const XmlHeapWatch&) = delete;
  XmlHeapWatch& operator=(const XmlHeapWatch&) = delete;

 private:
  bool* changed_;
  uint64_t start_;
};

}  // namespace lumetra
