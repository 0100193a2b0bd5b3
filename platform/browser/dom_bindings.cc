/*
 * Gives page scripts their DOM: two prototype objects, one for nodes and one for documents, whose
 * accessors and methods are native functions working on the HtmlNode tree. InstallPrototypes
 * builds them once into the heap's stash, and PushPrototype hands them out from there, so it has
 * to come later. A call finds its node through |this| and the ScriptContext of the heap, and nodes
 * go back to script through PushNode. One getter and one setter serve all properties, told apart
 * by the Duktape magic number. Event methods only keep listener lists in the stash; nothing here
 * fires them.
 */
#include "platform/browser/dom_bindings.h"

#include <iterator>
#include <memory>
#include <string>
#include <utility>

#include "platform/browser/html_document.h"
#include "platform/browser/script_context.h"
#include "platform/browser/script_heap.h"

namespace ovp {
namespace dom_bindings {

namespace {

using script_heap::DefineMethod;
using script_heap::KeyOf;
using script_heap::PushStashObject;
using script_heap::SafeString;
ScriptContext* Self(duk_context* ctx) {
  return script_heap::ContextOf(ctx);
}

constexpr const char* kStashProtos = "protos";
// What a node made by script costs the heap besides its text.
constexpr size_t kNodeBytes = 256;

// A prototype object of ours, kept in the stash under |name|.
void PushProto(duk_context* ctx, const char* name) {
  PushStashObject(ctx, kStashProtos);
  duk_get_prop_string(ctx, -1, name);
  duk_remove(ctx, -2);
}

// The collection is a plain array filled once, so a page that holds on to it doesn't see later
// changes to the tree.
void PushNodeList(duk_context* ctx, const HtmlNode::NodeList& nodes) {
  ScriptContext* self = Self(ctx);
  duk_idx_t array = duk_push_array(ctx);
  for (size_t i = 0; i < nodes.size(); ++i) {
    self->PushNode(nodes[i]);
    duk_put_prop_index(ctx, array, static_cast<duk_uarridx_t>(i));
  }
  // Pages call item(i) on collections as well as indexing them.
  PushProto(ctx, "item");
  duk_put_prop_string(ctx, array, "item");
}

// Null when |this| isn't one of our nodes, as when a page calls a method on an object of its own;
// callers must test for it. The value stack is left as it was found.
std::shared_ptr<HtmlNode> ThisNode(duk_context* ctx) {
  duk_push_this(ctx);
  auto node = Self(ctx)->NodeAt(-1);
  duk_pop(ctx);
  return node;
}

// |step| is 1 for the next sibling and -1 for the previous one. The node's place is found by
// walking the parent's children, so the cost grows with their number. A node without a parent has
// no siblings.
std::shared_ptr<HtmlNode> NextSibling(const HtmlNode& node, int step) {
  HtmlNode* parent = node.parent();
  if (!parent)
    return nullptr;
  const auto& siblings = parent->child_nodes();
  for (size_t i = 0; i < siblings.size(); ++i) {
    if (siblings[i].get() != &node)
      continue;
    // Signed, because stepping back from the first child gives -1. With three children, stepping
    // on from index 2 gives 3, and both ends answer null.
    const long at = static_cast<long>(i) + step;
    if (at < 0 || at >= static_cast<long>(siblings.size()))
      return nullptr;
    return siblings[static_cast<size_t>(at)];
  }
  return nullptr;
}

// These values travel as the magic number of the accessor functions. A new one needs a row in a
// table below and a case in Get, or in AttributeOf if it just mirrors an attribute.
enum NodeProperty {
  kTagName,
  kNodeName,
  kNodeType,
  kId,
  kClassName,
  kParentNode,
  kParentElement,
  kChildren,
  kChildNodes,
  kFirstChild,
  kLastChild,
  kNextSibling,
  kPreviousSibling,
  kInnerText,
  kTextContent,
  kInnerHtml,
  kOuterHtml,
  kSrc,
  kHref,
  kType,
  kText,
  kName,
  kValue,
  kOwnerDocument,
  kNodeValue,
  kDocumentElement,
  kHead,
  kBody,
  kTitle,
  kUrl,
  kReadyState,
};

// One row of an accessor table. Without |settable| no setter is defined, and an assignment by the
// page is ignored, or throws in strict code.
struct PropertySpec {
  const char* name;
  NodeProperty property;
  bool settable;
};

// Element and text node members.
constexpr PropertySpec kNodeProperties[] = {
    {"tagName", kTagName, false},        {"nodeName", kNodeName, false},
    {"nodeType", kNodeType, false},      {"id", kId, true},
    {"className", kClassName, true},     {"parentNode", kParentNode, false},
    {"parentElement", kParentElement, false}, {"children", kChildren, false},
    {"childNodes", kChildNodes, false},  {"firstChild", kFirstChild, false},
    {"lastChild", kLastChild, false},    {"nextSibling", kNextSibling, false},
    {"previousSibling", kPreviousSibling, false}, {"innerText", kInnerText, true},
    {"textContent", kTextContent, true}, {"innerHTML", kInnerHtml, true},
    {"outerHTML", kOuterHtml, false},    {"src", kSrc, true},
    {"href", kHref, true},               {"type", kType, true},
    {"text", kText, true},               {"name", kName, true},
    {"value", kValue, true},             {"ownerDocument", kOwnerDocument, false},
    {"nodeValue", kNodeValue, true},     {"data", kNodeValue, true},
};

// Document members besides the node ones.
constexpr PropertySpec kDocumentProperties[] = {
    {"documentElement", kDocumentElement, false}, {"head", kHead, false},
    {"body", kBody, false},  {"title", kTitle, false},
    {"URL", kUrl, false},    {"readyState", kReadyState, false},
    {"nodeType", kNodeType, false}, {"nodeName", kNodeName, false},
    {"childNodes", kChildNodes, false}, {"children", kChildren, false},
    {"firstChild", kFirstChild, false},
};

// The attribute behind a property, or null for one that is computed from the tree. The names can
// differ: className reads and writes "class".
const char* AttributeOf(NodeProperty property) {
  switch (property) {
    case kId: return "id";
    case kClassName: return "class";
    case kSrc: return "src";
    case kHref: return "href";
    case kType: return "type";
    case kName: return "name";
    case kValue: return "value";
    default: return nullptr;
  }
}

// The native functions behind the DOM members.
struct DomBindings {
  // Reads any property in the tables. Returning 0 tells Duktape the result is undefined; returning
  // 1 takes the value on top of the stack. Cases that push their own value return at once, while
  // those that fill |text| break and share the push at the end.
  static duk_ret_t Get(duk_context* ctx) {
    auto node = ThisNode(ctx);
    if (!node)
      return 0;
    const auto property = static_cast<NodeProperty>(duk_get_current_magic(ctx));
    ScriptContext* self = Self(ctx);
    auto document = node->OwnerDocument();
    // Attribute properties are settled here and don't reach the switch. src and href give the
    // attribute's text, with no resolving against the page's address.
    if (const char* attribute = AttributeOf(property)) {
      std::string value = node->AttributeOr(attribute);
      duk_push_lstring(ctx, value.data(), value.size());
      return 1;
    }
    std::string text;
    switch (property) {
      case kTagName:
        text = node->TagName();
        break;
      case kNodeName:
        text = node->IsElement() ? node->TagName()
               : node->kind() == HtmlNode::Kind::kText ? "#text"
               : node->kind() == HtmlNode::Kind::kComment ? "#comment"
                                                          : "#document";
        break;
      case kNodeType:
        duk_push_int(ctx, node->NodeType());
        return 1;
      case kParentNode:
        self->PushNode(node->Parent());
        return 1;
      case kParentElement:
        self->PushNode(node->ParentElement());
        return 1;
      case kChildren:
        PushNodeList(ctx, node->ChildElements());
        return 1;
      case kChildNodes:
        PushNodeList(ctx, node->child_nodes());
        return 1;
      case kFirstChild:
        self->PushNode(node->child_nodes().empty() ? nullptr : node->child_nodes().front());
        return 1;
      case kLastChild:
        self->PushNode(node->child_nodes().empty() ? nullptr : node->child_nodes().back());
        return 1;
      case kNextSibling:
        self->PushNode(NextSibling(*node, 1));
        return 1;
      case kPreviousSibling:
        self->PushNode(NextSibling(*node, -1));
        return 1;
      case kInnerText:
        text = node->InnerText();
        break;
      case kTextContent:
      case kText:
        text = node->TextContent();
        break;
      case kNodeValue:
        // Elements and the document have no value of their own, so nodeValue and data are null for
        // them; text and comment nodes give their data.
        if (node->IsElement() || node->kind() == HtmlNode::Kind::kDocument) {
          duk_push_null(ctx);
          return 1;
        }
        text = node->data();
        break;
      case kInnerHtml:
        text = node->InnerHtml();
        break;
      case kOuterHtml:
        text = node->OuterHtml();
        break;
      case kOwnerDocument:
        // The document node has no owner, and a node whose document is gone answers null as well.
        if (document && node->kind() != HtmlNode::Kind::kDocument)
          self->PushNode(document->root());
        else
          duk_push_null(ctx);
        return 1;
      case kDocumentElement:
        self->PushNode(document ? document->DocumentElement() : nullptr);
        return 1;
      case kHead:
        self->PushNode(document ? document->Head() : nullptr);
        return 1;
      case kBody:
        self->PushNode(document ? document->Body() : nullptr);
        return 1;
      case kTitle:
        text = document ? document->Title() : "";
        break;
      case kUrl:
        text = document ? document->url() : "";
        break;
      case kReadyState:
        // A constant: scripts see a finished document whenever they ask.
        text = "complete";
        break;
      default:
        return 0;
    }
    // Pushed with its length, so a zero byte inside the text doesn't cut it short.
    duk_push_lstring(ctx, text.data(), text.size());
    return 1;
  }

