#include "src/core/app/object_wrapper.h"

namespace lumetra {

namespace {

template <typename Map>
VariantPtr NamesOf(const Map& map) {
  VariantList names;
  for (const auto& entry : map)
    names.push_back(Variant::FromString(entry.first));
  return Variant::FromArray(names);
}

}  // namespace

std::shared_ptr<ObjectWrapper> ObjectWrapper::Create() {
  return std::shared_ptr<ObjectWrapper>(new ObjectWrapper);
}

void ObjectWrapper::AddMethod(const std::u16string& name, Method method) {
  methods[name] = std::move(method);
}

void ObjectWrapper::AddAsyncMethod(const std::u16string& name, AsyncMethod method) {
  asyncMethods[name] = std::move(method);
}

ObjectWrapper::Method ObjectWrapper::GetMethod(const std::u16string& name) const {
  auto it = methods.find(name);
  return it == methods.end() ? Method() : it->second;
}

ObjectWrapper::AsyncMethod ObjectWrapper::GetAsyncMethod(const std::u16string& name) const {
  auto it = asyncMethods.find(name);
  return it == asyncMethods.end() ? AsyncMethod() : it->second;
}

VariantPtr ObjectWrapper::MakeStubArguments() const {
  return Variant::FromArray(MakeStubArgumentList());
}

VariantList ObjectWrapper::MakeStubArgumentList() const {
  return {NamesOf(methods), NamesOf(asyncMethods)};
}

}  // namespace lumetra
