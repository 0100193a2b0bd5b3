/*
 * Presents nodes of a libxml2 tree as DOM nodes. A wrapper pairs a native node with the arena that
 * owns its tree; methods lock that arena, convert program text to UTF-8, search or change the
 * tree, and wrap or convert the result. Namespace declarations are not attributes in libxml2, so
 * the attribute methods look for them separately, and a wrapper can stand for one by holding
 * copies of its prefix and URI. Removed nodes and replaced declarations are handed to the arena
 * rather than freed, because wrappers or other nodes may still point at them. Changes that the
 * tree cannot take are silently ignored.
 */
#include "src/win/dom_node_msxml.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>

#include <libxml/valid.h>

#include "platform/com/bstr.h"
#include "platform/com/com_ptr.h"
#include "platform/win32/text.h"
#include "src/core/app/utf.h"
#include "src/core/app/xml_document.h"
#include "src/core/app/xml_namespaces.h"
#include "src/win/dom_document_msxml.h"
#include "src/win/xml_arena.h"
#include "src/win/xml_dom_node_object.h"
#include "src/win/xml_library.h"
#include "src/win/xml_tree.h"

namespace lumetra {
namespace {

const char* Chars(const xmlChar* text) {
  return text ? reinterpret_cast<const char*>(text) : "";
}

bool IsXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// UTF-8 node text as program text into |out|, trimmed of XML white space
// when asked; the space characters are ASCII, so trimming the bytes trims
// the text.
void TextToWide(std::string_view text, bool trim, std::u16string& out) {
  // Moves the ends inward without copying: " a b\n" has size 5, end drops to 4 and start rises to
  // 1, which leaves "a b". White space inside the text stays. In a text of nothing but white space
  // end reaches 0 first, so the view becomes empty.
  if (trim) {
    size_t end = text.size();
    while (end > 0 && IsXmlSpace(text[end - 1])) --end;
    size_t start = 0;
    while (start < end && IsXmlSpace(text[start])) ++start;
    text = text.substr(start, end - start);
  }
  ovp::Utf8ToUtf16(text, out);
}

// The text of a node that holds one text child (or is one), without the
// copy that libxml2's content gathering makes; null for any other shape.
const xmlChar* SingleText(const xmlNode* node) {
  // A text node may have null content. That sends NodeTextInto down the gathering path, which ends
  // in empty text just the same.
  if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) return node->content;
  if (node->type != XML_ELEMENT_NODE && node->type != XML_ATTRIBUTE_NODE) return nullptr;
  const xmlNode* child = node->children;
  // An empty element answers "" rather than null, because null tells the caller to gather the
  // content.
  if (!child) return BAD_CAST "";
  // A second child, or a lone child that is an element or an entity reference, means the text is
  // spread over several nodes and has to be gathered.
  if (child->next || (child->type != XML_TEXT_NODE && child->type != XML_CDATA_SECTION_NODE))
    return nullptr;
  return child->content ? child->content : BAD_CAST "";
}

// Program text as UTF-8 into |out|, whose room is used again; names and
// namespace URIs are ASCII nearly always, which needs no encoding.
bool ToXmlText(std::u16string_view text, std::string& out) {
  out.resize(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // At the first unit outside ASCII the whole text is converted afresh, so the bytes already
    // written do not matter. The result is false when that conversion fails.
    if (text[i] >= 0x80) return ovp::Utf16ToUtf8(text, out);
    out[i] = static_cast<char>(text[i]);
  }
  return true;
}

// UTF-8 library text into |out|, whose room is used again.
void AssignWide(const xmlChar* text, std::u16string& out) {
  // Null text and text that cannot be converted both give an empty string, so nothing from an
  // earlier use of the buffer is left behind.
  if (!text || !ovp::Utf8ToUtf16(reinterpret_cast<const char*>(text), out)) out.clear();
}

// The whole text of a node as program text, into |out|, whose room is used
// again.
void NodeTextInto(xmlNodePtr node, bool trim, std::u16string& out) {
  if (const xmlChar* text = SingleText(node)) {
    TextToWide(Chars(text), trim, out);
    return;
  }
  // The gathered copy belongs to the caller and may be null, which Chars turns into empty text.
  xmlChar* gathered = xmlNodeGetContent(node);
  TextToWide(Chars(gathered), trim, out);
  xmlFree(gathered);
}

std::u16string NodeText(xmlNodePtr node, bool trim) {
  std::u16string wide;
  NodeTextInto(node, trim, wide);
  return wide;
}

// Whether the element or attribute is called `qualified` ("prefix:name" or
// "name"), without building its name.
bool HasQualifiedName(const xmlNode* node, std::string_view qualified) {
  const std::string_view name = Chars(node->name);
  // Without a prefix the bare name has to match. This covers elements of a default namespace, and
  // also names stored with a colon of their own because their prefix was not bound.
  if (!node->ns || !node->ns->prefix) return qualified == name;
  const std::string_view prefix = Chars(node->ns->prefix);
  // The size test comes first, so the indexing after it stays in range. For "media:title" the
  // sizes are 5 + 1 + 5 = 11, and the colon is expected at index 5.
  return qualified.size() == prefix.size() + 1 + name.size() &&
         qualified.substr(0, prefix.size()) == prefix && qualified[prefix.size()] == ':' &&
         qualified.substr(prefix.size() + 1) == name;
}

bool KeepsWhiteSpace(const XmlArena& arena, const xmlNode* node) {
  return node->doc && (arena.FlagsOf(node->doc) & kXmlKeepWhiteSpace);
}

// "xmlns" and "xmlns:p" name namespace declarations, which libxml2 keeps
// apart from the attributes.
bool IsDeclarationName(const std::string& name, std::string& prefix) {
  // Most names fail on the first letter, which spares them the two string comparisons.
  if (name.empty() || name[0] != 'x') return false;
  if (name == "xmlns") {
    prefix.clear();
    return true;
  }
  if (name.compare(0, 6, "xmlns:") == 0) {
    prefix = name.substr(6);
    return true;
  }
  return false;
}

xmlNsPtr FindDeclaration(xmlNodePtr element, const std::string& prefix) {
  for (xmlNsPtr ns = element->nsDef; ns; ns = ns->next) {
    // An empty prefix asks for the default declaration, whose prefix libxml2 keeps as null.
    if (prefix.empty() ? ns->prefix == nullptr : prefix == Chars(ns->prefix)) return ns;
  }
  return nullptr;
}

// An ASCII name without a prefix that names no namespace declaration: the
// names readers ask for, matched without conversion.
bool IsPlainAsciiName(std::u16string_view name) {
  // Anything beginning with "xmlns" is left to the slower path, even a longer name that turns out
  // to be an ordinary attribute.
  if (name.empty() || (name[0] == u'x' && name.starts_with(u"xmlns")))
    return false;
  for (char16_t c : name) {
    if (c >= 0x80 || c == u':')
      return false;
  }
  return true;
}

// The attribute without prefix called |name|, a plain ASCII name.
xmlAttrPtr FindUnprefixedAttribute(xmlNodePtr element, std::u16string_view name) {
  for (xmlAttrPtr attr = element->properties; attr; attr = attr->next) {
    if (attr->ns && attr->ns->prefix)
      continue;
    const xmlChar* c = attr->name;
    size_t i = 0;
    // UTF-8 bytes are compared with UTF-16 units directly. That works because the name asked for
    // is ASCII, and a byte of a longer UTF-8 sequence is 0x80 or more and cannot equal an ASCII
    // unit.
    while (i < name.size() && c[i] && c[i] == name[i])
      ++i;
    // Both texts must end together: asked for "id", an attribute "idx" stops at i = 2 with 'x'
    // still unread and is passed over.
    if (i == name.size() && !c[i])
      return attr;
  }
  return nullptr;
}

xmlAttrPtr FindAttribute(xmlNodePtr element, const std::string& qualified_name) {
  for (xmlAttrPtr attr = element->properties; attr; attr = attr->next) {
    if (HasQualifiedName(reinterpret_cast<xmlNodePtr>(attr), qualified_name)) return attr;
  }
  return nullptr;
}

// The value of the attribute, or namespace declaration, called `qualified`.
std::u16string AttributeValue(xmlNodePtr element, const std::string& qualified) {
  // A missing attribute and an empty one both give empty text; HasAttributeNamed tells them apart.
  std::string prefix;
  if (IsDeclarationName(qualified, prefix)) {
    xmlNsPtr ns = FindDeclaration(element, prefix);
    return ns ? XmlToWide(ns->href) : std::u16string();
  }
  xmlAttrPtr attr = FindAttribute(element, qualified);
  return attr ? NodeText(reinterpret_cast<xmlNodePtr>(attr), false) : std::u16string();
}

bool HasAttributeNamed(xmlNodePtr element, const std::string& qualified) {
  std::string prefix;
  if (IsDeclarationName(qualified, prefix)) return FindDeclaration(element, prefix) != nullptr;
  return FindAttribute(element, qualified) != nullptr;
}

void Declare(XmlArena& arena, xmlNodePtr element, const std::string& prefix,
             const std::string& href) {
  // An unusable prefix leaves the element as it was. "xml" and "xmlns" are reserved by the
  // namespace rules and cannot be bound anew here.
  if (!prefix.empty() && !IsXmlName(prefix)) return;
  if (prefix == "xml" || prefix == "xmlns") return;
  if (xmlNsPtr existing = FindDeclaration(element, prefix)) {
    // The same binding again changes nothing, so nodes that use the declaration stay tied to the
    // one in the list.
    if (href == Chars(existing->href)) return;
    // Nodes may still point at the old declaration: it stays alive, detached.
    xmlNsPtr* link = &element->nsDef;
    while (*link != existing) link = &(*link)->next;
    *link = existing->next;
    arena.KeepNamespace(existing);
  }
  // The old declaration has to be out of the list by now, since xmlNewNs makes nothing when the
  // element already declares the prefix. A null prefix declares the default namespace.
  xmlNewNs(element, BAD_CAST href.c_str(), prefix.empty() ? nullptr : BAD_CAST prefix.c_str());
}

void Undeclare(XmlArena& arena, xmlNodePtr element, const std::string& prefix) {
  xmlNsPtr existing = FindDeclaration(element, prefix);
  if (!existing) return;
  // Walks the links themselves rather than the declarations, so that removing the first one needs
  // no special case. The loop ends because the declaration was just found in this list.
  xmlNsPtr* link = &element->nsDef;
  while (*link != existing) link = &(*link)->next;
  *link = existing->next;
  // Elements and attributes below may still have their ns pointer on this declaration, so the
  // arena keeps it instead of it being freed here.
  arena.KeepNamespace(existing);
}

bool SamePrefix(const xmlNs* a, const xmlNs* b) {
  // A null prefix and an empty one count as the same, the default namespace.
  return std::string_view(Chars(a->prefix)) == Chars(b->prefix);
}

// Whether a nearer declaration of the same prefix, on the way from
// `element` up to `holder` (which declares `ns`), hides `ns`.
bool IsShadowed(xmlNodePtr element, xmlNodePtr holder, const xmlNs* ns) {
  for (xmlNodePtr node = element; node; node = node->parent) {
    for (xmlNsPtr d = node->nsDef; d; d = d->next) {
      // This test has to come before the prefix test, or the declaration would be taken to hide
      // itself.
      if (d == ns) return false;
      // If an outer element binds a to u1 and an inner one binds a to u2, asking for u1 from the
      // inner element meets the inner a first. The outer binding is then hidden, and its prefix
      // must not be given for u1.
      if (SamePrefix(d, ns)) return true;
    }
    if (node == holder) break;
  }
  return false;
}

// The nearest prefix in scope at `element` that is bound to `href`, as
// InScopeNamespaces lists the bindings, without listing them: it is asked
// for every namespaced attribute read. A URI bound only as the default
// namespace has no prefix to give.
std::string LookupPrefixAt(xmlNodePtr element, const std::string& href) {
  if (href.empty()) return {};
  bool xml_declared = false;
  // The walk goes from the element outward, so the nearest usable binding wins. It ends at the
  // document, which is not an element.
  for (xmlNodePtr node = element; node && node->type == XML_ELEMENT_NODE; node = node->parent) {
    for (xmlNsPtr ns = node->nsDef; ns; ns = ns->next) {
      const std::string_view prefix = Chars(ns->prefix);
      if (prefix == "xml") xml_declared = true;
      if (!prefix.empty() && href == Chars(ns->href) && !IsShadowed(element, node, ns)) {
        return std::string(prefix);
      }
    }
  }
  // The prefix "xml" is bound without any declaration, so it is answered here when the walk met no
  // declaration of it.
  if (!xml_declared && href == reinterpret_cast<const char*>(XML_XML_NAMESPACE)) return "xml";
  return {};
}

// Null for a null pointer and for a node of another DomNode class, such as an HTML one; callers
// treat both as nothing to do.
DomNodeMsxml* AsXml(const DomNodePtr& node) { return dynamic_cast<DomNodeMsxml*>(node.get()); }

int32_t DomTypeOf(xmlElementType type) {
  switch (type) {
    case XML_HTML_DOCUMENT_NODE:
      return kDomNodeDocument;
    case XML_DTD_NODE:
    case XML_DOCUMENT_TYPE_NODE:
      return kDomNodeDocumentType;
    case XML_ENTITY_DECL:
      return kDomNodeEntity;
    default:
      // The libxml2 types 1 to 12 carry the same numbers as the DOM node types. Its further types
      // start at 13 and either have a case above or are unknown to the DOM.
      return type >= 1 && type <= 12 ? static_cast<int32_t>(type) : kDomNodeUnknown;
  }
}

// The starting node counts too and is returned when it is an element itself, so callers looking
// for a sibling must pass the neighbour and not the node they stand on.
xmlNodePtr ElementWalk(xmlNodePtr node, bool forward) {
  while (node && node->type != XML_ELEMENT_NODE) node = forward ? node->next : node->prev;
  // An element a walk finds is read next, its attributes and children
  // first; a page's nodes are rarely still in the cache by then.
  if (node) {
    // Either pointer may be null: a prefetch of an invalid address has no effect and does not
    // fault.
    __builtin_prefetch(node->properties);
    __builtin_prefetch(node->children);
  }
  return node;
}

}  // namespace