  // Counterpart of Get for the settable rows. What can't be applied to this kind of node is
  // dropped without an exception, and the assignment itself returns nothing to Duktape.
  static duk_ret_t Set(duk_context* ctx) {
    std::string value = SafeString(ctx, 0);
    auto node = ThisNode(ctx);
    if (!node)
      return 0;
    const auto property = static_cast<NodeProperty>(duk_get_current_magic(ctx));
    if (const char* attribute = AttributeOf(property)) {
      node->SetAttribute(attribute, value);
      return 0;
    }
    switch (property) {
      case kInnerText:
      case kTextContent:
      case kText:
        // On an element the text replaces its content; text and comment nodes have no children, so
        // their data is replaced instead.
        if (node->IsElement())
          node->SetInnerText(value);
        else
          node->set_data(value);
        break;
      case kNodeValue:
        if (!node->IsElement())
          node->set_data(value);
        break;
      case kInnerHtml:
        // |document| is held for the whole block because it parses the new markup. The old
        // children go first; appending alone would leave them in front of the new ones. Other
        // kinds of node, and elements without a document, stay unchanged.
        if (auto document = node->OwnerDocument(); document && node->IsElement()) {
          node->RemoveAllChildren();
          for (const auto& child : document->ParseFragment(value))
            node->AppendChild(child);
        }
        break;
      default:
        break;
    }
    return 0;
  }

