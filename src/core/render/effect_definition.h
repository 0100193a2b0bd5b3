#pragma once

// The registry of named shader effects. A first form: start-up fills it with
// the built-in names; the programs come with the renderer issue.

#include <string>
#include <vector>

namespace lumetra {

class EffectDefinition {
 public:
  // Fills the registry once.
  static void RegisterBuiltins();
  static const std::vector<std::string>& RegisteredNames();
};

}  // namespace lumetra
