#pragma once

// What the buttons, text fields and links of a layout document do when used:
// set or remove a property of the item, its feed or the user's settings,
// call a method on one of them, or open an address. The reader collects the
// action elements of the layout namespace into lists here; the layout layer
// carries a list out in order.

#include <cstdint>
#include <string>
#include <vector>

#include "src/core/app/dom_node.h"

namespace orvella_layout {

class LayoutReaderState;

enum ActionKind : int32_t {
  kSetProperty = 0,
  kRemoveProperty = 1,
  kCallMethod = 2,
  kGotoUrl = 3,
};

// Whose properties an action works on.
enum ActionScope : int32_t {
  kScopeItem = 0,  // the content item whose state the layout shows
  kScopeFeed = 1,  // that item's feed
  kScopeUser = 2,  // the user's stored settings
};

struct LayoutAction {
  ActionKind kind = kSetProperty;
  ActionScope scope = kScopeItem;
  std::u16string name;         // property or method name; empty for a link's own action
  std::u16string value;        // the new value, or the resolved address of kGotoUrl
  std::u16string select_item;  // the item to select once the address is open
  std::vector<std::u16string> arguments;

  bool operator==(const LayoutAction&) const = default;
};

using LayoutActionList = std::vector<LayoutAction>;

// The action elements' local names in the layout namespace.
inline constexpr char16_t kSetPropertyElement[] = u"set-property";
inline constexpr char16_t kCallMethodElement[] = u"call-method";
inline constexpr char16_t kGotoUrlElement[] = u"goto-url";

// True for the three action elements, which belong to their parent's action
// list and are skipped where the parent's other children are read.
bool IsActionElement(const lumetra::DomNodePtr& node);

// An ov:button or html:a with an href attribute (an empty one too) opens it
// first: appends a kGotoUrl for the resolved href with item scope. Nothing
// without the attribute.
void AppendLinkAction(LayoutActionList& actions, const lumetra::DomNodePtr& element,
                      const LayoutReaderState& state);

// Appends the actions of the element's child action elements in document
// order; other children add nothing. False, with the error set in |state|,
// when a call-method argument has no value attribute.
bool ReadActionList(LayoutActionList& actions, const lumetra::DomNodePtr& element,
                    LayoutReaderState& state);

}  // namespace orvella_layout
