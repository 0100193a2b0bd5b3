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

}  // namespace lumetra
