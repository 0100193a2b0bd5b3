#pragma once

// The process-wide service configuration. This form holds the built-in
// default configuration, parsed at construction, and answers from it; the
// cached configuration and those the service sends come with the
// configuration updater.
//
// Threading: the application thread.

#include <cstdint>
#include <map>
#include <string>

#include "common/proto/PyrraxInterface.pb.h"
#include "src/core/app/object_wrapper.h"
#include "src/core/app/signals.h"

namespace lumetra {

class PyrraxConfig {
 public:
  // Created on first use.
  static PyrraxConfig& Instance();

  // The current configuration's cookie; empty when it has none.
  std::u16string GetCookie() const;

  // The address prefix of a service: the setting "Pyrrax"/<the service's
  // value name> when it is not empty, else the last entry for the service
  // in the current configuration, else the last in the built-in default;
  // empty when none names it. Template fields ("{ovGuid}" ...) are still in
  // the text.
  std::u16string GetServiceUrl(OrvellaService service) const;
  // The tab page's address (kServiceOrvellaTab) with a "resource:" address
  // made the file URL of that installation page: the built-in default names
  // the page the installation brings, the setting or the service's
  // configuration may name the maker's.
  std::u16string GetTabPageUrl() const;
  // True when |url| has the scheme, authority and path of the product's own
  // tab page (kServiceOrvellaTab); false while no address names it.
  bool IsOrvellaTabUrl(const std::u16string& url) const;

  // The configuration in force, and whether it is the built-in default.
  const ClientConfig& current_config() const { return *current; }
  bool is_default_current() const { return current == &builtInDefault; }

  // Where a configuration came from. Only the built-in default and one the
  // maker's service sent over https may name site scripts to run in pages.
  enum class Origin { kBuiltIn, kService, kOther };
  // Puts |config| in force (kBuiltIn goes back to the built-in default and
  // ignores |config|) and emits changed.
  void UseConfig(const ClientConfig& config, Origin origin);
  Origin current_origin() const { return currentOrigin; }

  // The site script for the page at |url|: the scraper entries filed under
  // the host's second-level label, then those under "*", the first whose
  // pattern matches the whole URL. Nothing when the configuration in force
  // may not name site scripts, or the entry's script is not one a page may
  // be made to run (https; a file of the installation; plain http only
  // where the setting that trusts plain http allows it).
  bool FindScraperScript(const std::u16string& url,
                         std::string& url_pattern,
                         std::u16string& script_url) const;

  // Page script's "experiments" service: "getExperimentValue"
  // ([experiment name]) gives the configured value as a string, or nothing.
  void MakeExperimentFunction(ObjectWrapperPtr& out);
  // Experiment name -> value, from the current configuration.
  std::map<std::u16string, std::u16string> experiments;

  // Emitted on the application thread after each configuration is applied.
  signal0 changed;

 private:
  PyrraxConfig();
  // Parses the built-in text; when it does not parse, the schema's defaults
  // (and an empty cookie) stand in, and construction goes on.
  void LoadDefaultConfig();

  ClientConfig builtInDefault;
  ClientConfig received;
  const ClientConfig* current = &builtInDefault;
  Origin currentOrigin = Origin::kBuiltIn;
};

}  // namespace lumetra