DomNodePtr DomNodeMsxml::Wrap(const std::shared_ptr<XmlArena>& arena, xmlNodePtr node) {
  if (!node) return nullptr;
  // Each call makes a new wrapper, so two wrappers of one node are different objects, and their
  // native pointers show whether they mean the same node.
  return std::make_shared<DomNodeMsxml>(arena, node);
}

DomNodePtr DomNodeMsxml::Wrap(IXMLDOMNode* node) {
  if (!node)
    return nullptr;
  ovp::ComPtr<IXmlDomNodeSource> ours;
  // One of the program's own objects hands back its node, which still belongs to the original
  // tree.
  if (SUCCEEDED(node->QueryInterface(IID_IXmlDomNodeSource, ours.PutVoid())) && ours)
    return ours->Node();
  BSTR markup = nullptr;
  // For a foreign object the markup is parsed again. The result is a separate copy: changes to it
  // do not reach the original, and markup that is no well-formed document of its own, such as that
  // of a lone text node, gives null.
  if (FAILED(node->get_xml(&markup)))
    return nullptr;
  const std::string text = WideToUtf8String(ovp::BstrToU16String(markup));
  SysFreeString(markup);
  // Loaded without kXmlKeepWhiteSpace, so white space text is stripped from the copy.
  DomDocumentPtr document = LoadXmlDocumentFromBytes(text);
  // The document handle ends with this function, but the returned node shares its arena, and that
  // keeps the tree alive.
  return document ? document->GetDocumentElement() : nullptr;
}