  static duk_ret_t GetAttribute(duk_context* ctx) {
    std::string name = SafeString(ctx, 0);
    auto node = ThisNode(ctx);
    std::string value;
    // A missing attribute gives null, while one that is present but empty gives "", so scripts can
    // tell them apart.
    if (!node || !node->GetAttribute(name, &value))
      duk_push_null(ctx);
    else
      duk_push_lstring(ctx, value.data(), value.size());
    return 1;
  }

  static duk_ret_t SetAttribute(duk_context* ctx) {
    std::string name = SafeString(ctx, 0);
    std::string value = SafeString(ctx, 1);
    if (auto node = ThisNode(ctx))
      node->SetAttribute(name, value);
    return 0;
  }

  static duk_ret_t RemoveAttribute(duk_context* ctx) {
    std::string name = SafeString(ctx, 0);
    if (auto node = ThisNode(ctx))
      node->RemoveAttribute(name);
    return 0;
  }

  static duk_ret_t HasAttribute(duk_context* ctx) {
    std::string name = SafeString(ctx, 0);
    auto node = ThisNode(ctx);
    duk_push_boolean(ctx, node && node->HasAttribute(name));
    return 1;
  }

  static duk_ret_t AppendChild(duk_context* ctx) {
    auto child = Self(ctx)->NodeAt(0);
    auto node = ThisNode(ctx);
    // The tree itself decides whether the child may go here; a refusal becomes a TypeError in the
    // script.
    if (!node || !child || !node->AppendChild(child))
      return duk_error(ctx, DUK_ERR_TYPE_ERROR, "appendChild: not a node that can go here");
    // The result is the very object the caller passed in, as the DOM has it, so calls can be
    // chained.
    duk_dup(ctx, 0);
    return 1;
  }

