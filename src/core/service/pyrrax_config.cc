#include "src/core/service/pyrrax_config.h"

#include "src/core/app/settings_override.h"
#include "src/core/app/startup_trace.h"

namespace lumetra {

PyrraxConfig& PyrraxConfig::Instance() {
  static PyrraxConfig* config = new PyrraxConfig;
  return *config;
}

PyrraxConfig::PyrraxConfig() {
  NoteStartupCall("PyrraxConfig::Instance");
}

std::u16string PyrraxConfig::GetServiceUrl(int32_t service) const {
  struct Entry {
    int32_t id;
    const char16_t* name;
    const char16_t* builtIn;
  };
  static constexpr Entry kServices[] = {
      {kServiceOrvellaTab, u"kServiceOrvellaTab", u"http://www.orvella.com/tab/"},
  };
  for (const Entry& entry : kServices) {
    if (entry.id == service)
      return GetSettingValue(u"Pyrrax", entry.name, GetSettingsOverrideMap(), entry.builtIn);
  }
  return {};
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
