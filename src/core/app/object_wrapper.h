#pragma once

// The native side of a script service: two tables of named functions, one
// reached by page script through "invoke" (with a result) and one through
// "invokeAsync" (without). Page script sees a wrapper only through the stub
// its page builds for it. The functions bind their owner by pointer or by
// value, so a wrapper must not outlive its owner.
//
// Threading: the application thread only.

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "src/core/app/variant.h"

namespace lumetra {

class ObjectWrapper {
 public:
  using Method = std::function<VariantPtr(const VariantPtr& arguments)>;
  using AsyncMethod = std::function<void(const VariantPtr& arguments)>;

  static std::shared_ptr<ObjectWrapper> Create();
  virtual ~ObjectWrapper() = default;
  ObjectWrapper(const ObjectWrapper&) = delete;
  ObjectWrapper& operator=(const ObjectWrapper&) = delete;

  // Replaces an earlier function of the same name.
  void AddMethod(const std::u16string& name, Method method);
  void AddAsyncMethod(const std::u16string& name, AsyncMethod method);
  // Exact (case-sensitive) name; an empty function when there is none.
  Method GetMethod(const std::u16string& name) const;
  AsyncMethod GetAsyncMethod(const std::u16string& name) const;
  // [[method names], [asynchronous method names]], each in name order: what
  // the page's stub builder needs to build this wrapper's stub.
  VariantPtr MakeStubArguments() const;
  // The same two arrays as the argument list of the builder's call.
  VariantList MakeStubArgumentList() const;

  // Ordered by UTF-16 code units, as std::u16string compares.
  std::map<std::u16string, Method> methods;
  std::map<std::u16string, AsyncMethod> asyncMethods;

 protected:
  ObjectWrapper() = default;
};

using ObjectWrapperPtr = std::shared_ptr<ObjectWrapper>;

}  // namespace lumetra
