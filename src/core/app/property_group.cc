/*
 * Defaults for a group that stores nothing: reads fail and leave their output alone, writes are
 * dropped without a change notice, and an invocation is finished at once.
 */
#include "src/core/app/property_group.h"

#include "src/core/app/method_invocation.h"

namespace lumetra {

bool PropertyGroup::GetProperties(PropertyList&) {
  return false;
}

bool PropertyGroup::Get(const std::u16string&, std::u16string&) {
  return false;
}

void PropertyGroup::Set(const std::u16string&, const std::u16string&, ChangeMode) {}

void PropertyGroup::Remove(const std::u16string&, ChangeMode) {}

void PropertyGroup::InvokeMethod(MethodInvocation* invocation) {
  if (invocation)
    invocation->Finish(nullptr);
}

}  // namespace lumetra
