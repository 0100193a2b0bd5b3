#pragma once

// Small queries over document nodes that every reader shares. None of them
// changes the tree. The child-element searches walk with the element-sibling
// operations, which only XML documents answer, so on HTML nodes they find
// nothing.

#include <string>

#include "src/core/app/dom_node.h"

namespace lumetra {

// The node's text with the five basic entities decoded (HtmlUnescape), or
// with every named and numeric reference decoded (DecodeHtmlEntities).
std::u16string DomGetTextUnescaped(const DomNodePtr& node);
std::u16string DomGetTextDecoded(const DomNodePtr& node);

// The first child element whose node name equals `name` exactly.
DomNodePtr DomFindChildNamed(const DomNodePtr& node, const std::u16string& name);
DomNodePtr DomChildNamed(const DomNodePtr& node, const std::u16string& name);
// The first child element with that local name and namespace URI.
DomNodePtr DomFindChildElementNS(const DomNodePtr& node, const std::u16string& namespace_uri,
                                 const std::u16string& local_name);
void DomGetChildElementsNS(const DomNodePtr& node, const std::u16string& namespace_uri,
                           const std::u16string& local_name, DomNodeList& list);

// Splits at the last ":"; without one the prefix is empty.
void SplitQualifiedName(const std::u16string& qualified_name, std::u16string& prefix,
                        std::u16string& local_name);

DomNodeList DomGetChildNodes(const DomNodePtr& node);
DomNodeList DomGetElementsByTagName(const DomNodePtr& node, const std::u16string& name);
std::u16string DomGetText(const DomNodePtr& node);
std::u16string DomGetNodeName(const DomNodePtr& node);
std::u16string DomGetNamespaceURI(const DomNodePtr& node);
std::u16string DomGetAttribute(const DomNodePtr& node, const std::u16string& name);
DomNodePtr DomGetParentNode(const DomNodePtr& node);
DomNodePtr DomGetFirstChild(const DomNodePtr& node);

}  // namespace lumetra
