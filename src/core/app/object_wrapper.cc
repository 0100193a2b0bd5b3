/*
 * Holds native functions under names in two separate tables, hands out copies on lookup, and lists
 * the names so that a stub can be built from them.
 */
#include "src/core/app/object_wrapper.h"

#include "src/core/app/application_thread.h"

namespace lumetra {

namespace {

// A template because the two tables hold different function types; only the names are read.
template <typename Map>
VariantPtr NamesOf(const Map& map) {
  VariantList names;
  for (const auto& entry : map)
    names.push_back(Variant::FromString(entry.first));
  return Variant::FromArray(names);
}

}  // namespace

std::shared_ptr<ObjectWrapper> ObjectWrapper::Create() {
  DCHECK_ON_APPLICATION_THREAD();
  // make_shared could not reach the protected constructor.
  return std::shared_ptr<ObjectWrapper>(new ObjectWrapper);
}

void ObjectWrapper::AddMethod(const std::u16string& name, Method method) {
  DCHECK_ON_APPLICATION_THREAD();
  methods[name] = std::move(method);
}

void ObjectWrapper::AddAsyncMethod(const std::u16string& name, AsyncMethod method) {
  DCHECK_ON_APPLICATION_THREAD();
  asyncMethods[name] = std::move(method);
}

// Returns a copy, so replacing the entry during a call leaves the running function intact. Test
// the result first: calling an empty std::function throws.
ObjectWrapper::Method ObjectWrapper::GetMethod(const std::u16string& name) const {
  DCHECK_ON_APPLICATION_THREAD();
  auto it = methods.find(name);
  return it == methods.end() ? Method() : it->second;
}

ObjectWrapper::AsyncMethod ObjectWrapper::GetAsyncMethod(const std::u16string& name) const {
  DCHECK_ON_APPLICATION_THREAD();
  auto it = asyncMethods.find(name);
  return it == asyncMethods.end() ? AsyncMethod() : it->second;
}

VariantPtr ObjectWrapper::MakeStubArguments() const {
  return Variant::FromArray(MakeStubArgumentList());
}

VariantList ObjectWrapper::MakeStubArgumentList() const {
  // An empty table still contributes an empty array, so the asynchronous names stay second.
  return {NamesOf(methods), NamesOf(asyncMethods)};
}

}  // namespace lumetra
