#pragma once

// Owns libxml2 documents on behalf of their DOM wrappers. libxml2 frees every
// node with its document, while the wrappers promise that a node stays
// usable as long as it is held, also after its document pointer was dropped,
// and that detached nodes live on. So each document belongs to an arena
// shared by the document wrapper and every node wrapper; detached subtrees
// and removed namespace declarations are kept here too, and all of it is
// freed together when the last wrapper goes.
//
// A parsed document's tree lies in a pool (xml_pool.h) that the arena ends
// after the tree, so pooled nodes live exactly as long as unpooled ones.
// While no tree change has left or freed malloc'd memory (each lock watches
// for it), the arena ends such a tree by ending its pool, without a walk.
//
// A node moved into a document of another arena merges the two arenas: the
// source hands everything over and forwards to the destination, which its
// own wrappers then keep alive. Every tree access holds the arena's mutex
// (see XmlArenaLock), which is what lets free-threaded documents be shared.
//
// Internal to the XML document classes; nothing outside src/win includes it.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

#include <libxml/tree.h>

#include "src/win/xml_pool.h"

namespace lumetra {

class XmlArena : public std::enable_shared_from_this<XmlArena> {
 public:
  static std::shared_ptr<XmlArena> Create();
  ~XmlArena();
  XmlArena(const XmlArena&) = delete;
  XmlArena& operator=(const XmlArena&) = delete;

  // Takes ownership of `doc`. The flags are the document's creation flags.
  void AddDocument(xmlDocPtr doc, uint32_t flags);
  uint32_t FlagsOf(const xmlDoc* doc) const;
  // Takes the pool that a document of this arena was parsed into.
  void AddPool(std::unique_ptr<XmlPool> pool);

  // Detached subtree roots: kept until they are linked again or the arena ends.
  void AddOrphan(xmlNodePtr node);
  void RemoveOrphan(xmlNodePtr node);
  // A namespace declaration taken off its element; nodes may still point at it.
  void KeepNamespace(xmlNsPtr ns);

  // Moves everything of `from` into `into`; both are locked by the caller.
  static void Merge(XmlArena& from, XmlArena& into);

 private:
  friend class XmlArenaLock;
  XmlArena() = default;

  // One parsed document, no change since that left a malloc'd block.
  bool Pristine() const;

  std::recursive_mutex mutex_;
  // Set once this arena was merged into another; guarded by mutex_.
  std::shared_ptr<XmlArena> forward_;
  std::map<const xmlDoc*, uint32_t> documents_;
  std::set<xmlNodePtr> orphans_;
  std::vector<xmlNsPtr> namespaces_;
  // Ended after everything above, which may lie in them.
  std::vector<std::unique_ptr<XmlPool>> pools_;
  // Set by the lock's watch, or by a merge.
  bool changed_ = false;
};

// Locks the arena that currently owns what `arena` owned, following merges.
// With a second arena it locks both and merges the second into the first, so
// that a node of one can be linked into the tree of the other.
class XmlArenaLock {
 public:
  explicit XmlArenaLock(const std::shared_ptr<XmlArena>& arena);
  XmlArenaLock(const std::shared_ptr<XmlArena>& into, const std::shared_ptr<XmlArena>& from);
  ~XmlArenaLock();
  XmlArenaLock(const XmlArenaLock&) = delete;
  XmlArenaLock& operator=(const XmlArenaLock&) = delete;

  XmlArena& arena() const { return *arena_; }

 private:
  static XmlArena* Resolve(XmlArena* arena);
  void Watch();

  XmlArena* arena_ = nullptr;
  std::optional<XmlHeapWatch> watch_;
};

}  // namespace lumetra
