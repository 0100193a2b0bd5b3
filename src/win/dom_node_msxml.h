#pragma once

// The XML form of DomNode, over a libxml2 node. It answers every node
// operation except the two that only a live browser page has, with the
// answers the program's readers were written against: node names such as
// "#text", namespace declarations read and written as "xmlns:" attributes,
// text trimmed in documents that do not keep white space, attributes without
// parent or siblings.
//
// A wrapper keeps its document's arena (xml_arena.h) alive, so a held node
// stays usable after its document pointer was dropped. Every call locks the
// arena: the nodes of a free-threaded document may be used from several
// threads at once; other documents are used by one thread at a time.

#include <memory>
#include <string>

#include <libxml/tree.h>

#include "src/core/app/dom_node.h"

struct IXMLDOMNode;

namespace lumetra {

class XmlArena;

class DomNodeMsxml : public DomNode {
 public:
  // Empty for a null node.
  static DomNodePtr Wrap(const std::shared_ptr<XmlArena>& arena, xmlNodePtr node);
  // The node behind the platform's XML DOM node face: the very node for an
  // object of ours (MakeXmlDomNodeObject), else a copy read from the
  // object's markup; empty when it gives none that parses.
  static DomNodePtr Wrap(IXMLDOMNode* node);
  // A namespace node of an XPath selection: the binding of `prefix` (null for
  // the default namespace) to `href` in scope at `element`.
  static DomNodePtr WrapNamespace(const std::shared_ptr<XmlArena>& arena, xmlNodePtr element,
                                  const xmlChar* prefix, const xmlChar* href);

  DomNodeMsxml(std::shared_ptr<XmlArena> arena, xmlNodePtr node);
  ~DomNodeMsxml() override;

  void GetChildNodes(DomNodeList& list) override;
  DomNodePtr GetFirstChild() override;
  DomNodePtr GetFirstChildElement() override;
  DomNodePtr GetLastChild() override;
  DomNodePtr GetLastChildElement() override;
  std::u16string GetLocalName() override;
  std::u16string GetNamespaceURI() override;
  DomNodePtr GetNextSibling() override;
  DomNodePtr GetNextSiblingElement() override;
  int32_t GetNodeType() override;
  std::u16string GetNodeValue() override;
  DomNodePtr GetParentNode() override;
  std::u16string GetPrefix() override;
  DomNodePtr GetPreviousSibling() override;
  DomNodePtr GetPreviousSiblingElement() override;
  std::u16string GetNodeName() override;
  std::u16string GetText() override;
  std::u16string GetAttribute(const std::u16string& name) override;
  std::u16string GetAttributeNS(const std::u16string& namespace_uri,
                                const std::u16string& local_name) override;
  bool HasAttribute(const std::u16string& name) override;
  bool HasAttributeNS(const std::u16string& namespace_uri,
                      const std::u16string& local_name) override;
  void RemoveAttribute(const std::u16string& name) override;
  void RemoveAttributeNS(const std::u16string& namespace_uri,
                         const std::u16string& local_name) override;
  void SetAttribute(const std::u16string& name, const std::u16string& value) override;
  void SetAttributeNS(const std::u16string& namespace_uri, const std::u16string& name,
                      const std::u16string& value) override;
  void DeclareNamespace(const std::u16string& prefix,
                        const std::u16string& namespace_uri) override;
  std::u16string LookupPrefix(const std::u16string& namespace_uri) override;
  std::u16string LookupNamespaceURI(const std::u16string& prefix) override;
  void AppendChild(const DomNodePtr& child) override;
  DomNodePtr CloneNode(bool deep) override;
  void InsertBefore(const DomNodePtr& new_child, const DomNodePtr& reference_child) override;
  void ReplaceChild(const DomNodePtr& new_child, const DomNodePtr& old_child) override;
  void RemoveChild(const DomNodePtr& child) override;
  void GetElementsByTagName(const std::u16string& name, DomNodeList& list) override;
  void GetElementsByTagNameNS(const std::u16string& namespace_uri,
                              const std::u16string& local_name, DomNodeList& list) override;
  void SelectNodes(const std::u16string& xpath, DomNodeList& list) override;
  std::u16string GetXml() override;
  std::u16string GetXmlOfDeepCopy() override;
  void CopyNamespaceDeclarations(const DomNodePtr& other) override;
  void GetNames(std::u16string& namespace_uri, std::u16string& local_name) override;
  uint32_t GetAttributes(std::span<const DomAttributeName> names,
                         std::span<std::u16string> values) override;

  xmlNodePtr native() const { return node_; }
  const std::shared_ptr<XmlArena>& arena() const { return arena_; }

 private:
  // Null unless this is an element (namespace nodes are not).
  xmlNodePtr element() const;
  DomNodePtr WrapHere(xmlNodePtr node) const;
  bool QualifiedNameFor(const std::u16string& namespace_uri, const std::u16string& name,
                        std::string& qualified_name);

  std::shared_ptr<XmlArena> arena_;
  xmlNodePtr node_;
  // A namespace node of a selection is no libxml2 node of its own; node_ is
  // then the element it was selected at.
  bool is_namespace_ = false;
  std::string ns_prefix_;
  std::string ns_href_;
};

}  // namespace lumetra
