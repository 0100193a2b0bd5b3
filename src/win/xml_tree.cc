#include "src/win/xml_tree.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <set>
#include <string_view>
#include <utility>

#include <libxml/parserInternals.h>
#include <libxml/xmlsave.h>
#include <libxml/xpath.h>

#include "src/core/app/string_utils.h"
#include "src/win/dom_node_msxml.h"
#include "src/win/xml_arena.h"
#include "src/win/xml_library.h"

namespace lumetra {
namespace {

bool IsParentKind(const xmlNode* node) {
  return node->type == XML_ELEMENT_NODE || node->type == XML_DOCUMENT_NODE ||
         node->type == XML_HTML_DOCUMENT_NODE;
}

bool IsChildKind(const xmlNode* node) {
  switch (node->type) {
    case XML_ELEMENT_NODE:
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_COMMENT_NODE:
    case XML_PI_NODE:
    case XML_ENTITY_REF_NODE:
      return true;
    default:
      return false;
  }
}

// Appends the markup of one node.
void SaveOne(xmlNodePtr node, std::u16string& out) {
  xmlBufferPtr buffer = xmlBufferCreate();
  if (!buffer) return;
  // Naming the encoding keeps non-ASCII text as it is instead of as
  // character references.
  xmlSaveCtxtPtr save = xmlSaveToBuffer(buffer, "UTF-8", XML_SAVE_NO_DECL | XML_SAVE_AS_XML);
  if (save) {
    xmlSaveTree(save, node);
    xmlSaveClose(save);
    std::u16string wide;
    ovp::Utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(xmlBufferContent(buffer)),
                                      static_cast<size_t>(xmlBufferLength(buffer))),
                     wide);
    out += wide;
  }
  xmlBufferFree(buffer);
}

// A document of this thread for copies that live only while they are
// serialised.
xmlDocPtr ScratchDocument() {
  struct Holder {
    xmlDocPtr doc = xmlNewDoc(BAD_CAST "1.0");
    ~Holder() {
      if (doc) xmlFreeDoc(doc);
    }
  };
  thread_local Holder holder;
  return holder.doc;
}

// ---- The markup of a copy, written without making the copy ----------------
//
// A deep copy in an empty document gets, on its root, the root's own
// namespace declarations followed by one for each prefix that the subtree
// uses from outside it, in document order; libxml2 then writes it with the
// escaping of a named encoding in a document that has none. For the shapes
// that feeds hold (elements, text, CDATA, comments, no declarations below
// the root, one prefix per namespace) that is written here directly; any
// other shape is copied and written by libxml2.

// Room for the markup of a typical feed item.
constexpr size_t kCopyMarkupReserve = 2048;
constexpr size_t kKeptMarkupRoom = 1 << 16;

