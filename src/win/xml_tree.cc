#include "src/win/xml_tree.h"

#include <set>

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

std::string SaveOne(xmlNodePtr node) {
  xmlBufferPtr buffer = xmlBufferCreate();
  if (!buffer) return {};
  // Naming the encoding keeps non-ASCII text as it is instead of as
  // character references.
  xmlSaveCtxtPtr save = xmlSaveToBuffer(buffer, "UTF-8", XML_SAVE_NO_DECL | XML_SAVE_AS_XML);
  std::string out;
  if (save) {
    xmlSaveTree(save, node);
    xmlSaveClose(save);
    out.assign(reinterpret_cast<const char*>(xmlBufferContent(buffer)),
               static_cast<size_t>(xmlBufferLength(buffer)));
  }
  xmlBufferFree(buffer);
  return out;
}

}  // namespace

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
  if (node->type == XML_DOCUMENT_NODE || node->type == XML_HTML_DOCUMENT_NODE) {
    std::string out;
    for (xmlNodePtr child = node->children; child; child = child->next) {
      out += SaveOne(child);
      out += "\r\n";
    }
    return Utf8ToWideString(out);
  }
  std::string out = SaveOne(node);
  if (node->type == XML_ATTRIBUTE_NODE && !out.empty() && out[0] == ' ') out.erase(0, 1);
  return Utf8ToWideString(out);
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

void LinkXmlChild(XmlArena& arena, xmlNodePtr parent, xmlNodePtr child, xmlNodePtr before) {
  if (child->parent) {
    xmlUnlinkNode(child);
  } else {
    arena.RemoveOrphan(child);
    xmlUnlinkNode(child);
  }
  if (child->doc != parent->doc) xmlSetTreeDoc(child, parent->doc);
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
  if (child->type == XML_ELEMENT_NODE) xmlReconciliateNs(parent->doc, child);
}

void UnlinkXmlChild(XmlArena& arena, xmlNodePtr child) {
  xmlUnlinkNode(child);
  arena.AddOrphan(child);
}

}  // namespace lumetra