DomNodePtr DomNodeMsxml::WrapNamespace(const std::shared_ptr<XmlArena>& arena,
                                       xmlNodePtr element, const xmlChar* prefix,
                                       const xmlChar* href) {
  // The wrapper still points at an element, so methods have to test is_namespace_ before they use
  // node_, or they would answer for that element. Prefix and URI are copied, which makes the
  // wrapper independent of later changes to the declaration.
  auto node = std::make_shared<DomNodeMsxml>(arena, element);
  node->is_namespace_ = true;
  node->ns_prefix_ = Chars(prefix);
  node->ns_href_ = Chars(href);
  return node;
}

DomNodeMsxml::DomNodeMsxml(std::shared_ptr<XmlArena> arena, xmlNodePtr node)
    : arena_(std::move(arena)), node_(node) {}

DomNodeMsxml::~DomNodeMsxml() = default;

xmlNodePtr DomNodeMsxml::element() const {
  // The namespace test matters because node_ of a namespace wrapper is an element. With null here
  // the attribute methods do nothing on such a wrapper.
  return !is_namespace_ && node_ && node_->type == XML_ELEMENT_NODE ? node_ : nullptr;
}

DomNodePtr DomNodeMsxml::WrapHere(xmlNodePtr node) const { return Wrap(arena_, node); }

