#include "src/core/feeds/java_script_property_group.h"

#include "src/core/app/application_thread.h"
#include "src/core/app/method_invocation.h"

namespace lumetra {

JavaScriptPropertyGroup::JavaScriptPropertyGroup(const std::u16string& handler_url,
                                                 JavaScriptPropertyGroup* parent)
    : handlerUrl(handler_url), parentGroup(parent) {}

void JavaScriptPropertyGroup::InvokeMethod(MethodInvocation* invocation) {
  DCHECK_ON_APPLICATION_THREAD();
  if (invocation)
    invocation->Finish(nullptr);
}

}  // namespace lumetra