bool IsXmlChar(uint32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
         (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

constexpr char kHexDigits[] = "0123456789ABCDEF";

// The markup is written as program text directly: ASCII, which nearly all
// of it is, a unit per byte; anything else decoded on the way. Text that is
// not well-formed UTF-8 makes the writing fail, as it would fail there too.
// The writer keeps a cursor into room it makes ahead, so that each of the
// many small pieces costs a test and a copy; Finish cuts the text to what
// was written.
class MarkupOut {
 public:
  MarkupOut(std::u16string& out, size_t room) : out_(out), at_(out.size()) { Room(room); }

  // |text| is known to be ASCII.
  MarkupOut& operator<<(std::string_view text) {
    Room(text.size());
    char16_t* to = out_.data() + at_;
    for (char c : text)
      *to++ = static_cast<char16_t>(c);
    at_ += text.size();
    return *this;
  }
  MarkupOut& operator<<(char c) {
    Room(1);
    out_[at_++] = static_cast<char16_t>(c);
    return *this;
  }

  // UTF-8 from the document. No sequence gives more units than it has
  // bytes, so the room of |text|'s length is enough.
  bool Text(std::string_view text) {
    Room(text.size());
    char16_t* const begin = out_.data() + at_;
    char16_t* to = begin;
    for (size_t i = 0; i < text.size();) {
      const unsigned char c = static_cast<unsigned char>(text[i]);
      if (c < 0x80) {
        *to++ = c;
        ++i;
        continue;
      }
      uint32_t code = 0;
      const size_t length = ovp::DecodeUtf8Sequence(text, i, code);
      if (!length) return false;
      if (code >= 0x10000) {
        code -= 0x10000;
        *to++ = static_cast<char16_t>(0xD800 + (code >> 10));
        *to++ = static_cast<char16_t>(0xDC00 + (code & 0x3FF));
      } else {
        *to++ = static_cast<char16_t>(code);
      }
      i += length;
    }
    at_ += to - begin;
    return true;
  }
  bool Text(const xmlChar* text) { return Text(reinterpret_cast<const char*>(text)); }

  // "prefix:name", or the name alone without a prefix, when both are ASCII
  // and short, as nearly all names are: copied as they are read, without
  // measuring them first. False, with nothing written, otherwise.
  bool AsciiName(const xmlChar* prefix, const xmlChar* name) {
    constexpr size_t kRoom = 64;
    Room(kRoom);
    char16_t* to = out_.data() + at_;
    char16_t* const end = to + kRoom;
    if (prefix) {
      for (; *prefix; ++prefix) {
        if (*prefix >= 0x80 || to == end) return false;
        *to++ = *prefix;
      }
      if (to == end) return false;
      *to++ = u':';
    }
    for (; *name; ++name) {
      if (*name >= 0x80 || to == end) return false;
      *to++ = *name;
    }
    at_ = to - out_.data();
    return true;
  }

  // The escape of each ASCII character that has one, else null.
  using Escapes = std::array<const char*, 0x80>;
  // UTF-8 from the document with |escapes| applied in the same pass; with
  // |references|, each other character as a hexadecimal reference, and
  // false for one that XML does not allow.
  bool Escaped(std::string_view text, const Escapes& escapes, bool references) {
    // Room is made a block at a time: no byte gives more than "&quot;"
    // does, and a sequence that runs past the block no more than
    // "&#x10FFFF;".
    constexpr size_t kBlock = 4096;
    char16_t* to = out_.data() + at_;
    for (size_t i = 0, block_end = 0; i < text.size();) {
      if (i >= block_end) {
        at_ = to - out_.data();
        Room(std::min(kBlock, text.size() - i) * 6 + 10);
        to = out_.data() + at_;
        block_end = i + kBlock;
      }
      const unsigned char c = static_cast<unsigned char>(text[i]);
      if (c < 0x80) {
        if (const char* escape = escapes[c]) {
          while (*escape) *to++ = static_cast<char16_t>(*escape++);
        } else {
          *to++ = c;
        }
        ++i;
        continue;
      }
      uint32_t code = 0;
      const size_t length = ovp::DecodeUtf8Sequence(text, i, code);
      if (!length) return false;
      if (references) {
        // At most "&#x10FFFF;" for a sequence of four bytes.
        if (!IsXmlChar(code)) return false;
        *to++ = u'&';
        *to++ = u'#';
        *to++ = u'x';
        int shift = 20;
        while (shift > 0 && !(code >> shift)) shift -= 4;
        for (; shift >= 0; shift -= 4) *to++ = static_cast<char16_t>(kHexDigits[(code >> shift) & 0xF]);
        *to++ = u';';
      } else if (code >= 0x10000) {
        code -= 0x10000;
        *to++ = static_cast<char16_t>(0xD800 + (code >> 10));
        *to++ = static_cast<char16_t>(0xDC00 + (code & 0x3FF));
      } else {
        *to++ = static_cast<char16_t>(code);
      }
      i += length;
    }
    at_ = to - out_.data();
    return true;
  }

  size_t size() const { return at_; }
  // The text written, for changes in place.
  std::u16string& Finish() {
    out_.resize(at_);
    return out_;
  }

 private:
  void Room(size_t count) {
    if (out_.size() - at_ < count)
      out_.resize(std::max(out_.size() * 2, at_ + count));
  }

  std::u16string& out_;
  size_t at_;
};

struct Declaration {
  const xmlChar* prefix;  // null: the default namespace
  const xmlChar* href;
};

bool SamePrefixText(const xmlChar* a, const xmlChar* b) {
  return a == b || (a && b && xmlStrEqual(a, b));
}

bool IsXmlPrefix(const xmlChar* prefix) { return prefix && xmlStrEqual(prefix, BAD_CAST "xml"); }

const Declaration* FindDeclaration(const std::vector<Declaration>& declarations,
                                   const xmlChar* prefix) {
  for (const Declaration& d : declarations) {
    if (SamePrefixText(d.prefix, prefix)) return &d;
  }
  return nullptr;
}

// Collects the declarations the copy's root would carry, element by element
// in document order; false once the subtree has a shape that libxml2
// copies in another way.
class CopyDeclarations {
 public:
  explicit CopyDeclarations(xmlNodePtr root) : root_(root) {}

  bool Begin() {
    for (xmlNsPtr ns = root_->nsDef; ns; ns = ns->next) {
      if (!ns->href || !*ns->href || IsXmlPrefix(ns->prefix)) return false;
      list_.push_back({ns->prefix, ns->href});
    }
    return true;
  }

  bool Note(xmlNodePtr e) {
    if (e != root_ && e->nsDef) return false;
    if (e->ns && !Need(e, e->ns->prefix)) return false;
    for (xmlAttrPtr attr = e->properties; attr; attr = attr->next) {
      if (!attr->ns) continue;
      const xmlChar* prefix = attr->ns->prefix;
      if (!prefix) return false;
      const Declaration* found = IsXmlPrefix(prefix) ? nullptr : FindDeclaration(list_, prefix);
      if (found && !xmlStrEqual(found->href, attr->ns->href)) return false;
      if (!found && !Need(e, prefix)) return false;
    }
    return true;
  }

  // The copy's namespaces are then looked up again by URI: two prefixes of
  // one URI, or a prefix for the XML namespace, would be renamed.
  bool End() const {
    for (size_t i = 0; i < list_.size(); ++i) {
      if (xmlStrEqual(list_[i].href, XML_XML_NAMESPACE)) return false;
      for (size_t j = 0; j < i; ++j) {
        if (xmlStrEqual(list_[i].href, list_[j].href)) return false;
      }
    }
    return true;
  }

  const std::vector<Declaration>& list() const { return list_; }

 private:
  // Adds what a use of `prefix` at `element` finds outside the subtree.
  bool Need(xmlNodePtr element, const xmlChar* prefix) {
    if (IsXmlPrefix(prefix) || FindDeclaration(list_, prefix)) return true;
    xmlNsPtr bound = xmlSearchNs(element->doc, element, prefix);
    if (!bound || !bound->href || !*bound->href) return false;
    list_.push_back({prefix, bound->href});
    return true;
  }

  xmlNodePtr root_;
  std::vector<Declaration> list_;
};

bool AppendQualifiedName(MarkupOut& out, const xmlNode* node) {
  const xmlChar* prefix = node->ns ? node->ns->prefix : nullptr;
  if (out.AsciiName(prefix, node->name)) return true;
  if (prefix) {
    if (!out.Text(prefix)) return false;
    out << ':';
  }
  return out.Text(node->name);
}

constexpr MarkupOut::Escapes EscapesOf(std::initializer_list<std::pair<char, const char*>> list) {
  MarkupOut::Escapes escapes{};
  for (const auto& [c, escape] : list) escapes[static_cast<unsigned char>(c)] = escape;
  return escapes;
}

// Text content: <, >, & and CR are escaped.
constexpr MarkupOut::Escapes kTextEscapes =
    EscapesOf({{'<', "&lt;"}, {'>', "&gt;"}, {'&', "&amp;"}, {'\r', "&#13;"}});

bool AppendEscapedText(MarkupOut& out, const xmlChar* text) {
  return out.Escaped(reinterpret_cast<const char*>(text), kTextEscapes, false);
}

// Attribute text: also quotes and line breaks, and in a document without
// an encoding every non-ASCII character as a reference. False for text
// that is not well-formed.
constexpr MarkupOut::Escapes kAttributeEscapes =
    EscapesOf({{'\n', "&#10;"}, {'\r', "&#13;"}, {'\t', "&#9;"}, {'"', "&quot;"},
               {'<', "&lt;"}, {'>', "&gt;"}, {'&', "&amp;"}});

bool AppendEscapedAttributeText(MarkupOut& out, const xmlChar* text) {
  return out.Escaped(reinterpret_cast<const char*>(text), kAttributeEscapes, true);
}

// A namespace URI in double quotes, or in single quotes when it holds a
// double one (both: the double ones as references).
bool AppendQuoted(MarkupOut& out, const xmlChar* text) {
  const std::string_view view(reinterpret_cast<const char*>(text));
  if (view.find('"') == std::string_view::npos) {
    out << '"';
    if (!out.Text(view)) return false;
    out << '"';
  } else if (view.find('\'') == std::string_view::npos) {
    out << '\'';
    if (!out.Text(view)) return false;
    out << '\'';
  } else {
    out << '"';
    for (size_t start = 0;;) {
      const size_t quote = view.find('"', start);
      if (!out.Text(view.substr(start, quote - start))) return false;
      if (quote == std::string_view::npos) break;
      out << "&quot;";
      start = quote + 1;
    }
    out << '"';
  }
  return true;
}

bool AppendDeclarations(MarkupOut& out, const std::vector<Declaration>& declarations) {
  for (const Declaration& d : declarations) {
    out << (d.prefix ? " xmlns:" : " xmlns");
    if (d.prefix && !out.Text(d.prefix)) return false;
    out << '=';
    if (!AppendQuoted(out, d.href)) return false;
  }
  return true;
}

// The start tag after the name: attributes, then ">" or "/>".
bool AppendStartTagRest(MarkupOut& out, xmlNodePtr element) {
  for (xmlAttrPtr attr = element->properties; attr; attr = attr->next) {
    out << ' ';
    if (!AppendQualifiedName(out, reinterpret_cast<xmlNodePtr>(attr))) return false;
    out << "=\"";
    for (xmlNodePtr part = attr->children; part; part = part->next) {
      if (part->type != XML_TEXT_NODE) return false;
      if (part->content && !AppendEscapedAttributeText(out, part->content)) return false;
    }
    out << '"';
  }
  out << (element->children ? ">" : "/>");
  return true;
}

// One node that is not an element; false for the kinds written elsewhere.
bool AppendLeaf(MarkupOut& out, xmlNodePtr node) {
  const char* content = reinterpret_cast<const char*>(node->content);
  switch (node->type) {
    case XML_TEXT_NODE:
      if (node->name == xmlStringTextNoenc) return false;
      return !content || AppendEscapedText(out, node->content);
    case XML_CDATA_SECTION_NODE:
      if (content && std::strstr(content, "]]>")) return false;
      out << "<![CDATA[";
      if (content && !out.Text(content)) return false;
      out << "]]>";
      return true;
    case XML_COMMENT_NODE:
      if (!content) return true;
      out << "<!--";
      if (!out.Text(content)) return false;
      out << "-->";
      return true;
    default:
      return false;
  }
}

// One walk writes the subtree and collects the root's declarations, which
// go in behind the root's name at the end.
bool WriteCopyMarkup(xmlNodePtr root, MarkupOut& out) {
  CopyDeclarations declarations(root);
  if (!declarations.Begin() || !declarations.Note(root)) return false;
  out << '<';
  if (!AppendQualifiedName(out, root)) return false;
  const size_t declarations_at = out.size();
  if (!AppendStartTagRest(out, root)) return false;
  xmlNodePtr node = root->children;
  while (node) {
    if (node->type == XML_ELEMENT_NODE) {
      if (!declarations.Note(node)) return false;
      out << '<';
      if (!AppendQualifiedName(out, node) || !AppendStartTagRest(out, node)) return false;
      if (node->children) {
        node = node->children;
        continue;
      }
    } else if (!AppendLeaf(out, node)) {
      return false;
    }
    // Up past every element that ends here, the root last, closing each.
    while (node != root && !node->next) {
      node = node->parent;
      out << "</";
      if (!AppendQualifiedName(out, node)) return false;
      out << '>';
    }
    if (node == root) break;
    node = node->next;
  }
  if (!declarations.End()) return false;
  // The root's few declarations.
  std::u16string declared;
  MarkupOut declared_out(declared, 64);
  if (!AppendDeclarations(declared_out, declarations.list())) return false;
  out.Finish().insert(declarations_at, declared_out.Finish());
  return true;
}

// ---- Strings of a subtree that moves to another document ----------------
//
// A parsed document keeps its names and short texts in its dictionary, and
// frees a string only when its own dictionary does not hold it. A subtree
// that moves to another document therefore takes copies of the strings its
// old dictionary holds: interned in the new one, or its own.

const xmlChar* Reowned(const xmlChar* text, xmlDictPtr from, xmlDictPtr to) {
  if (!text || !xmlDictOwns(from, text)) return text;
  return to ? xmlDictLookup(to, text, -1) : xmlStrdup(text);
}

void ReownNode(xmlNodePtr node, xmlDictPtr from, xmlDictPtr to) {
  switch (node->type) {
    case XML_ELEMENT_NODE:
    case XML_ENTITY_REF_NODE:  // its content is the declaration's
      node->name = Reowned(node->name, from, to);
      return;
    case XML_ATTRIBUTE_NODE: {
      // An attribute node has no content field: its text is its children.
      auto* attr = reinterpret_cast<xmlAttrPtr>(node);
      attr->name = Reowned(attr->name, from, to);
      return;
    }
    case XML_PI_NODE:
      node->name = Reowned(node->name, from, to);
      break;
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_COMMENT_NODE:
      break;  // named by libxml2's constants
    default:
      return;
  }
  // Compact storage keeps short text inside the node itself.
  if (node->content && node->content != reinterpret_cast<xmlChar*>(&node->properties)) {
    node->content = const_cast<xmlChar*>(Reowned(node->content, from, to));
  }
}

}  // namespace

void ReownStrings(xmlNodePtr subtree, xmlDocPtr from, xmlDocPtr to) {
  xmlDictPtr from_dict = from ? from->dict : nullptr;
  xmlDictPtr to_dict = to ? to->dict : nullptr;
  if (!subtree || !from_dict || from_dict == to_dict) return;
  std::vector<xmlNodePtr> pending{subtree};
  while (!pending.empty()) {
    xmlNodePtr node = pending.back();
    pending.pop_back();
    ReownNode(node, from_dict, to_dict);
    if (node->type == XML_ELEMENT_NODE) {
      for (xmlAttrPtr attr = node->properties; attr; attr = attr->next) {
        pending.push_back(reinterpret_cast<xmlNodePtr>(attr));
      }
    }
    // An entity reference's child is the shared declaration: not ours.
    if (node->type == XML_ENTITY_REF_NODE) continue;
    for (xmlNodePtr child = node->children; child; child = child->next) pending.push_back(child);
  }
}

bool InsideDeclarations(const xmlNode* node) {
  for (; node; node = node->parent) {
    if (node->type == XML_ENTITY_DECL || node->type == XML_DTD_NODE) return true;
  }
  return false;
}

std::string XmlQualifiedName(const xmlNode* node) {
  std::string name = node->name ? reinterpret_cast<const char*>(node->name) : "";
  if (node->ns && node->ns->prefix) {
    return reinterpret_cast<const char*>(node->ns->prefix) + (":" + name);
  }
  return name;
}

bool IsXmlName(const std::string& name) {
  if (name.empty()) return false;
  return xmlValidateQName(BAD_CAST name.c_str(), 0) == 0 ||
         xmlValidateName(BAD_CAST name.c_str(), 0) == 0;
}

void ForEachElement(xmlNodePtr root, bool include_root,
                    const std::function<bool(xmlNodePtr)>& visit) {
  if (!root) return;
  if (include_root && root->type == XML_ELEMENT_NODE && !visit(root)) return;
  xmlNodePtr node = IsParentKind(root) ? root->children : nullptr;
  while (node) {
    if (node->type == XML_ELEMENT_NODE) {
      if (!visit(node)) return;
      if (node->children) {
        node = node->children;
        continue;
      }
    }
    while (node != root && !node->next) node = node->parent;
    if (node == root) break;
    node = node->next;
  }
}

void CollectElements(const std::shared_ptr<XmlArena>& arena, xmlNodePtr root, bool include_root,
                     const std::function<bool(xmlNodePtr)>& match, DomNodeList& list) {
  ForEachElement(root, include_root, [&](xmlNodePtr e) {
    if (match(e)) list.push_back(DomNodeMsxml::Wrap(arena, e));
    return true;
  });
}

void SelectXmlNodes(const std::shared_ptr<XmlArena>& arena, xmlNodePtr context,
                    const std::u16string& xpath, DomNodeList& list) {
  if (!context || !context->doc) return;
  EnsureXmlLibrary();
  const std::string expression = WideToXml(xpath);
  xmlXPathContextPtr xpath_context = xmlXPathNewContext(context->doc);
  if (!xpath_context) return;
  xpath_context->node = context;
  xmlXPathObjectPtr result = xmlXPathEvalExpression(BAD_CAST expression.c_str(), xpath_context);
  if (result && result->type == XPATH_NODESET && result->nodesetval) {
    xmlNodeSetPtr set = result->nodesetval;
    for (int i = 0; i < set->nodeNr; ++i) {
      xmlNodePtr node = set->nodeTab[i];
      if (node->type == XML_NAMESPACE_DECL) {
        // XPath hands out copies of namespace nodes whose `next` is the
        // element they were found at.
        auto* ns = reinterpret_cast<xmlNsPtr>(node);
        list.push_back(DomNodeMsxml::WrapNamespace(
            arena, reinterpret_cast<xmlNodePtr>(ns->next), ns->prefix, ns->href));
      } else {
        list.push_back(DomNodeMsxml::Wrap(arena, node));
      }
    }
  }
  xmlXPathFreeObject(result);
  xmlXPathFreeContext(xpath_context);
}

std::u16string SerializeXmlNode(xmlNodePtr node) {
  if (!node) return {};
  std::u16string out;
  if (node->type == XML_DOCUMENT_NODE || node->type == XML_HTML_DOCUMENT_NODE) {
    for (xmlNodePtr child = node->children; child; child = child->next) {
      SaveOne(child, out);
      out += u"\r\n";
    }
    return out;
  }
  SaveOne(node, out);
  if (node->type == XML_ATTRIBUTE_NODE && !out.empty() && out[0] == u' ') out.erase(0, 1);
  return out;
}

std::u16string SerializeDeepCopy(xmlNodePtr element) {
  if (!element) return {};
  {
    // Written into room the thread keeps, so the result is the one text made.
    thread_local std::u16string markup;
    markup.clear();
    MarkupOut out(markup, kCopyMarkupReserve);
    // Text that is not well-formed UTF-8 goes the long way, as it would fail
    // there too.
    if (WriteCopyMarkup(element, out)) {
      std::u16string written = markup;
      // A rare huge item does not keep its room for the thread's life.
      if (markup.capacity() > kKeptMarkupRoom) std::u16string().swap(markup);
      return written;
    }
  }
  EnsureXmlLibrary();
  xmlDocPtr doc = ScratchDocument();
  if (!doc) return {};
  xmlNodePtr copy = xmlDocCopyNode(element, doc, 1);
  if (!copy) return {};
  // The document element, as the copy's own document would hold it, so its
  // namespaces are reconciled in the same way.
  auto* holder = reinterpret_cast<xmlNodePtr>(doc);
  copy->parent = holder;
  holder->children = holder->last = copy;
  xmlReconciliateNs(doc, copy);
  std::u16string out = SerializeXmlNode(copy);
  xmlUnlinkNode(copy);
  xmlFreeNode(copy);
  return out;
}

std::vector<std::pair<std::string, std::string>> InScopeNamespaces(xmlNodePtr element) {
  std::vector<std::pair<std::string, std::string>> bindings;
  std::set<std::string> seen;
  for (xmlNodePtr node = element; node && node->type == XML_ELEMENT_NODE; node = node->parent) {
    for (xmlNsPtr ns = node->nsDef; ns; ns = ns->next) {
      std::string prefix = ns->prefix ? reinterpret_cast<const char*>(ns->prefix) : "";
      if (!seen.insert(prefix).second) continue;
      // xmlns="" undeclares the default namespace: it shadows, binds nothing.
      if (!ns->href || !*ns->href) continue;
      bindings.emplace_back(prefix, reinterpret_cast<const char*>(ns->href));
    }
  }
  if (element && element->type == XML_ELEMENT_NODE && !seen.count("xml")) {
    bindings.emplace_back("xml", reinterpret_cast<const char*>(XML_XML_NAMESPACE));
  }
  return bindings;
}

bool CanHoldChild(xmlNodePtr parent, xmlNodePtr child, xmlNodePtr replacing) {
  if (!parent || !child || parent == child) return false;
  if (!IsParentKind(parent) || !IsChildKind(child)) return false;
  if (InsideDeclarations(parent) || InsideDeclarations(child)) return false;
  // A node never goes below itself.
  for (xmlNodePtr up = parent; up; up = up->parent) {
    if (up == child) return false;
  }
  if (parent->type != XML_ELEMENT_NODE) {
    // A document holds one element and no text.
    if (child->type != XML_ELEMENT_NODE && child->type != XML_COMMENT_NODE &&
        child->type != XML_PI_NODE) {
      return false;
    }
    if (child->type == XML_ELEMENT_NODE) {
      for (xmlNodePtr c = parent->children; c; c = c->next) {
        if (c->type == XML_ELEMENT_NODE && c != replacing && c != child) return false;
      }
    }
  }
  return true;
}

namespace {

// Whether every namespace that `tree` and its attributes use is the very
// declaration that libxml2's reconciliation would pick for it from `tree`:
// then reconciling changes nothing (and would only make and free its cache).
bool NamespacesStayResolved(xmlDocPtr doc, xmlNodePtr tree) {
  xmlNsPtr seen[8];
  size_t seen_count = 0;
  auto resolves = [&](xmlNsPtr ns) {
    if (!ns) return true;
    for (size_t i = 0; i < seen_count; ++i) {
      if (seen[i] == ns) return true;
    }
    if (xmlSearchNsByHref(doc, tree, ns->href) != ns) return false;
    if (seen_count < std::size(seen)) seen[seen_count++] = ns;
    return true;
  };
  xmlNodePtr node = tree;
  for (;;) {
    if (node->type == XML_ELEMENT_NODE) {
      if (!resolves(node->ns)) return false;
      for (xmlAttrPtr attr = node->properties; attr; attr = attr->next) {
        if (!resolves(attr->ns)) return false;
      }
      if (node->children) {
        node = node->children;
        continue;
      }
    }
    while (node != tree && !node->next) node = node->parent;
    if (node == tree) return true;
    node = node->next;
  }
}

}  // namespace

void LinkXmlChild(XmlArena& arena, xmlNodePtr parent, xmlNodePtr child, xmlNodePtr before) {
  if (child->parent) {
    xmlUnlinkNode(child);
  } else {
    arena.RemoveOrphan(child);
    xmlUnlinkNode(child);
  }
  if (child->doc != parent->doc) {
    ReownStrings(child, child->doc, parent->doc);
    xmlSetTreeDoc(child, parent->doc);
  }
  child->parent = parent;
  if (before) {
    child->next = before;
    child->prev = before->prev;
    if (before->prev) {
      before->prev->next = child;
    } else {
      parent->children = child;
    }
    before->prev = child;
  } else {
    child->next = nullptr;
    child->prev = parent->last;
    if (parent->last) {
      parent->last->next = child;
    } else {
      parent->children = child;
    }
    parent->last = child;
  }
  // Declarations the moved subtree relied on may now be out of scope.
  if (child->type == XML_ELEMENT_NODE && !NamespacesStayResolved(parent->doc, child))
    xmlReconciliateNs(parent->doc, child);
}

void UnlinkXmlChild(XmlArena& arena, xmlNodePtr child) {
  xmlUnlinkNode(child);
  arena.AddOrphan(child);
}

}  // namespace lumetra