// Attributes and namespace nodes have neither children nor siblings here:
// an attribute's text children are replaced whenever its value is set, and
// a held wrapper must never point at a freed node.
#define LUMETRA_TREE_NODE_OR_RETURN(value)                                \
  XmlArenaLock lock(arena_);                                              \
  if (is_namespace_ || !node_ || node_->type == XML_ATTRIBUTE_NODE) return value

void DomNodeMsxml::GetChildNodes(DomNodeList& list) {
  LUMETRA_TREE_NODE_OR_RETURN();
  xmlNodePtr first = node_->children;
  // An entity reference's child is its declaration; show the declared content.
  if (node_->type == XML_ENTITY_REF_NODE) first = first ? first->children : nullptr;
  // Children are added after whatever the list already holds.
  for (xmlNodePtr child = first; child; child = child->next) list.push_back(WrapHere(child));
}

DomNodePtr DomNodeMsxml::GetFirstChild() {
  LUMETRA_TREE_NODE_OR_RETURN(nullptr);
  // Keeps a walk by first child and next sibling from going over into the entity's declaration in
  // the DTD, which is where the child pointer leads.
  if (node_->type == XML_ENTITY_REF_NODE) return nullptr;
  return WrapHere(node_->children);
}

DomNodePtr DomNodeMsxml::GetFirstChildElement() {
  LUMETRA_TREE_NODE_OR_RETURN(nullptr);
  if (node_->type == XML_ENTITY_REF_NODE) return nullptr;
  return WrapHere(ElementWalk(node_->children, true));
}

DomNodePtr DomNodeMsxml::GetLastChild() {
  LUMETRA_TREE_NODE_OR_RETURN(nullptr);
  if (node_->type == XML_ENTITY_REF_NODE) return nullptr;
  return WrapHere(node_->last);
}

DomNodePtr DomNodeMsxml::GetLastChildElement() {
  LUMETRA_TREE_NODE_OR_RETURN(nullptr);
  if (node_->type == XML_ENTITY_REF_NODE) return nullptr;
  return WrapHere(ElementWalk(node_->last, false));
}

DomNodePtr DomNodeMsxml::GetNextSibling() {
  LUMETRA_TREE_NODE_OR_RETURN(nullptr);
  if (node_->type == XML_DOCUMENT_NODE) return nullptr;
  return WrapHere(node_->next);
}

DomNodePtr DomNodeMsxml::GetNextSiblingElement() {
  LUMETRA_TREE_NODE_OR_RETURN(nullptr);
  if (node_->type == XML_DOCUMENT_NODE) return nullptr;
  // Starts at the neighbour, because ElementWalk would return node_ itself if it is an element.
  return WrapHere(ElementWalk(node_->next, true));
}

DomNodePtr DomNodeMsxml::GetPreviousSibling() {
  LUMETRA_TREE_NODE_OR_RETURN(nullptr);
  if (node_->type == XML_DOCUMENT_NODE) return nullptr;
  return WrapHere(node_->prev);
}

DomNodePtr DomNodeMsxml::GetPreviousSiblingElement() {
  LUMETRA_TREE_NODE_OR_RETURN(nullptr);
  if (node_->type == XML_DOCUMENT_NODE) return nullptr;
  return WrapHere(ElementWalk(node_->prev, false));
}

DomNodePtr DomNodeMsxml::GetParentNode() {
  LUMETRA_TREE_NODE_OR_RETURN(nullptr);
  if (node_->type == XML_DOCUMENT_NODE) return nullptr;
  xmlNodePtr parent = node_->parent;
  // Content that GetChildNodes showed for an entity reference really hangs under the declaration.
  // Answering null keeps callers from climbing into the DTD.
  if (parent && parent->type == XML_ENTITY_DECL) return nullptr;
  return WrapHere(parent);
}

#undef LUMETRA_TREE_NODE_OR_RETURN

std::u16string DomNodeMsxml::GetLocalName() {
  XmlArenaLock lock(arena_);
  // A declaration xmlns:a answers "a", and a default declaration answers empty text.
  if (is_namespace_) return XmlToWide(BAD_CAST ns_prefix_.c_str());
  if (!node_) return {};
  switch (node_->type) {
    case XML_ELEMENT_NODE:
    case XML_ATTRIBUTE_NODE:
    case XML_PI_NODE:
    case XML_ENTITY_REF_NODE:
      return XmlToWide(node_->name);
    default:
      return {};
  }
}

void DomNodeMsxml::GetNames(std::u16string& namespace_uri, std::u16string& local_name) {
  XmlArenaLock lock(arena_);
  // Both are cleared first because the caller's strings are used again, and several paths below
  // leave one or both unset.
  namespace_uri.clear();
  local_name.clear();
  if (is_namespace_) {
    // These have to stay in step with GetNamespaceURI and GetLocalName, which answer the same
    // questions one at a time.
    namespace_uri = kXmlnsNamespaceUri;
    AssignWide(BAD_CAST ns_prefix_.c_str(), local_name);
    return;
  }
  if (!node_) return;
  switch (node_->type) {
    case XML_ELEMENT_NODE:
    case XML_ATTRIBUTE_NODE:
      if (node_->ns) AssignWide(node_->ns->href, namespace_uri);
      AssignWide(node_->name, local_name);
      return;
    case XML_PI_NODE:
    case XML_ENTITY_REF_NODE:
      AssignWide(node_->name, local_name);
      return;
    default:
      return;
  }
}

std::u16string DomNodeMsxml::GetNamespaceURI() {
  XmlArenaLock lock(arena_);
  if (is_namespace_) return kXmlnsNamespaceUri;
  if (!node_) return {};
  if (node_->type != XML_ELEMENT_NODE && node_->type != XML_ATTRIBUTE_NODE) return {};
  return node_->ns ? XmlToWide(node_->ns->href) : std::u16string();
}

