#pragma once

// Owns libxml2 documents on behalf of their DOM wrappers. libxml2 frees every
// node with its document, while the wrappers promise that a node stays
// usable as long as it is held, also after its document pointer was dropped,
// and that detached nodes live on. So each document belongs to an arena
// shared by the document wrapper and every node wrapper; detached subtrees
// and removed namespace declarations are kept here too, and all of it is
// freed together when the last wrapper goes.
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
#include <set>
#include <vector>

#include <libxml/tree.h>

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

  std::recursive_mutex mutex_;
  // Set once this arena was merged into another; guarded by mutex_.
  std::shared_ptr<XmlArena> forward_;
  std::map<const xmlDoc*, uint32_t> documents_;
  std::set<xmlNodePtr> orphans_;
  std::vector<xmlNsPtr> namespaces_;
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
  XmlArena* arena_ = nullptr;
};

}  // namespace lumetra
