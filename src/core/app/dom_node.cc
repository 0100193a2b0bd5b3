/*
 * Answers each node operation for implementations that do not offer it: getters yield null, empty
 * or zero values, presence tests yield false, and calls that would change the tree or fill a list
 * do nothing. Three operations are instead built from other virtual calls on the same node: the
 * XML of a deep copy, the pair of names, and the batch of attributes. An implementation that
 * overrides just the single getters thus gets matching batch answers, while one that overrides a
 * batch call as well must keep both in step.
 */
#include "src/core/app/dom_node.h"

#include <algorithm>

namespace lumetra {

DomNode::~DomNode() = default;

// Leaves the list as it was, so entries that the caller gathered earlier survive.
void DomNode::GetChildNodes(DomNodeList&) {}
DomNodePtr DomNode::GetFirstChild() { return nullptr; }
DomNodePtr DomNode::GetFirstChildElement() { return nullptr; }
DomNodePtr DomNode::GetLastChild() { return nullptr; }
DomNodePtr DomNode::GetLastChildElement() { return nullptr; }
std::u16string DomNode::GetLocalName() { return {}; }
std::u16string DomNode::GetNamespaceURI() { return {}; }
DomNodePtr DomNode::GetNextSibling() { return nullptr; }
DomNodePtr DomNode::GetNextSiblingElement() { return nullptr; }
int32_t DomNode::GetNodeType() { return kDomNodeUnknown; }
std::u16string DomNode::GetNodeValue() { return {}; }
DomNodePtr DomNode::GetParentNode() { return nullptr; }
std::u16string DomNode::GetPrefix() { return {}; }
DomNodePtr DomNode::GetPreviousSibling() { return nullptr; }
DomNodePtr DomNode::GetPreviousSiblingElement() { return nullptr; }
std::u16string DomNode::GetNodeName() { return {}; }
std::u16string DomNode::GetText() { return {}; }
std::u16string DomNode::GetAttribute(const std::u16string&) { return {}; }
std::u16string DomNode::GetAttributeNS(const std::u16string&, const std::u16string&) {
  return {};
}
bool DomNode::HasAttribute(const std::u16string&) { return false; }
bool DomNode::HasAttributeNS(const std::u16string&, const std::u16string&) { return false; }
void DomNode::RemoveAttribute(const std::u16string&) {}
void DomNode::RemoveAttributeNS(const std::u16string&, const std::u16string&) {}
void DomNode::SetAttribute(const std::u16string&, const std::u16string&) {}
void DomNode::SetAttributeNS(const std::u16string&, const std::u16string&,
                             const std::u16string&) {}
void DomNode::DeclareNamespace(const std::u16string&, const std::u16string&) {}
std::u16string DomNode::LookupPrefix(const std::u16string&) { return {}; }
std::u16string DomNode::LookupNamespaceURI(const std::u16string&) { return {}; }
// The changing operations return nothing, so a caller cannot tell from the call that this default
// ignored the child.
void DomNode::AppendChild(const DomNodePtr&) {}
DomNodePtr DomNode::CloneNode(bool) { return nullptr; }
void DomNode::InsertBefore(const DomNodePtr&, const DomNodePtr&) {}
void DomNode::ReplaceChild(const DomNodePtr&, const DomNodePtr&) {}
void DomNode::RemoveChild(const DomNodePtr&) {}
void DomNode::GetElementsByTagName(const std::u16string&, DomNodeList&) {}
void DomNode::GetElementsByTagNameNS(const std::u16string&, const std::u16string&,
                                     DomNodeList&) {}
void DomNode::SelectNodes(const std::u16string&, DomNodeList&) {}
std::u16string DomNode::GetXml() { return {}; }
std::u16string DomNode::GetXmlOfDeepCopy() {
  // The default CloneNode gives null, so a node type without cloning ends up with empty text here
  // rather than a null dereference.
  DomNodePtr copy = CloneNode(true);
  return copy ? copy->GetXml() : std::u16string();
}
void DomNode::CopyNamespaceDeclarations(const DomNodePtr&) {}
void DomNode::GetNames(std::u16string& namespace_uri, std::u16string& local_name) {
  namespace_uri = GetNamespaceURI();
  local_name = GetLocalName();
}
uint32_t DomNode::GetAttributes(std::span<const DomAttributeName> names,
                                std::span<std::u16string> values) {
  uint32_t present = 0;
  // The shortest of the three bounds wins: with 3 names and 2 values, values[0] and values[1] are
  // written and bit 2 stays clear. The limit of 32 also keeps the shift below inside the 32-bit
  // mask.
  const size_t count = std::min({names.size(), values.size(), kMaxAttributeNames});
  for (size_t i = 0; i < count; ++i) {
    const std::u16string name(names[i].name);
    if (names[i].namespace_uri.empty()) {
      values[i] = GetAttribute(name);
      // Presence is asked for separately because an empty attribute and a missing one can both
      // read as empty text. For names "id" (present but empty) and "x" (missing) both values are
      // empty and the mask is 1.
      if (HasAttribute(name))
        present |= uint32_t{1} << i;
    } else {
      const std::u16string uri(names[i].namespace_uri);
      values[i] = GetAttributeNS(uri, name);
      if (HasAttributeNS(uri, name))
        present |= uint32_t{1} << i;
    }
  }
  return present;
}
DomScreenRect DomNode::GetScreenBounds() { return {}; }
std::shared_ptr<Variant> DomNode::GetScriptObject() { return nullptr; }

}  // namespace lumetra