std::u16string DomNodeMsxml::GetPrefix() {
  XmlArenaLock lock(arena_);
  // In xmlns:a the prefix is "xmlns" and the local name is "a", while a plain xmlns has no prefix.
  if (is_namespace_) return ns_prefix_.empty() ? u"" : u"xmlns";
  if (!node_) return {};
  if (node_->type != XML_ELEMENT_NODE && node_->type != XML_ATTRIBUTE_NODE) return {};
  return node_->ns ? XmlToWide(node_->ns->prefix) : std::u16string();
}

int32_t DomNodeMsxml::GetNodeType() {
  XmlArenaLock lock(arena_);
  // Readers see a declaration as an attribute, as the XML DOM does.
  if (is_namespace_) return kDomNodeAttribute;
  return node_ ? DomTypeOf(node_->type) : kDomNodeUnknown;
}

std::u16string DomNodeMsxml::GetNodeValue() {
  XmlArenaLock lock(arena_);
  if (is_namespace_) return XmlToWide(BAD_CAST ns_href_.c_str());
  if (!node_) return {};
  switch (node_->type) {
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_COMMENT_NODE:
    case XML_PI_NODE:
      return XmlToWide(node_->content);
    case XML_ATTRIBUTE_NODE:
      // An attribute keeps its value in child nodes and not in a content field, so the value has
      // to be gathered.
      return TakeXmlText(xmlNodeGetContent(node_));
    default:
      // Elements and documents have no value of their own; GetText gives what they contain.
      return {};
  }
}

std::u16string DomNodeMsxml::GetNodeName() {
  XmlArenaLock lock(arena_);
  if (is_namespace_) {
    // The joined string is a temporary that lasts until the end of the full expression, and so
    // past the conversion.
    return ns_prefix_.empty() ? u"xmlns" : XmlToWide(BAD_CAST("xmlns:" + ns_prefix_).c_str());
  }
  if (!node_) return {};
  switch (node_->type) {
    case XML_ELEMENT_NODE:
    case XML_ATTRIBUTE_NODE:
      return XmlToWide(BAD_CAST XmlQualifiedName(node_).c_str());
    case XML_TEXT_NODE:
      return u"#text";
    case XML_CDATA_SECTION_NODE:
      return u"#cdata-section";
    case XML_COMMENT_NODE:
      return u"#comment";
    case XML_DOCUMENT_NODE:
    case XML_HTML_DOCUMENT_NODE:
      return u"#document";
    case XML_DOCUMENT_FRAG_NODE:
      return u"#document-fragment";
    default:
      return XmlToWide(node_->name);
  }
}

std::u16string DomNodeMsxml::GetText() {
  XmlArenaLock lock(arena_);
  if (is_namespace_) return XmlToWide(BAD_CAST ns_href_.c_str());
  if (!node_ || node_->type == XML_DTD_NODE) return {};
  // Unless the document was loaded with kXmlKeepWhiteSpace the ends are trimmed: "\n hi " reads as
  // "hi". Attribute values and GetNodeValue are not trimmed.
  return NodeText(node_, !KeepsWhiteSpace(lock.arena(), node_));
}

std::u16string DomNodeMsxml::GetAttribute(const std::u16string& name) {
  XmlArenaLock lock(arena_);
  xmlNodePtr e = element();
  if (!e) return {};
  return AttributeValue(e, WideToXml(name));
}

bool DomNodeMsxml::HasAttribute(const std::u16string& name) {
  XmlArenaLock lock(arena_);
  xmlNodePtr e = element();
  if (!e) return false;
  return HasAttributeNamed(e, WideToXml(name));
}

void DomNodeMsxml::RemoveAttribute(const std::u16string& name) {
  XmlArenaLock lock(arena_);
  xmlNodePtr e = element();
  if (!e) return;
  const std::string qualified = WideToXml(name);
  std::string prefix;
  if (IsDeclarationName(qualified, prefix)) {
    Undeclare(lock.arena(), e, prefix);
    return;
  }
  if (xmlAttrPtr attr = FindAttribute(e, qualified)) {
    // The attribute is unlinked and not freed, because a wrapper handed out earlier may still
    // point at it.
    UnlinkXmlChild(lock.arena(), reinterpret_cast<xmlNodePtr>(attr));
  }
}

void DomNodeMsxml::SetAttribute(const std::u16string& name, const std::u16string& value) {
  XmlArenaLock lock(arena_);
  xmlNodePtr e = element();
  if (!e) return;
  const std::string qualified = WideToXml(name);
  const std::string text = WideToXml(value);
  std::string prefix;
  // Declarations must be caught before the ordinary path, or "xmlns:a" would become a plain
  // attribute that later lookups, which search the declarations for such a name, could not find.
  if (IsDeclarationName(qualified, prefix)) {
    Declare(lock.arena(), e, prefix, text);
    return;
  }
  if (xmlAttrPtr attr = FindAttribute(e, qualified)) {
    // Same attribute node, new value.
    xmlSetNsProp(e, attr->ns, attr->name, BAD_CAST text.c_str());
    return;
  }
  // The name is checked here only, since this is the first point at which a new attribute would be
  // made.
  if (!IsXmlName(qualified)) return;
  const size_t colon = qualified.find(':');
  if (colon != std::string::npos) {
    const std::string local = qualified.substr(colon + 1);
    prefix = qualified.substr(0, colon);
    // A prefix that is bound at this element ties the attribute to that namespace.
    if (xmlNsPtr ns = xmlSearchNs(e->doc, e, BAD_CAST prefix.c_str())) {
      xmlNewNsProp(e, ns, BAD_CAST local.c_str(), BAD_CAST text.c_str());
      return;
    }
  }
  // With an unbound prefix the whole name is stored, so "a:b" becomes an attribute called "a:b"
  // without a namespace. HasQualifiedName still finds it, as it compares the bare name when there
  // is no prefix.
  xmlNewProp(e, BAD_CAST qualified.c_str(), BAD_CAST text.c_str());
}

