#include "src/core/app/method_invocation.h"

namespace lumetra {

void MethodInvocation::Finish(const MethodArguments* result) {
  // The completion may outlive this object's storage, so take it first.
  std::function<void(const MethodArguments*)> callback = std::move(done);
  if (callback)
    callback(result);
  delete this;
}

}  // namespace lumetra
