#pragma once

// Tree operations on libxml2 nodes shared by the XML node and document
// classes. Callers hold the arena lock of every node they pass. Internal to
// src/win.

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <libxml/tree.h>

#include "src/core/app/dom_node.h"

namespace lumetra {

class XmlArena;

// "prefix:name" of an element or attribute, "name" without a prefix.
std::string XmlQualifiedName(const xmlNode* node);
// Entity contents are shared by every reference to them and DTD content is
// not document content: neither is changed, moved or copied.
bool InsideDeclarations(const xmlNode* node);
// True for a well-formed (optionally prefixed) XML name.
bool IsXmlName(const std::string& name);

// Calls `visit` on the elements below `root` (and `root` itself when asked)
// in document order, without recursion, until it returns false.
void ForEachElement(xmlNodePtr root, bool include_root,
                    const std::function<bool(xmlNodePtr)>& visit);
// Appends the elements below `root` (and `root` itself when asked) that
// `match` accepts, in document order, without recursion.
void CollectElements(const std::shared_ptr<XmlArena>& arena, xmlNodePtr root, bool include_root,
                     const std::function<bool(xmlNodePtr)>& match, DomNodeList& list);

// Appends the XPath 1.0 selection of `xpath` from `context`; nothing when the
// expression fails or selects no node set.
void SelectXmlNodes(const std::shared_ptr<XmlArena>& arena, xmlNodePtr context,
                    const std::u16string& xpath, DomNodeList& list);

// The markup of a node; of a document node, its top-level nodes each
// followed by CR LF, without an XML declaration.
std::u16string SerializeXmlNode(xmlNodePtr node);
// The markup that a deep copy of `element` in a new empty document gives,
// made in a scratch document of the calling thread that keeps nothing.
std::u16string SerializeDeepCopy(xmlNodePtr element);

// Prefix ("" for the default namespace) and URI of every binding in scope
// at `element`, nearest first, shadowed ones left out, the xml prefix last.
std::vector<std::pair<std::string, std::string>> InScopeNamespaces(xmlNodePtr element);

// Whether `child` may become a child of `parent` at all (its kind, and no
// cycle). `replacing` is a child of `parent` that the change removes.
bool CanHoldChild(xmlNodePtr parent, xmlNodePtr child, xmlNodePtr replacing);
// Moves `child` (from wherever it is, or from the arena's detached nodes)
// before `before`, or to the end when `before` is null. libxml2's own
// insertion merges adjacent text nodes and frees one of them, which a held
// wrapper must never see, so the links are set here.
void LinkXmlChild(XmlArena& arena, xmlNodePtr parent, xmlNodePtr child, xmlNodePtr before);
// Gives the subtree copies of the strings that `from`'s dictionary holds,
// so that `to` may free them (LinkXmlChild does this for every move).
void ReownStrings(xmlNodePtr subtree, xmlDocPtr from, xmlDocPtr to);
// Detaches `child`; it lives on in the arena.
void UnlinkXmlChild(XmlArena& arena, xmlNodePtr child);

}  // namespace lumetra