// Called with the arena locked.
bool DomNodeMsxml::QualifiedNameFor(const std::u16string& namespace_uri,
                                    const std::u16string& name, std::string& qualified_name) {
  // A name that brings its own prefix is taken as it stands, and the URI is not consulted.
  // Otherwise "url" with a URI bound to media becomes "media:url".
  if (name.find(u':') != std::u16string::npos) {
    qualified_name = WideToXml(name);
    return true;
  }
  xmlNodePtr e = element();
  if (!e) return false;
  const std::string prefix = LookupPrefixAt(e, WideToXml(namespace_uri));
  // A URI bound just as the default namespace fails here too: default namespaces do not apply to
  // attributes, so there is no name to look for.
  if (prefix.empty()) return false;
  qualified_name = prefix + ":" + WideToXml(name);
  return true;
}

std::u16string DomNodeMsxml::GetAttributeNS(const std::u16string& namespace_uri,
                                            const std::u16string& local_name) {
  XmlArenaLock lock(arena_);
  xmlNodePtr e = element();
  std::string qualified;
  if (!e || !QualifiedNameFor(namespace_uri, local_name, qualified)) return {};
  return AttributeValue(e, qualified);
}

uint32_t DomNodeMsxml::GetAttributes(std::span<const DomAttributeName> names,
                                     std::span<std::u16string> values) {
  XmlArenaLock lock(arena_);
  // Bit i of the result stands for names[i], so no more names are served than kMaxAttributeNames.
  // Values beyond the count are left untouched.
  const size_t count = std::min({names.size(), values.size(), kMaxAttributeNames});
  for (size_t i = 0; i < count; ++i) values[i].clear();
  xmlNodePtr e = element();
  if (!e) return 0;
  // A present but empty attribute sets its bit and leaves its value empty. With the first and
  // third of three names present the result is 1 | 4 = 5.
  uint32_t present = 0;
  // Without an attribute whose name has a prefix, a name asked for by
  // namespace cannot be there, and no prefix need be looked up.
  // The walk also asks for each value's node, which the reads below need:
  // a page's nodes are rarely still in the cache when it is read.
  bool any_prefixed = false;
  for (xmlAttrPtr attr = e->properties; attr; attr = attr->next) {
    __builtin_prefetch(attr->children);
    // A colon inside the bare name counts as well, since SetAttribute stores an unbound prefix
    // that way.
    any_prefixed =
        any_prefixed || (attr->ns && attr->ns->prefix) || std::strchr(Chars(attr->name), ':');
  }
  // Names are asked for by the few of one namespace: its prefix is looked
  // up once.
  std::u16string_view looked_up_uri;
  std::string prefix;
  // Namespace URIs are longer than a text holds in place.
  thread_local std::string href;
  std::string qualified;
  std::string declared;
  for (size_t i = 0; i < count; ++i) {
    const DomAttributeName& wanted = names[i];
    if (IsPlainAsciiName(wanted.name)) {
      // This shortcut is for plain names alone. A name that carries its own prefix, or that names
      // a declaration, goes on to the full search below.
      if (!wanted.namespace_uri.empty() && !any_prefixed)
        continue;
      if (wanted.namespace_uri.empty()) {
        if (xmlAttrPtr attr = FindUnprefixedAttribute(e, wanted.name)) {
          NodeTextInto(reinterpret_cast<xmlNodePtr>(attr), false, values[i]);
          present |= uint32_t{1} << i;
        }
        // The fast search is complete for a plain name without a namespace, so a miss here means
        // the attribute is absent.
        continue;
      }
    }
    // A name that cannot be converted is treated as absent: its value stays empty and its bit
    // stays unset.
    if (!ToXmlText(wanted.name, qualified)) continue;
    if (!wanted.namespace_uri.empty() && qualified.find(':') == std::string::npos) {
      if (looked_up_uri.data() == nullptr || looked_up_uri != wanted.namespace_uri) {
        // The view points into the caller's names, which outlive the loop, so no copy is needed.
        looked_up_uri = wanted.namespace_uri;
        // A URI without a prefix is remembered as the empty prefix, so further names of the same
        // namespace do not repeat a walk that found nothing.
        prefix = ToXmlText(wanted.namespace_uri, href) ? LookupPrefixAt(e, href) : "";
      }
      if (prefix.empty()) continue;
      // The name is built from the back: "url" becomes ":url" and then "media:url".
      qualified.insert(0, 1, ':');
      qualified.insert(0, prefix);
    }
    if (IsDeclarationName(qualified, declared)) {
      if (xmlNsPtr ns = FindDeclaration(e, declared)) {
        AssignWide(ns->href, values[i]);
        present |= uint32_t{1} << i;
      }
    } else if (xmlAttrPtr attr = FindAttribute(e, qualified)) {
      NodeTextInto(reinterpret_cast<xmlNodePtr>(attr), false, values[i]);
      present |= uint32_t{1} << i;
    }
  }
  return present;
}

bool DomNodeMsxml::HasAttributeNS(const std::u16string& namespace_uri,
                                  const std::u16string& local_name) {
  XmlArenaLock lock(arena_);
  xmlNodePtr e = element();
  std::string qualified;
  if (!e || !QualifiedNameFor(namespace_uri, local_name, qualified)) return false;
  return HasAttributeNamed(e, qualified);
}

