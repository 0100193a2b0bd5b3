#pragma once

// The process-wide service configuration: the built-in default, parsed at
// construction, or the configuration the updater last applied (from the
// cached file or the service's answer), and what the rest of the program
// asks of it: service addresses, site scripts, experiment values, the log
// settings and the body of the next configuration request. It keeps the
// download partner's search provider in "dlp.pb".
//
// Threading: the application thread.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "common/proto/PyrraxInterface.pb.h"
#include "src/core/app/object_wrapper.h"
#include "src/core/app/signals.h"

namespace lumetra {

// One draw of the configuration's weighted choices: a value from 0.000 to
// 99.999 in steps of 0.001, each equally likely.
float DrawPercent();
// Tests fix the next draws (nullptr goes back to random ones).
void SetPercentDrawForTesting(float (*draw)());

// The entry one draw picks among weighted |entries| (each with a percent;
// an absent one weighs 0): the first at which the running sum passes the
// draw. -1 when none does.
template <typename Entries>
int DrawByPercent(const Entries& entries) {
  const float r = DrawPercent();
  float sum = 0;
  for (int i = 0; i < static_cast<int>(entries.size()); ++i) {
    sum += entries.Get(i).percent();
    if (sum > r)
      return i;
  }
  return -1;
}

// The preference "com.orvella.env.site"; empty without one.
std::u16string GetSitePreference();

class PyrraxConfig {
 public:
  // Created on first use.
  static PyrraxConfig& Instance();

  // The current configuration's cookie; empty when it has none.
  std::u16string GetCookie() const;

  // The address prefix of a service: the setting "Pyrrax"/<the service's
  // value name> when it is not empty, else the last entry for the service
  // in the current configuration, else the last in the built-in default;
  // empty when none names it. The fields of GetUrlTemplateValues are filled
  // in, percent-encoded; others ("{searchTerms}", "{ovInstallType}") stay
  // for the caller.
  std::u16string GetServiceUrl(OrvellaService service) const;
  // Template field ("{ovGuid}") -> value: the client version, the
  // installation id, the locale, the download partner id and whether Flash
  // is installed, worked out once; "{ovSite}" follows the site preference.
  const std::map<std::u16string, std::u16string>& GetUrlTemplateValues() const;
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

  // Applies the binary configuration in the file at |path| (the cached
  // copy; never acts on its update offer or download partner). False, with
  // nothing changed, when it cannot be read or does not parse.
  bool Deserialize(const std::u16string& path, Origin origin);
  // Applies a binary configuration; |from_service| also offers its update
  // and keeps its download partner. False, with nothing changed, for empty
  // bytes or bytes that are not one complete ClientConfig.
  bool Deserialize(const std::vector<uint8_t>& bytes, bool from_service, Origin origin);
  // The binary ClientConfigRequest of the next configuration request.
  void GatherRequestData(std::vector<uint8_t>& out);
  // The file "dlp.pb" in the product data folder.
  std::u16string download_partner_path() const;

  // Where the host shows an update offer (new version, address, signature);
  // without a handler offers are dropped.
  using UpdateOfferHandler = std::function<void(
      const std::u16string& version, const std::u16string& url, const std::u16string& signature)>;
  void SetUpdateOfferHandler(UpdateOfferHandler handler) { updateOffer = std::move(handler); }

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
  // ([experiment name]) gives a drawn value as a string, or nothing.
  void MakeExperimentFunction(ObjectWrapperPtr& out);
  // Draws one of the current configuration's custom entries named |name|
  // (each weighing its percent, 100 when absent); false when none is drawn.
  // Every call draws anew.
  bool GetExperimentValue(const std::string& name, std::string& value) const;

  // The client-wide log settings, drawn once per process from the built-in
  // default's log_sampling; later configurations do not change them.
  LogSetting client_log_setting() const { return clientLogSetting; }
  LogSetting search_log_setting() const { return searchLogSetting; }
  void SetLogSettingsForTesting(LogSetting client, LogSetting search) {
    clientLogSetting = client;
    searchLogSetting = search;
  }

  // Emitted on the application thread after each configuration is applied.
  signal0 changed;

 private:
  PyrraxConfig();
  // Parses the built-in text; when it does not parse, the schema's defaults
  // (and an empty cookie) stand in, and construction goes on.
  void LoadDefaultConfig();

  void DrawClientLogSettings();
  // A stored opensearch address of the download partner becomes "dlp.pb".
  void MigrateDownloadPartner();
  void SetCurrentConfig(const ClientConfig& config, Origin origin);
  void OfferVersionUpdate(const ClientConfig& config);
  void SaveDownloadPartner(const ClientConfig& config);
  // "sys.video-resolution-factor" of the configuration in force ("%f"), once
  // the system properties exist.
  void PublishVideoResolutionFactor() const;

  UpdateOfferHandler updateOffer;

  ClientConfig builtInDefault;
  ClientConfig received;
  // Nothing is logged when the draw picks no entry.
  LogSetting clientLogSetting = kLogNothing;
  LogSetting searchLogSetting = kLogNothing;
  const ClientConfig* current = &builtInDefault;
  mutable std::map<std::u16string, std::u16string> templateValues;
  Origin currentOrigin = Origin::kBuiltIn;
};

}  // namespace lumetra
