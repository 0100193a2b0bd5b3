#include "src/win/dom_document_msxml.h"

#include <climits>
#include <utility>

#include <libxml/parser.h>
#include <libxml/valid.h>

#include "src/core/app/xml_document.h"
#include "src/win/dom_node_msxml.h"
#include "src/win/xml_arena.h"
#include "src/win/xml_library.h"
#include "src/win/xml_pool.h"
#include "src/win/xml_tree.h"

namespace lumetra {
namespace {

// Names and short texts go into the document's dictionary, which spares a
// copy of each; a node that moves to another document takes its own copies
// then (ReownStrings). Texts shorter than two pointers are kept inside their
// nodes: a feed page of thousands of items is mostly such texts, and one
// allocation fewer each makes it much cheaper to build, read and free.
// libxml2's tree changes allow for it, as ReownNode does.
constexpr int kParseOptions =
    XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_COMPACT;

DomNodeMsxml* AsXml(const DomNodePtr& node) { return dynamic_cast<DomNodeMsxml*>(node.get()); }

// The prefix of the first declaration of `href` in the document.
std::string FirstPrefixOf(xmlDocPtr doc, const std::string& href) {
  std::string found;
  ForEachElement(reinterpret_cast<xmlNodePtr>(doc), false, [&](xmlNodePtr e) {
    for (xmlNsPtr ns = e->nsDef; ns; ns = ns->next) {
      if (ns->prefix && ns->href && href == reinterpret_cast<const char*>(ns->href)) {
        found = reinterpret_cast<const char*>(ns->prefix);
        return false;
      }
    }
    return true;
  });
  return found;
}

}  // namespace

std::shared_ptr<DomDocumentMsxml> DomDocumentMsxml::Adopt(xmlDocPtr doc, uint32_t flags,
                                                         std::unique_ptr<XmlPool> pool) {
  auto arena = XmlArena::Create();
  arena->AddDocument(doc, flags);
  if (pool) arena->AddPool(std::move(pool));
  return std::make_shared<DomDocumentMsxml>(std::move(arena), doc);
}

DomDocumentMsxml::DomDocumentMsxml(std::shared_ptr<XmlArena> arena, xmlDocPtr doc)
    : arena_(std::move(arena)), doc_(doc) {}

DomDocumentMsxml::~DomDocumentMsxml() = default;

uint32_t DomDocumentMsxml::flags() const {
  XmlArenaLock lock(arena_);
  return lock.arena().FlagsOf(doc_);
}

DomNodePtr DomDocumentMsxml::DocumentNode() const {
  return DomNodeMsxml::Wrap(arena_, reinterpret_cast<xmlNodePtr>(doc_));
}

void DomDocumentMsxml::SetDocumentElement(const DomNodePtr& element) {
  DomNodeMsxml* node = AsXml(element);
  if (!node || !node->native()) return;
  XmlArenaLock lock(arena_, node->arena());
  xmlNodePtr root = node->native();
  if (root->type != XML_ELEMENT_NODE) return;
  xmlNodePtr old = xmlDocGetRootElement(doc_);
  if (old == root) return;
  auto* doc_node = reinterpret_cast<xmlNodePtr>(doc_);
  if (!CanHoldChild(doc_node, root, old)) return;
  LinkXmlChild(lock.arena(), doc_node, root, old);
  if (old) UnlinkXmlChild(lock.arena(), old);
}

DomNodePtr DomDocumentMsxml::GetDocumentElement() {
  XmlArenaLock lock(arena_);
  return DomNodeMsxml::Wrap(arena_, xmlDocGetRootElement(doc_));
}

std::u16string DomDocumentMsxml::GetUrl() { return url_; }

DomNodePtr DomDocumentMsxml::CreateElement(const std::u16string& tag_name) {
  XmlArenaLock lock(arena_);
  const std::string name = WideToXml(tag_name);
  if (!IsXmlName(name)) return nullptr;
  xmlNodePtr node = xmlNewDocNode(doc_, nullptr, BAD_CAST name.c_str(), nullptr);
  if (!node) return nullptr;
  lock.arena().AddOrphan(node);
  return DomNodeMsxml::Wrap(arena_, node);
}

DomNodePtr DomDocumentMsxml::CreateElementNS(const std::u16string& namespace_uri,
                                             const std::u16string& name) {
  XmlArenaLock lock(arena_);
  const std::string href = WideToXml(namespace_uri);
  std::string qualified = WideToXml(name);
  if (href.empty()) return nullptr;
  if (qualified.find(':') == std::string::npos) {
    // The URI must already be declared with a prefix somewhere in the document.
    const std::string prefix = FirstPrefixOf(doc_, href);
    if (prefix.empty()) return nullptr;
    qualified = prefix + ":" + qualified;
  }
  if (!IsXmlName(qualified)) return nullptr;
  const size_t colon = qualified.rfind(':');
  const std::string prefix = qualified.substr(0, colon);
  const std::string local = qualified.substr(colon + 1);
  if (prefix.empty() || local.empty() || prefix == "xmlns") return nullptr;
  xmlNodePtr node = xmlNewDocNode(doc_, nullptr, BAD_CAST local.c_str(), nullptr);
  if (!node) return nullptr;
  // Declared on the element itself, so it holds wherever it is put.
  node->ns = xmlNewNs(node, BAD_CAST href.c_str(), BAD_CAST prefix.c_str());
  lock.arena().AddOrphan(node);
  return DomNodeMsxml::Wrap(arena_, node);
}

DomNodePtr DomDocumentMsxml::GetElementById(const std::u16string& id) {
  XmlArenaLock lock(arena_);
  const std::string wanted = WideToXml(id);
  xmlAttrPtr attr = xmlGetID(doc_, BAD_CAST wanted.c_str());
  if (!attr || !attr->parent) return nullptr;
  return DomNodeMsxml::Wrap(arena_, attr->parent);
}

void DomDocumentMsxml::GetElementsByTagName(const std::u16string& name, DomNodeList& list) {
  DocumentNode()->GetElementsByTagName(name, list);
}

void DomDocumentMsxml::GetElementsByTagNameNS(const std::u16string& namespace_uri,
                                              const std::u16string& local_name,
                                              DomNodeList& list) {
  DocumentNode()->GetElementsByTagNameNS(namespace_uri, local_name, list);
}

void DomDocumentMsxml::SelectNodes(const std::u16string& xpath, DomNodeList& list) {
  DocumentNode()->SelectNodes(xpath, list);
}

std::u16string DomDocumentMsxml::GetXml() { return DocumentNode()->GetXml(); }

DomDocumentPtr LoadXmlDocumentFromBytes(uint32_t flags, std::string_view bytes) {
  if (bytes.empty() || bytes.size() > static_cast<size_t>(INT_MAX)) return nullptr;
  EnsureXmlLibrary();
  xmlParserCtxtPtr context = xmlNewParserCtxt();
  if (!context) return nullptr;
  auto pool = std::make_unique<XmlPool>();
  xmlDocPtr doc = nullptr;
  {
    // Everything that may free blocks of the tree before it has an arena
    // runs in the scope, so that the pool's list stays exact.
    XmlPoolScope scope(&*pool);
    doc = xmlCtxtReadMemory(context, bytes.data(), static_cast<int>(bytes.size()), nullptr,
                            nullptr, kParseOptions);
    const bool well_formed = context->wellFormed;
    xmlFreeParserCtxt(context);
    // The thread's last error would keep texts of the pool past its end.
    xmlResetLastError();
    if (doc && (!well_formed || !xmlDocGetRootElement(doc))) {
      xmlFreeDoc(doc);
      doc = nullptr;
    }
    if (doc && !(flags & kXmlKeepWhiteSpace))
      StripWhiteSpaceText(reinterpret_cast<xmlNodePtr>(doc));
  }
  if (!doc) return nullptr;
  return DomDocumentMsxml::Adopt(doc, flags, std::move(pool));
}

DomDocumentPtr LoadXmlDocumentFromBytes(uint32_t flags, const std::vector<uint8_t>& bytes) {
  return LoadXmlDocumentFromBytes(
      flags, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

DomDocumentPtr LoadXmlDocumentFromBytes(std::string_view bytes) {
  return LoadXmlDocumentFromBytes(0, bytes);
}

DomDocumentPtr CreateEmptyXmlDocument() {
  EnsureXmlLibrary();
  xmlDocPtr doc = xmlNewDoc(BAD_CAST "1.0");
  if (!doc) return nullptr;
  return DomDocumentMsxml::Adopt(doc, 0);
}

}  // namespace lumetra