void DomNodeMsxml::RemoveAttributeNS(const std::u16string& namespace_uri,
                                     const std::u16string& local_name) {
  XmlArenaLock lock(arena_);
  std::string qualified;
  if (!QualifiedNameFor(namespace_uri, local_name, qualified)) return;
  // RemoveAttribute locks the same arena again while this lock is held, so this relies on the lock
  // being re-entrant for one thread. It also tests for an element, which QualifiedNameFor does not
  // do for a name with a colon.
  RemoveAttribute(XmlToWide(BAD_CAST qualified.c_str()));
}

void DomNodeMsxml::SetAttributeNS(const std::u16string& namespace_uri,
                                  const std::u16string& name, const std::u16string& value) {
  XmlArenaLock lock(arena_);
  xmlNodePtr e = element();
  if (!e) return;
  std::string qualified;
  if (!QualifiedNameFor(namespace_uri, name, qualified)) return;
  const std::string href = WideToXml(namespace_uri);
  const std::string text = WideToXml(value);
  const size_t colon = qualified.rfind(':');
  const std::string prefix = colon == std::string::npos ? "" : qualified.substr(0, colon);
  const std::string local = colon == std::string::npos ? qualified : qualified.substr(colon + 1);
  if (qualified == "xmlns" || prefix == "xmlns") {
    // For "xmlns:m" the local part m is the prefix to bind, and the value is the URI it is bound
    // to.
    if (prefix == "xmlns") Declare(lock.arena(), e, local, text);
    return;
  }
  if (prefix.empty() || !IsXmlName(qualified)) return;
  // The new attribute node replaces one of the same name.
  if (xmlAttrPtr old = FindAttribute(e, qualified)) {
    // Unlinked before the new node is made, so that the element never has two attributes of one
    // name. A wrapper of the old node keeps pointing at a node that still exists.
    UnlinkXmlChild(lock.arena(), reinterpret_cast<xmlNodePtr>(old));
  }
  xmlNsPtr ns = xmlSearchNs(e->doc, e, BAD_CAST prefix.c_str());
  // If an ancestor binds a to u1 and a:x is set with u2, a is declared again on this element,
  // which hides the outer binding from here down.
  if (!ns || href != Chars(ns->href)) {
    ns = xmlNewNs(e, BAD_CAST href.c_str(), BAD_CAST prefix.c_str());
    if (!ns) return;  // The prefix is bound to another URI on this element.
  }
  xmlNewNsProp(e, ns, BAD_CAST local.c_str(), BAD_CAST text.c_str());
}

void DomNodeMsxml::DeclareNamespace(const std::u16string& prefix,
                                    const std::u16string& namespace_uri) {
  if (prefix.empty()) return;
  // The colon makes QualifiedNameFor take the name unchanged, so no prefix is looked up for the
  // URI, and SetAttributeNS passes the pair on to Declare.
  SetAttributeNS(kXmlnsNamespaceUri, u"xmlns:" + prefix, namespace_uri);
}

std::u16string DomNodeMsxml::LookupPrefix(const std::u16string& namespace_uri) {
  XmlArenaLock lock(arena_);
  xmlNodePtr e = element();
  if (!e) return {};
  return XmlToWide(BAD_CAST LookupPrefixAt(e, WideToXml(namespace_uri)).c_str());
}

std::u16string DomNodeMsxml::LookupNamespaceURI(const std::u16string& prefix) {
  XmlArenaLock lock(arena_);
  xmlNodePtr e = element();
  if (!e) return {};
  const std::string wanted = WideToXml(prefix);
  // The first binding listed for the prefix is the answer; a prefix that is not in scope gives
  // empty text.
  for (const auto& [bound, uri] : InScopeNamespaces(e)) {
    if (bound == wanted) return XmlToWide(BAD_CAST uri.c_str());
  }
  return {};
}

void DomNodeMsxml::AppendChild(const DomNodePtr& child) {
  DomNodeMsxml* other = AsXml(child);
  if (!other || is_namespace_ || other->is_namespace_) return;
  // The child may come from another document, so both arenas are locked together for the whole
  // move.
  XmlArenaLock lock(arena_, other->arena_);
  // The child is checked before anything is linked, so a refused child stays where it was.
  if (!CanHoldChild(node_, other->node_, nullptr)) return;
  LinkXmlChild(lock.arena(), node_, other->node_, nullptr);
}

void DomNodeMsxml::InsertBefore(const DomNodePtr& new_child, const DomNodePtr& reference_child) {
  DomNodeMsxml* other = AsXml(new_child);
  if (!other || is_namespace_ || other->is_namespace_) return;
  DomNodeMsxml* reference = AsXml(reference_child);
  // A reference that is not an XML node is treated like a missing one.
  if (!reference) {
    // No reference child: the new child goes last, as the DOM does.
    AppendChild(new_child);
    return;
  }
  XmlArenaLock lock(arena_, other->arena_);
  xmlNodePtr before = reference->is_namespace_ ? nullptr : reference->node_;
  // The reference has to be a child of this very node. Inserting a node before itself would change
  // nothing and is left out.
  if (!before || before->parent != node_ || before == other->node_) return;
  if (!CanHoldChild(node_, other->node_, nullptr)) return;
  LinkXmlChild(lock.arena(), node_, other->node_, before);
}

void DomNodeMsxml::ReplaceChild(const DomNodePtr& new_child, const DomNodePtr& old_child) {
  DomNodeMsxml* other = AsXml(new_child);
  DomNodeMsxml* old = AsXml(old_child);
  if (!other || !old || is_namespace_ || other->is_namespace_ || old->is_namespace_) return;
  XmlArenaLock lock(arena_, other->arena_);
  xmlNodePtr replaced = old->node_;
  if (!replaced || replaced->parent != node_ || replaced == other->node_) return;
  // The check is told which child is going, because that child is still in place: a document that
  // gets a new root holds its old one at this point.
  if (!CanHoldChild(node_, other->node_, replaced)) return;
  // The new child goes in before the old one comes out, as the old child marks the position.
  LinkXmlChild(lock.arena(), node_, other->node_, replaced);
  UnlinkXmlChild(lock.arena(), replaced);
}

