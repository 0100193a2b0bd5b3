#pragma once

// The property group that feeds and items share with page script. This
// first form is the in-memory group with its handler address and parent;
// binding a page's property-group handler and forwarding changes and method
// calls to script come with the script services.
//
// Threading: the application thread only.

#include <string>

#include "src/core/app/in_memory_property_group.h"

namespace lumetra {

class JavaScriptPropertyGroup : public InMemoryPropertyGroup {
 public:
  // Feeds pass no address and no parent; items pass their property-group
  // address and their feed's group.
  JavaScriptPropertyGroup(const std::u16string& handler_url, JavaScriptPropertyGroup* parent);

  // No page script answers yet: every call is finished with no result.
  void InvokeMethod(MethodInvocation* invocation) override;

  const std::u16string& handler_url() const { return handlerUrl; }
  JavaScriptPropertyGroup* parent() const { return parentGroup; }

 private:
  std::u16string handlerUrl;
  JavaScriptPropertyGroup* parentGroup;
};

}  // namespace lumetra
