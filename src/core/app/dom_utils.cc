/*
 * Puts null-tolerant queries on top of the node interface: a null node reads as empty text, an
 * empty list or a null result, so calls can be chained without checks in between. The
 * child-element searches share one walker that hands children in document order to a visitor,
 * whose return value says whether to go on. The finders stop at the first match, while the
 * collector runs through to the end.
 */
#include "src/core/app/dom_utils.h"

#include "src/core/app/string_utils.h"

namespace lumetra {
namespace {

// Walks the child elements of `node` and calls `visit` on each until it
// returns false.
template <typename Visit>
void ForEachChildElement(const DomNodePtr& node, Visit visit) {
  // With a null node the visitor is not called, so finders return null and the collector leaves
  // its list alone.
  if (!node) return;
  // The next sibling is read from the child after the visit, so a visitor must not detach or move
  // the child it is given.
  for (DomNodePtr child = node->GetFirstChildElement(); child;
       child = child->GetNextSiblingElement()) {
    if (!visit(child)) return;
  }
}

bool MatchesNS(const DomNodePtr& element, const std::u16string& namespace_uri,
               const std::u16string& local_name) {
  // The local name first: it differs far more often than the namespace.
  return element->GetLocalName() == local_name && element->GetNamespaceURI() == namespace_uri;
}

}  // namespace

std::u16string DomGetTextUnescaped(const DomNodePtr& node) {
  return HtmlUnescape(DomGetText(node));
}

std::u16string DomGetTextDecoded(const DomNodePtr& node) {
  return DecodeHtmlEntities(DomGetText(node));
}

DomNodePtr DomFindChildNamed(const DomNodePtr& node, const std::u16string& name) {
  DomNodePtr found;
  // Returning true means "not this one, go on"; false ends the walk with the match stored in the
  // captured pointer.
  ForEachChildElement(node, [&](const DomNodePtr& child) {
    if (child->GetNodeName() != name) return true;
    found = child;
    return false;
  });
  return found;
}

DomNodePtr DomChildNamed(const DomNodePtr& node, const std::u16string& name) {
  return DomFindChildNamed(node, name);
}

DomNodePtr DomFindChildElementNS(const DomNodePtr& node, const std::u16string& namespace_uri,
                                 const std::u16string& local_name) {
  DomNodePtr found;
  ForEachChildElement(node, [&](const DomNodePtr& child) {
    if (!MatchesNS(child, namespace_uri, local_name)) return true;
    found = child;
    return false;
  });
  return found;
}

void DomGetChildElementsNS(const DomNodePtr& node, const std::u16string& namespace_uri,
                           const std::u16string& local_name, DomNodeList& list) {
  // Matches are appended to what the list already holds, and returning true after a match keeps
  // the walk going to later siblings.
  ForEachChildElement(node, [&](const DomNodePtr& child) {
    if (MatchesNS(child, namespace_uri, local_name)) list.push_back(child);
    return true;
  });
}

void SplitQualifiedName(const std::u16string& qualified_name, std::u16string& prefix,
                        std::u16string& local_name) {
  // "a:b:c" gives prefix "a:b" and local name "c"; ":x" gives an empty prefix and "x". The prefix
  // is written before the qualified name is read again, so those two must not be the same string;
  // the local name may share the input's string.
  const size_t colon = qualified_name.rfind(u':');
  if (colon == std::u16string::npos) {
    prefix.clear();
    local_name = qualified_name;
    return;
  }
  prefix = qualified_name.substr(0, colon);
  local_name = qualified_name.substr(colon + 1);
}

DomNodeList DomGetChildNodes(const DomNodePtr& node) {
  DomNodeList list;
  if (node) node->GetChildNodes(list);
  return list;
}

DomNodeList DomGetElementsByTagName(const DomNodePtr& node, const std::u16string& name) {
  DomNodeList list;
  if (node) node->GetElementsByTagName(name, list);
  return list;
}

std::u16string DomGetText(const DomNodePtr& node) { return node ? node->GetText() : u""; }

std::u16string DomGetNodeName(const DomNodePtr& node) {
  return node ? node->GetNodeName() : u"";
}

std::u16string DomGetNamespaceURI(const DomNodePtr& node) {
  return node ? node->GetNamespaceURI() : u"";
}

std::u16string DomGetAttribute(const DomNodePtr& node, const std::u16string& name) {
  return node ? node->GetAttribute(name) : u"";
}

DomNodePtr DomGetParentNode(const DomNodePtr& node) {
  return node ? node->GetParentNode() : nullptr;
}

DomNodePtr DomGetFirstChild(const DomNodePtr& node) {
  return node ? node->GetFirstChild() : nullptr;
}

}  // namespace lumetra