void DomNodeMsxml::RemoveChild(const DomNodePtr& child) {
  DomNodeMsxml* other = AsXml(child);
  if (!other || is_namespace_ || other->is_namespace_) return;
  XmlArenaLock lock(arena_);
  // An attribute's parent is its element as well, so without the type test an attribute could be
  // taken out as if it were a child.
  if (!other->node_ || other->node_->parent != node_ || other->node_->type == XML_ATTRIBUTE_NODE) {
    return;
  }
  UnlinkXmlChild(lock.arena(), other->node_);
}

DomNodePtr DomNodeMsxml::CloneNode(bool deep) {
  XmlArenaLock lock(arena_);
  if (is_namespace_ || !node_) return nullptr;
  // Whole documents and nodes inside the DTD's declarations are not cloned; the caller gets null.
  if (node_->type == XML_DOCUMENT_NODE || node_->type == XML_HTML_DOCUMENT_NODE ||
      InsideDeclarations(node_)) {
    return nullptr;
  }
  if (!deep) {
    // Mode 2 copies the attributes and namespaces but no children, whereas mode 1 below copies the
    // whole subtree.
    xmlNodePtr copy = xmlDocCopyNode(node_, node_->doc, 2);
    if (!copy) return nullptr;
    // The copy has no parent, so it is in no tree that would free it, and the arena has to be told
    // of it.
    lock.arena().AddOrphan(copy);
    return WrapHere(copy);
  }
  // A deep copy lives in a document of its own, so it outlives the original.
  auto document = std::static_pointer_cast<DomDocumentMsxml>(CreateEmptyXmlDocument());
  if (!document) return nullptr;
  XmlArenaLock copy_lock(document->arena());
  xmlNodePtr copy = xmlDocCopyNode(node_, document->native(), 1);
  if (!copy) return nullptr;
  // A copied element becomes the root of the new document, so its parent is a document node. Text,
  // comments and other types stay without a parent.
  if (copy->type == XML_ELEMENT_NODE) {
    LinkXmlChild(copy_lock.arena(), reinterpret_cast<xmlNodePtr>(document->native()), copy,
                 nullptr);
  } else {
    copy_lock.arena().AddOrphan(copy);
  }
  // The wrapper shares the new arena, so the copy lives on when the local document handle ends.
  return Wrap(document->arena(), copy);
}

void DomNodeMsxml::GetElementsByTagName(const std::u16string& name, DomNodeList& list) {
  XmlArenaLock lock(arena_);
  if (is_namespace_ || !node_) return;
  const std::string wanted = WideToXml(name);
  CollectElements(arena_, node_, false, [&](xmlNodePtr e) {
    // The comparison is with the name as written, prefix included: "item" does not match an
    // element a:item.
    return wanted == "*" || XmlQualifiedName(e) == wanted;
  }, list);
}

void DomNodeMsxml::GetElementsByTagNameNS(const std::u16string& namespace_uri,
                                          const std::u16string& local_name, DomNodeList& list) {
  XmlArenaLock lock(arena_);
  if (is_namespace_ || !node_) return;
  const std::string href = WideToXml(namespace_uri);
  const std::string local = WideToXml(local_name);
  CollectElements(arena_, node_, false, [&](xmlNodePtr e) {
    // Here the prefix plays no part. An empty URI matches elements without a namespace, and "*"
    // has no special meaning, unlike in GetElementsByTagName.
    return local == Chars(e->name) && href == (e->ns ? Chars(e->ns->href) : "");
  }, list);
}

void DomNodeMsxml::SelectNodes(const std::u16string& xpath, DomNodeList& list) {
  XmlArenaLock lock(arena_);
  if (is_namespace_ || !node_) return;
  SelectXmlNodes(arena_, node_, xpath, list);
}

std::u16string DomNodeMsxml::GetXml() {
  XmlArenaLock lock(arena_);
  if (is_namespace_) {
    return GetNodeName() + u"=\"" + XmlToWide(BAD_CAST ns_href_.c_str()) + u"\"";
  }
  return SerializeXmlNode(node_);
}

std::u16string DomNodeMsxml::GetXmlOfDeepCopy() {
  {
    XmlArenaLock lock(arena_);
    xmlNodePtr e = element();
    // Elements inside declarations are left out, just as CloneNode refuses them.
    if (e && !InsideDeclarations(e)) return SerializeDeepCopy(e);
  }
  // The block above has ended, so the lock is released before the general version runs.
  return DomNode::GetXmlOfDeepCopy();
}

void DomNodeMsxml::CopyNamespaceDeclarations(const DomNodePtr& other) {
  DomNodeMsxml* source = AsXml(other);
  if (!source) return;
  std::vector<std::pair<std::string, std::string>> bindings;
  {
    XmlArenaLock lock(source->arena_);
    // The bindings are copied out and the source's lock is released before this node's arena is
    // locked. Holding one while waiting for the other could block two threads that copy in
    // opposite directions.
    if (xmlNodePtr e = source->element()) bindings = InScopeNamespaces(e);
  }
  for (const auto& [prefix, uri] : bindings) {
    // The default namespace is not carried over, as it would apply to names without a prefix on
    // this element. The two reserved prefixes need no declaration.
    if (prefix.empty() || prefix == "xml" || prefix == "xmlns") continue;
    // A prefix that this element already declares with another URI is bound anew to the source's
    // URI.
    DeclareNamespace(XmlToWide(BAD_CAST prefix.c_str()), XmlToWide(BAD_CAST uri.c_str()));
  }
}

}  // namespace lumetra
