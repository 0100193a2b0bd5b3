#include "src/core/render/effect_definition.h"

#include "src/core/app/startup_trace.h"

namespace lumetra {

namespace {
std::vector<std::string>& Names() {
  static std::vector<std::string> names;
  return names;
}
}  // namespace

void EffectDefinition::RegisterBuiltins() {
  NoteStartupCall("EffectDefinition::RegisterBuiltins");
  if (Names().empty())
    Names() = {"default"};
}

const std::vector<std::string>& EffectDefinition::RegisteredNames() {
  return Names();
}

}  // namespace lumetra
