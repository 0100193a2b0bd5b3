#pragma once

// The property group that feeds and items share with page script. A site
// script may offer a property-group handler for an address; a group naming
// that address is handed to the handler's "setPropertyGroup" as a script
// object (the wrapper's native service, reached through its stub) with
// setProperty, getProperty, removeProperty, addEventListener,
// removeEventListener, setCallMethodDelegate and getParentPropertyGroup.
// Changes go to the script listeners and program-made method calls to the
// script's delegate; both wait, in order, until a handler is bound (found
// among the live page handlers, or in an off-screen page of the address).
//
// Threading: the application thread only.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "src/core/app/in_memory_property_group.h"
#include "src/core/app/object_wrapper.h"
#include "src/core/app/signals.h"
#include "src/core/app/variant.h"

namespace lumetra {

class JavaScriptPageHandler;
class JavaScriptPropertyGroup;
class MethodInvocation;

class JavaScriptPropertyGroupWrapper
    : public std::enable_shared_from_this<JavaScriptPropertyGroupWrapper>,
      public has_slots {
 public:
  // Disconnects from the old group and drops the waiting calls; connects to
  // the new one (may be null).
  void SetPropertyGroup(JavaScriptPropertyGroup* new_group);
  // The native service behind the group's script stub; made on first need.
  ObjectWrapperPtr GetScriptObject();
  // Hands the group's stub to the handler's "setPropertyGroup".
  void BindHandler();
  // True once a handler is bound; else looks among the live page handlers,
  // or asks once for an off-screen load of the handler address.
  bool IsReady();
  void OnPageHandlerLoaded(const std::shared_ptr<JavaScriptPageHandler>& loaded);
  void OnPropertyChanged(PropertyGroup* changed,
                         const std::u16string& key,
                         const std::u16string* value,
                         PropertyGroup::ChangeMode mode);
  void FirePropertyEvent(PropertyGroup* changed,
                         const std::u16string& key,
                         const std::u16string& value,
                         bool removed,
                         PropertyGroup::ChangeMode mode);
  // Takes over |invocation| and finishes it, now or once the script's
  // delegate calls "done".
  void CallMethod(MethodInvocation* invocation);

  std::u16string handlerUrl;
  bool handlerRequested = false;
  JavaScriptPropertyGroup* group = nullptr;  // not owned; null once it is gone
  ObjectWrapperPtr scriptObject;
  std::vector<VariantPtr> listeners;
  VariantPtr handler;
  VariantPtr callMethodDelegate;
  std::vector<std::function<void()>> pending;
  std::shared_ptr<JavaScriptPageHandler> pageHandler;
  std::shared_ptr<JavaScriptPropertyGroupWrapper> parent;
  // The "done" services of method calls the script has not answered yet.
  std::vector<ObjectWrapperPtr> doneServices;

 private:
  // The stub of |wrapper| on the page of pageHandler, or empty.
  VariantPtr StubOf(const ObjectWrapperPtr& wrapper);
  // The script methods of scriptObject; each takes the script's arguments
  // as one array.
  VariantPtr setProperty(const VariantPtr& arguments);
  VariantPtr getProperty(const VariantPtr& arguments);
  VariantPtr removeProperty(const VariantPtr& arguments);
  VariantPtr addEventListener(const VariantPtr& arguments);
  VariantPtr removeEventListener(const VariantPtr& arguments);
  VariantPtr setCallMethodDelegate(const VariantPtr& arguments);
  VariantPtr getParentPropertyGroup(const VariantPtr& arguments);
};

class JavaScriptPropertyGroup : public InMemoryPropertyGroup {
 public:
  // Feeds pass no address and no parent; items pass their property-group
  // address and their feed's group.
  JavaScriptPropertyGroup(const std::u16string& handler_url, JavaScriptPropertyGroup* parent);
  // A script feed's group, bound at once to the feed's own script object.
  JavaScriptPropertyGroup(const VariantPtr& handler,
                          const std::shared_ptr<JavaScriptPageHandler>& page_handler,
                          JavaScriptPropertyGroup* parent);
  ~JavaScriptPropertyGroup() override;

  void InvokeMethod(MethodInvocation* invocation) override;

  const std::u16string& handler_url() const { return wrapper->handlerUrl; }
  const std::shared_ptr<JavaScriptPropertyGroupWrapper> wrapper;
};

}  // namespace lumetra
