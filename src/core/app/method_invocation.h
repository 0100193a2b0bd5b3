#pragma once

// A program-made method call on a property group. Whoever holds an
// invocation ends it with exactly one Finish, or hands it on; Finish deletes
// it, so invocations are always made with new.

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace lumetra {

struct MethodArguments {
  std::vector<std::u16string> values;
  std::map<std::u16string, std::u16string> namedValues;
};

class MethodInvocation {
 public:
  MethodInvocation() = default;
  MethodInvocation(const MethodInvocation&) = delete;
  MethodInvocation& operator=(const MethodInvocation&) = delete;

  // Calls |done| with |result| (null: no result) when set, then deletes this.
  void Finish(const MethodArguments* result);

  std::u16string method;
  MethodArguments arguments;
  std::function<void(const MethodArguments*)> done;

 private:
  ~MethodInvocation() = default;
};

}  // namespace lumetra