  static duk_ret_t InsertBefore(duk_context* ctx) {
    ScriptContext* self = Self(ctx);
    auto child = self->NodeAt(0);
    // Null when the second argument isn't a node, as with insertBefore(x, null); the tree's
    // InsertBefore receives that null.
    auto ref = self->NodeAt(1);
    auto node = ThisNode(ctx);
    if (!node || !child || !node->InsertBefore(child, ref))
      return duk_error(ctx, DUK_ERR_TYPE_ERROR, "insertBefore: not a node that can go here");
    duk_dup(ctx, 0);
    return 1;
  }

  static duk_ret_t RemoveChild(duk_context* ctx) {
    auto child = Self(ctx)->NodeAt(0);
    auto node = ThisNode(ctx);
    if (!node || !node->RemoveChild(child))
      return duk_error(ctx, DUK_ERR_TYPE_ERROR, "removeChild: not a child of this node");
    duk_dup(ctx, 0);
    return 1;
  }

  // Called on something that isn't a node, this still returns an empty collection, so a script can
  // read length without a check.
  static duk_ret_t GetElementsByTagName(duk_context* ctx) {
    std::string tag = SafeString(ctx, 0);
    HtmlNode::NodeList list;
    if (auto node = ThisNode(ctx))
      node->CollectElementsByTag(tag, &list);
    PushNodeList(ctx, list);
    return 1;
  }

  static duk_ret_t GetElementsByClassName(duk_context* ctx) {
    std::string names = SafeString(ctx, 0);
    HtmlNode::NodeList list;
    if (auto node = ThisNode(ctx))
      node->CollectElementsByClassName(names, &list);
    PushNodeList(ctx, list);
    return 1;
  }

  static duk_ret_t GetElementById(duk_context* ctx) {
    std::string id = SafeString(ctx, 0);
    auto node = ThisNode(ctx);
    Self(ctx)->PushNode(node ? node->FindElementById(id) : nullptr);
    return 1;
  }

  // Nodes that script makes live as long as the heap (their script objects
  // do), so they count against the heap's limit.
  static bool ChargeNode(duk_context* ctx, size_t text_bytes) {
    return Self(ctx)->ReserveHeapBytes(kNodeBytes + text_bytes);
  }

  static duk_ret_t CreateElement(duk_context* ctx) {
    std::string tag = SafeString(ctx, 0);
    // The new element belongs to the context's document, whatever |this| is.
    auto document = Self(ctx)->document();
    if (tag.empty())
      return duk_error(ctx, DUK_ERR_TYPE_ERROR, "createElement: no tag name");
    // Charged before the node exists, so a script that creates nodes in a loop ends in a
    // RangeError instead of growing without bound.
    if (!ChargeNode(ctx, tag.size()))
      return duk_error(ctx, DUK_ERR_RANGE_ERROR, "createElement: out of memory");
    Self(ctx)->PushNode(document->CreateElement(tag));
    return 1;
  }

  static duk_ret_t CreateTextNode(duk_context* ctx) {
    std::string text = SafeString(ctx, 0);
    if (!ChargeNode(ctx, text.size()))
      return duk_error(ctx, DUK_ERR_RANGE_ERROR, "createTextNode: out of memory");
    Self(ctx)->PushNode(Self(ctx)->document()->CreateText(text));
    return 1;
  }

  static duk_ret_t GetBoundingClientRect(duk_context* ctx) {
    auto node = ThisNode(ctx);
    // Something that isn't a node gets a rectangle of zeros. right and bottom are derived: x 10
    // and width 100 give right 110.
    HtmlRect rect = node ? node->BoundingRect() : HtmlRect{};
    duk_idx_t object = duk_push_object(ctx);
    const std::pair<const char*, int> fields[] = {
        {"left", rect.x},          {"top", rect.y},
        {"right", rect.x + rect.width}, {"bottom", rect.y + rect.height},
        {"width", rect.width},     {"height", rect.height}};
    for (const auto& [name, value] : fields) {
      duk_push_int(ctx, value);
      duk_put_prop_string(ctx, object, name);
    }
    return 1;
  }

