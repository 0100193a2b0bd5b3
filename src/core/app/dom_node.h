#pragma once

// One node of a document tree, read (and for XML documents changed) through
// one interface whatever parsed the document: the XML parser, the offline
// HTML parser or the browser's live page. Every operation has a neutral
// answer here; each implementation overrides only what its documents offer.
//
// Nodes are held by shared pointers whose counts are atomic, because a
// document may be built on a background thread and read on the application
// thread afterwards. A node is used by one thread at a time unless its
// document says otherwise. Each call that yields a node makes a new wrapper,
// so two pointers to the same underlying node are different objects.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lumetra {

class DomNode;
class Variant;

using DomNodePtr = std::shared_ptr<DomNode>;
using DomNodeList = std::vector<DomNodePtr>;

// Node type numbers as the W3C DOM numbers them; 0 for anything else.
enum DomNodeType : int32_t {
  kDomNodeUnknown = 0,
  kDomNodeElement = 1,
  kDomNodeAttribute = 2,
  kDomNodeText = 3,
  kDomNodeCData = 4,
  kDomNodeEntityReference = 5,
  kDomNodeEntity = 6,
  kDomNodeProcessingInstruction = 7,
  kDomNodeComment = 8,
  kDomNodeDocument = 9,
  kDomNodeDocumentType = 10,
  kDomNodeDocumentFragment = 11,
  kDomNodeNotation = 12,
};

// An element's place on screen, in screen pixels.
struct DomScreenRect {
  float left = 0;
  float top = 0;
  float width = 0;
  float height = 0;
};

// One attribute that DomNode::GetAttributes reads: by its qualified name,
// as GetAttribute reads it, or, with a namespace URI, by the URI and local
// name, as GetAttributeNS reads it.
struct DomAttributeName {
  std::u16string_view namespace_uri;  // empty: by qualified name
  std::u16string_view name;
};

class DomNode {
 public:
  virtual ~DomNode();

  // Operations that produce several nodes append them in document order and
  // never clear the list first.
  virtual void GetChildNodes(DomNodeList& list);
  virtual DomNodePtr GetFirstChild();
  virtual DomNodePtr GetFirstChildElement();
  virtual DomNodePtr GetLastChild();
  virtual DomNodePtr GetLastChildElement();
  virtual std::u16string GetLocalName();
  virtual std::u16string GetNamespaceURI();
  virtual DomNodePtr GetNextSibling();
  virtual DomNodePtr GetNextSiblingElement();
  virtual int32_t GetNodeType();
  virtual std::u16string GetNodeValue();
  virtual DomNodePtr GetParentNode();
  virtual std::u16string GetPrefix();
  virtual DomNodePtr GetPreviousSibling();
  virtual DomNodePtr GetPreviousSiblingElement();
  virtual std::u16string GetNodeName();
  virtual std::u16string GetText();
  virtual std::u16string GetAttribute(const std::u16string& name);
  virtual std::u16string GetAttributeNS(const std::u16string& namespace_uri,
                                        const std::u16string& local_name);
  virtual bool HasAttribute(const std::u16string& name);
  virtual bool HasAttributeNS(const std::u16string& namespace_uri,
                              const std::u16string& local_name);
  virtual void RemoveAttribute(const std::u16string& name);
  virtual void RemoveAttributeNS(const std::u16string& namespace_uri,
                                 const std::u16string& local_name);
  virtual void SetAttribute(const std::u16string& name, const std::u16string& value);
  virtual void SetAttributeNS(const std::u16string& namespace_uri, const std::u16string& name,
                              const std::u16string& value);
  virtual void DeclareNamespace(const std::u16string& prefix,
                                const std::u16string& namespace_uri);
  virtual std::u16string LookupPrefix(const std::u16string& namespace_uri);
  virtual std::u16string LookupNamespaceURI(const std::u16string& prefix);
  virtual void AppendChild(const DomNodePtr& child);
  virtual DomNodePtr CloneNode(bool deep);
  virtual void InsertBefore(const DomNodePtr& new_child, const DomNodePtr& reference_child);
  virtual void ReplaceChild(const DomNodePtr& new_child, const DomNodePtr& old_child);
  virtual void RemoveChild(const DomNodePtr& child);
  virtual void GetElementsByTagName(const std::u16string& name, DomNodeList& list);
  virtual void GetElementsByTagNameNS(const std::u16string& namespace_uri,
                                      const std::u16string& local_name, DomNodeList& list);
  virtual void SelectNodes(const std::u16string& xpath, DomNodeList& list);
  virtual std::u16string GetXml();
  // What CloneNode(true)->GetXml() gives (empty when there is no copy);
  // an implementation may serialise the copy without building its document.
  virtual std::u16string GetXmlOfDeepCopy();
  virtual void CopyNamespaceDeclarations(const DomNodePtr& other);
  // Readers ask an element for several attributes and for the names of
  // every child; these two answer such a question in one call.
  //
  // What GetNamespaceURI and GetLocalName give, written into the caller's
  // texts, whose room is used again.
  virtual void GetNames(std::u16string& namespace_uri, std::u16string& local_name);
  // values[i] := what GetAttribute or GetAttributeNS gives for names[i];
  // bit i of the answer is set when HasAttribute or HasAttributeNS is true
  // for it. At most kMaxAttributeNames names; |values| holds as many.
  static constexpr size_t kMaxAttributeNames = 32;
  virtual uint32_t GetAttributes(std::span<const DomAttributeName> names,
                                 std::span<std::u16string> values);
  virtual DomScreenRect GetScreenBounds();
  virtual std::shared_ptr<Variant> GetScriptObject();

 protected:
  DomNode() = default;
};

}  // namespace lumetra
