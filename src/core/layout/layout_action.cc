/*
 * Turns the action elements of a layout document into LayoutAction records while the document is
 * read. Both readers append to the caller's list, so the order of the calls is the order of the
 * actions: the link's address comes first only if AppendLinkAction runs before ReadActionList.
 * Addresses are resolved through the reader state at this point, and a failure is reported there
 * too.
 */
#include "src/core/layout/layout_action.h"

#include "src/core/app/xml_namespaces.h"
#include "src/core/layout/layout_reader_state.h"

namespace orvella_layout {

using lumetra::DomNodePtr;

namespace {

bool InLayoutNamespace(const DomNodePtr& node) {
  return node->GetNamespaceURI() == lumetra::kLayoutNamespaceUri;
}

// A missing or unknown scope counts as the item's.
ActionScope ScopeOf(const DomNodePtr& element) {
  const std::u16string scope = element->GetAttribute(u"scope");
  if (scope == u"feed")
    return kScopeFeed;
  if (scope == u"user")
    return kScopeUser;
  return kScopeItem;
}

}  // namespace

bool IsActionElement(const DomNodePtr& node) {
  // Null and non-element nodes are ruled out before any name is compared.
  if (!node || node->GetNodeType() != lumetra::kDomNodeElement || !InLayoutNamespace(node))
    return false;
  const std::u16string name = node->GetLocalName();
  return name == kSetPropertyElement || name == kCallMethodElement || name == kGotoUrlElement;
}

void AppendLinkAction(LayoutActionList& actions, const DomNodePtr& element,
                      const LayoutReaderState& state) {
  if (!element->HasAttribute(u"href"))
    return;
  LayoutAction action;
  action.kind = kGotoUrl;
  action.scope = kScopeItem;
  action.value = state.ResolveLayoutUrl(element->GetAttribute(u"href"));
  actions.push_back(std::move(action));
}

bool ReadActionList(LayoutActionList& actions, const DomNodePtr& element,
                    LayoutReaderState& state) {
  for (DomNodePtr child = element->GetFirstChildElement(); child;
       child = child->GetNextSiblingElement()) {
    if (!IsActionElement(child))
      continue;
    const std::u16string local_name = child->GetLocalName();
    LayoutAction action;
    if (local_name == kSetPropertyElement) {
      // An empty value attribute sets the empty text; only a missing one removes.
      if (child->HasAttribute(u"value")) {
        action.kind = kSetProperty;
        action.value = child->GetAttribute(u"value");
      } else {
        action.kind = kRemoveProperty;
      }
    } else if (local_name == kCallMethodElement) {
      action.kind = kCallMethod;
      // Each child element counts as an argument whatever its name, and document order becomes
      // argument order.
      for (DomNodePtr argument = child->GetFirstChildElement(); argument;
           argument = argument->GetNextSiblingElement()) {
        if (!argument->HasAttribute(u"value")) {
          // Actions read before this one stay in the list; the unfinished one is not added.
          state.Fail("ov:argument does not specify @value");
          return false;
        }
        action.arguments.push_back(argument->GetAttribute(u"value"));
      }
    } else {
      // IsActionElement let only three names through, so what is left here is goto-url.
      action.kind = kGotoUrl;
      action.value = state.ResolveLayoutUrl(child->GetAttribute(u"href"));
      action.select_item = child->GetAttribute(u"select-item");
    }
    // Scope and name are read for all three kinds.
    action.scope = ScopeOf(child);
    action.name = child->GetAttribute(u"name");
    actions.push_back(std::move(action));
  }
  return true;
}

}  // namespace orvella_layout
