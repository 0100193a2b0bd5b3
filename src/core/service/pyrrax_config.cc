#include "src/core/service/pyrrax_config.h"

#include "src/core/app/startup_trace.h"

namespace lumetra {

PyrraxConfig& PyrraxConfig::Instance() {
  static PyrraxConfig* config = new PyrraxConfig;
  return *config;
}

PyrraxConfig::PyrraxConfig() {
  NoteStartupCall("PyrraxConfig::Instance");
}

void PyrraxConfig::MakeExperimentFunction(ObjectWrapperPtr& out) {
  out = ObjectWrapper::Create();
  out->AddMethod(u"getExperimentValue", [this](const VariantPtr& arguments) {
    std::u16string name;
    if (!Variant::IsArray(arguments) || !GetVariantString(arguments->GetElement(0), name))
      return VariantPtr();
    auto it = experiments.find(name);
    return it == experiments.end() ? VariantPtr() : Variant::FromString(it->second);
  });
}

}  // namespace lumetra