  // Listener lists live in the stash, keyed by the target object: pages
  // cannot see or break them. Magic 1: attachEvent ("onload" -> "load").
  static duk_ret_t AddEventListener(duk_context* ctx) {
    std::string type = SafeString(ctx, 0);
    const bool attach = duk_get_current_magic(ctx) == 1;
    if (attach && type.rfind("on", 0) == 0)
      type = type.substr(2);
    if (!duk_is_function(ctx, 1)) {
      duk_push_boolean(ctx, false);
      return attach ? 1 : 0;
    }
    duk_push_this(ctx);
    // The object's heap address serves as its key, so listeners belong to this script object and
    // not to the markup.
    std::string key = KeyOf(duk_get_heapptr(ctx, -1));
    duk_pop(ctx);
    PushStashObject(ctx, kStashListeners);
    if (!duk_get_prop_string(ctx, -1, key.c_str())) {
      duk_pop(ctx);
      duk_push_object(ctx);
      // Duplicated because storing the value pops one copy; the other stays on the stack for the
      // next step.
      duk_dup_top(ctx);
      duk_put_prop_string(ctx, -3, key.c_str());
    }
    if (!duk_get_prop_string(ctx, -1, type.c_str())) {
      duk_pop(ctx);
      duk_push_array(ctx);
      duk_dup_top(ctx);
      duk_put_prop_string(ctx, -3, type.c_str());
    }
    duk_dup(ctx, 1);
    // The function is on top and the list just below it, so the list's length is the first free
    // index and the listener goes at the end.
    duk_put_prop_index(ctx, -2, static_cast<duk_uarridx_t>(duk_get_length(ctx, -2)));
    // Takes off the list, the object's table and the listener table, in that order.
    duk_pop_3(ctx);
    duk_push_boolean(ctx, true);
    return attach ? 1 : 0;
  }

  // Takes out the first entry that is strictly the same function: removing f from [f, g, f] leaves
  // [g, f]. An object or type without listeners is left alone, and the result is undefined for
  // both names.
  static duk_ret_t RemoveEventListener(duk_context* ctx) {
    std::string type = SafeString(ctx, 0);
    if (duk_get_current_magic(ctx) == 1 && type.rfind("on", 0) == 0)
      type = type.substr(2);
    duk_push_this(ctx);
    std::string key = KeyOf(duk_get_heapptr(ctx, -1));
    duk_pop(ctx);
    PushStashObject(ctx, kStashListeners);
    // The second lookup runs on the table the first one pushed, so it must not happen when the
    // first finds nothing.
    if (duk_get_prop_string(ctx, -1, key.c_str()) && duk_get_prop_string(ctx, -1, type.c_str())) {
      const duk_size_t count = duk_get_length(ctx, -1);
      // An absolute index, since the pushes that follow would shift a relative one.
      duk_idx_t list = duk_get_top_index(ctx);
      // The kept entries go into a new array that replaces the stored one; the old array isn't
      // altered, so code still walking it finds its entries in place.
      duk_push_array(ctx);
      duk_uarridx_t kept = 0;
      bool removed = false;
      for (duk_size_t i = 0; i < count; ++i) {
        duk_get_prop_index(ctx, list, static_cast<duk_uarridx_t>(i));
        if (!removed && duk_strict_equals(ctx, -1, 1)) {
          removed = true;
          duk_pop(ctx);
          continue;
        }
        duk_put_prop_index(ctx, -2, kept++);
      }
      duk_put_prop_string(ctx, -3, type.c_str());
    }
    return 0;
  }

