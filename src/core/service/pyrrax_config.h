#pragma once

// The process-wide service configuration. A first form: it holds no
// configuration yet, so its cookie is empty; the cached and built-in
// configurations come with the service-client issue.

#include <cstdint>
#include <map>
#include <string>

#include "src/core/app/object_wrapper.h"
#include "src/core/app/signals.h"

namespace lumetra {

// The services whose addresses the configuration gives.
enum OrvellaService : int32_t {
  kServiceOrvellaTab = 10,
};

class PyrraxConfig {
 public:
  // Created on first use.
  static PyrraxConfig& Instance();

  // The current configuration's cookie; empty when there is none.
  std::u16string GetCookie() const { return cookie; }

  // The address prefix of a service: the setting "Pyrrax"/<enum name>, else
  // the built-in default; empty for a service without one.
  std::u16string GetServiceUrl(int32_t service) const;

  // Page script's "experiments" service: "getExperimentValue"
  // ([experiment name]) gives the configured value as a string, or nothing.
  void MakeExperimentFunction(ObjectWrapperPtr& out);
  // Experiment name -> value, from the current configuration.
  std::map<std::u16string, std::u16string> experiments;

  // Emitted on the application thread after each configuration is applied.
  signal0 changed;

 private:
  PyrraxConfig();
  std::u16string cookie;
};

}  // namespace lumetra
