#include "src/win/xml_arena.h"

#include <utility>

#include <libxml/valid.h>

namespace lumetra {
std::shared_ptr<XmlArena> XmlArena::Create() {
  return std::shared_ptr<XmlArena>(new XmlArena());
}

XmlArena::~XmlArena() {
  if (Pristine()) {
    // Every block of the tree is in the pool or on its list. What holds a
    // reference to the dictionary (ID tables, DTDs) is freed as libxml2
    // would, so that the dictionary goes too.
    XmlPool& pool = *pools_.front();
    auto* doc = const_cast<xmlDocPtr>(documents_.begin()->first);
    {
      XmlPoolScope scope(&pool);
      if (doc->ids) xmlFreeIDTable(static_cast<xmlIDTablePtr>(doc->ids));
      if (doc->refs) xmlFreeRefTable(static_cast<xmlRefTablePtr>(doc->refs));
      doc->ids = doc->refs = nullptr;
      xmlDtdPtr internal = doc->intSubset;
      xmlDtdPtr external = doc->extSubset == internal ? nullptr : doc->extSubset;
      doc->intSubset = doc->extSubset = nullptr;
      for (xmlDtdPtr dtd : {external, internal}) {
        if (!dtd) continue;
        xmlUnlinkNode(reinterpret_cast<xmlNodePtr>(dtd));
        xmlFreeDtd(dtd);
      }
      if (doc->dict) xmlDictFree(doc->dict);
    }
    pool.FreeLarge();
    pools_.clear();
    return;
  }
  // Detached nodes first: freeing an attribute reads its document's ID table.
  for (xmlNodePtr node : orphans_) {
    if (node->parent == nullptr) xmlFreeNode(node);
  }
  for (xmlNsPtr ns : namespaces_) xmlFreeNs(ns);
  for (auto& [doc, flags] : documents_) xmlFreeDoc(const_cast<xmlDocPtr>(doc));
  pools_.clear();
}

bool XmlArena::Pristine() const {
  return !changed_ && pools_.size() == 1 && documents_.size() == 1 &&
         !pools_.front()->overflowed();
}

void XmlArena::AddDocument(xmlDocPtr doc, uint32_t flags) { documents_[doc] = flags; }

uint32_t XmlArena::FlagsOf(const xmlDoc* doc) const {
  auto it = documents_.find(doc);
  return it == documents_.end() ? 0 : it->second;
}

void XmlArena::AddPool(std::unique_ptr<XmlPool> pool) { pools_.push_back(std::move(pool)); }

void XmlArena::AddOrphan(xmlNodePtr node) { orphans_.insert(node); }

void XmlArena::RemoveOrphan(xmlNodePtr node) { orphans_.erase(node); }

void XmlArena::KeepNamespace(xmlNsPtr ns) {
  ns->next = nullptr;
  namespaces_.push_back(ns);
}

void XmlArena::Merge(XmlArena& from, XmlArena& into) {
  into.documents_.merge(from.documents_);
  into.orphans_.merge(from.orphans_);
  into.namespaces_.insert(into.namespaces_.end(), from.namespaces_.begin(),
                          from.namespaces_.end());
  for (auto& pool : from.pools_) into.pools_.push_back(std::move(pool));
  from.pools_.clear();
  into.changed_ = true;
  from.changed_ = true;
  from.documents_.clear();
  from.orphans_.clear();
  from.namespaces_.clear();
  from.forward_ = into.shared_from_this();
}

// Each arena owns the next one of its chain, so the chain stays alive while
// its start does.
XmlArena* XmlArenaLock::Resolve(XmlArena* arena) {
  for (;;) {
    std::lock_guard<std::recursive_mutex> lock(arena->mutex_);
    XmlArena* next = arena->forward_.get();
    if (!next) return arena;
    arena = next;
  }
}

XmlArenaLock::XmlArenaLock(const std::shared_ptr<XmlArena>& arena) {
  // One lock for the usual arena that was never merged; a merged one is
  // followed link by link, each read under its own lock.
  XmlArena* current = arena.get();
  current->mutex_.lock();
  while (XmlArena* next = current->forward_.get()) {
    current->mutex_.unlock();
    current = next;
    current->mutex_.lock();
  }
  arena_ = current;
  Watch();
}

void XmlArenaLock::Watch() {
  if (arena_->Pristine()) watch_.emplace(&arena_->changed_);
}

XmlArenaLock::XmlArenaLock(const std::shared_ptr<XmlArena>& into,
                           const std::shared_ptr<XmlArena>& from) {
  XmlArena* a = into.get();
  XmlArena* b = from.get();
  for (;;) {
    a = Resolve(a);
    b = Resolve(b);
    if (a == b) {
      a->mutex_.lock();
      if (!a->forward_) break;
      a->mutex_.unlock();
      continue;
    }
    std::lock(a->mutex_, b->mutex_);
    if (!a->forward_ && !b->forward_) {
      XmlArena::Merge(*b, *a);
      b->mutex_.unlock();
      break;
    }
    a->mutex_.unlock();
    b->mutex_.unlock();
  }
  arena_ = a;
  Watch();
}

XmlArenaLock::~XmlArenaLock() {
  watch_.reset();
  arena_->mutex_.unlock();
}

}  // namespace lumetra