  static duk_ret_t Item(duk_context* ctx) {
    duk_push_this(ctx);
    // The argument becomes an unsigned 32-bit number: item(-1) looks up 4294967295, finds nothing
    // and gives null. item() without an argument reads index 0.
    duk_get_prop_index(ctx, -1, static_cast<duk_uarridx_t>(duk_to_uint32(ctx, 0)));
    if (duk_is_undefined(ctx, -1))
      duk_push_null(ctx);
    return 1;
  }
};

void DefineAccessors(duk_context* ctx, duk_idx_t object, const PropertySpec* specs, size_t count) {
  // Made absolute first, because the name and functions pushed in the loop would change what a
  // negative index refers to.
  object = duk_normalize_index(ctx, object);
  for (size_t i = 0; i < count; ++i) {
    duk_push_string(ctx, specs[i].name);
    duk_push_c_function(ctx, &DomBindings::Get, 0);
    // The magic number is how the shared Get and Set learn which property was touched.
    duk_set_magic(ctx, -1, specs[i].property);
    duk_uint_t flags = DUK_DEFPROP_HAVE_GETTER | DUK_DEFPROP_SET_CONFIGURABLE;
    if (specs[i].settable) {
      duk_push_c_function(ctx, &DomBindings::Set, 1);
      duk_set_magic(ctx, -1, specs[i].property);
      flags |= DUK_DEFPROP_HAVE_SETTER;
    }
    // Expects name, getter and, if flagged, setter on the stack in that order, and pops them all,
    // so each round starts level. The properties are configurable: a page may redefine them.
    duk_def_prop(ctx, object, flags);
  }
}

}  // namespace

void PushPrototype(duk_context* ctx, bool document) {
  PushProto(ctx, document ? "document" : "node");
}

// Works on any object at |object|, not just the two prototypes. The last argument is the magic
// number: 1 marks the attachEvent pair, whose type names carry the "on" prefix.
void DefineEventMethods(duk_context* ctx, duk_idx_t object) {
  DefineMethod(ctx, object, "addEventListener", &DomBindings::AddEventListener, 3, 0);
  DefineMethod(ctx, object, "attachEvent", &DomBindings::AddEventListener, 2, 1);
  DefineMethod(ctx, object, "removeEventListener", &DomBindings::RemoveEventListener, 3, 0);
  DefineMethod(ctx, object, "detachEvent", &DomBindings::RemoveEventListener, 2, 1);
}

// Run once per heap, before any prototype is asked for. The stack ends as it began.
void InstallPrototypes(duk_context* ctx) {
  PushStashObject(ctx, kStashProtos);
  const duk_idx_t protos = duk_get_top_index(ctx);

  duk_idx_t node = duk_push_object(ctx);
  DefineAccessors(ctx, node, kNodeProperties, std::size(kNodeProperties));
  DefineMethod(ctx, node, "getAttribute", &DomBindings::GetAttribute, 2);
  DefineMethod(ctx, node, "setAttribute", &DomBindings::SetAttribute, 3);
  DefineMethod(ctx, node, "removeAttribute", &DomBindings::RemoveAttribute, 2);
  DefineMethod(ctx, node, "hasAttribute", &DomBindings::HasAttribute, 1);
  DefineMethod(ctx, node, "appendChild", &DomBindings::AppendChild, 1);
  DefineMethod(ctx, node, "insertBefore", &DomBindings::InsertBefore, 2);
  DefineMethod(ctx, node, "removeChild", &DomBindings::RemoveChild, 1);
  DefineMethod(ctx, node, "getElementsByTagName", &DomBindings::GetElementsByTagName, 1);
  DefineMethod(ctx, node, "getElementsByClassName", &DomBindings::GetElementsByClassName, 1);
  DefineMethod(ctx, node, "getBoundingClientRect", &DomBindings::GetBoundingClientRect, 0);
  DefineEventMethods(ctx, node);
  // Storing the finished object also pops it, which leaves the table on top for the next one.
  duk_put_prop_string(ctx, protos, "node");

  // A separate object that isn't linked to the node prototype: a member both should have must be
  // defined on each, as appendChild is.
  duk_idx_t document = duk_push_object(ctx);
  DefineAccessors(ctx, document, kDocumentProperties, std::size(kDocumentProperties));
  DefineMethod(ctx, document, "getElementById", &DomBindings::GetElementById, 1);
  DefineMethod(ctx, document, "getElementsByTagName", &DomBindings::GetElementsByTagName, 1);
  DefineMethod(ctx, document, "getElementsByClassName", &DomBindings::GetElementsByClassName,
               1);
  DefineMethod(ctx, document, "createElement", &DomBindings::CreateElement, 1);
  DefineMethod(ctx, document, "createTextNode", &DomBindings::CreateTextNode, 1);
  DefineMethod(ctx, document, "appendChild", &DomBindings::AppendChild, 1);
  DefineEventMethods(ctx, document);
  duk_put_prop_string(ctx, protos, "document");

  // One function shared by all collections; PushNodeList fetches it with the same lookup as the
  // prototypes.
  duk_push_c_function(ctx, &DomBindings::Item, 1);
  duk_put_prop_string(ctx, protos, "item");
  duk_pop(ctx);  // protos
}

}  // namespace dom_bindings
}  // namespace ovp
