/*
 * Holds the configuration in force and answers questions from it. The pointer current selects
 * either the built-in default, parsed during construction, or the received copy; UseConfig
 * switches between them, publishes the video factor and then emits changed. Bytes from a file or
 * the service are parsed first and reach UseConfig only when complete. Lookups such as service
 * addresses, scraper scripts and experiment values read through current at the time of the call,
 * so their answers can change after each switch.
 */
#include "src/core/service/pyrrax_config.h"

#include <cstdio>
#include <cstring>
#include <random>

#include "src/core/app/app_data.h"
#include "src/core/app/client_version.h"
#include "src/core/app/flash_version.h"
#include "src/core/app/instance_id.h"
#include "src/core/app/locale.h"
#include "src/core/app/preference_keys.h"
#include "src/core/app/shared_service_mgr.h"
#include "src/core/app/file.h"
#include "src/core/app/regex.h"
#include "src/core/app/storage.h"
#include "src/core/app/settings_override.h"
#include "src/core/app/string_utils.h"
#include "src/core/app/trust.h"
#include "src/core/app/startup_trace.h"
#include "src/core/app/stored_property_group.h"
#include "src/core/app/url.h"
#include "src/core/app/utf.h"
#include "src/core/service/default_pyrrax_config.h"
#include "src/core/service/message_files.h"
#include "src/core/service/shared_stats_log.h"

namespace lumetra {

namespace {

// The settings group whose keys override service addresses.
constexpr char16_t kServiceOverrideGroup[] = u"Pyrrax";

// The last entry for `service` wins, as a later line overrides an earlier.
std::string FindServiceTemplate(const ClientConfig& config, OrvellaService service) {
  std::string found;
  for (const ClientConfig::ServiceUrlConfig& entry : config.service_url_configs()) {
    if (entry.service_name() == service)
      found = entry.service_url_prefix_template();
  }
  return found;
}

// A script the configuration may have pages run: the maker's files come
// over https or from the installation itself.
bool IsRunnableSiteScript(const std::u16string& url) {
  const std::u16string scheme = Url(url).scheme();
  if (EqualsNoCase(scheme, u"https"))
    return true;
  if (EqualsNoCase(scheme, u"file"))
    return IsTrustedHost(url);  // inside the installation's resource folder only
  return EqualsNoCase(scheme, u"http") &&
         GetSettingBool(kSiteHostsSettingsGroup, kTrustHttpKey, false);
}

float (*percentDrawForTesting)() = nullptr;

}  // namespace

// The engine is seeded once and then shared by later calls. Drawing a whole number and scaling it
// gives the even steps: 12345 becomes 12.345, and the largest, 99999, becomes 99.999, so a weight
// of 100 covers every draw.
float DrawPercent() {
  if (percentDrawForTesting)
    return percentDrawForTesting();
  static std::mt19937 engine{std::random_device{}()};
  std::uniform_int_distribution<int> grid(0, 99999);
  return static_cast<float>(grid(engine) * 0.001);
}

void SetPercentDrawForTesting(float (*draw)()) {
  percentDrawForTesting = draw;
}

PyrraxConfig& PyrraxConfig::Instance() {
  static PyrraxConfig* config = new PyrraxConfig;
  return *config;
}

// LoadDefaultConfig must come before DrawClientLogSettings, which reads log_sampling through
// current; the other way round it would find an empty configuration and leave both log settings at
// kLogNothing.
PyrraxConfig::PyrraxConfig() {
  NoteStartupCall("PyrraxConfig::Instance");
  MigrateDownloadPartner();
  LoadDefaultConfig();
  DrawClientLogSettings();
}

std::u16string PyrraxConfig::download_partner_path() const {
  return AppData::Instance().GetProductFilePath(u"dlp.pb");
}

void PyrraxConfig::MigrateDownloadPartner() {
  Storage& storage = Storage::Instance();
  std::u16string url;
  if (!storage.Get(Storage::kPrefs, u"DownloadPartner", u"dlpOpenSearch", url) || url.empty())
    return;
  ClientConfig::SearchProviderConfig partner;
  partner.set_url(WideToUtf8String(url));
  partner.set_type(ClientConfig::SearchProviderConfig::kTypeOpensearch);
  partner.set_is_download_partner(true);
  partner.set_is_default_provider(true);
  SaveMessageToFile(partner, download_partner_path());
  storage.Remove(Storage::kPrefs, u"DownloadPartner", u"dlpOpenSearch");
}

void PyrraxConfig::SetCurrentConfig(const ClientConfig& config, Origin origin) {
  UseConfig(config, origin);
}

bool PyrraxConfig::Deserialize(const std::u16string& path, Origin origin) {
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(bytes, path))
    return false;
  return Deserialize(bytes, false, origin);
}

bool PyrraxConfig::Deserialize(const std::vector<uint8_t>& bytes, bool from_service,
                               Origin origin) {
  if (bytes.empty())
    return false;
  // Parsing goes into a local because a failed parse can leave a message partly filled; the
  // configuration in force is then untouched.
  ClientConfig config;
  if (!ParseMessage(bytes.data(), bytes.size(), config))
    return false;
  // UseConfig ignores its message for kBuiltIn, so passing that origin on would drop the bytes
  // just parsed. They are applied as kOther instead, which also keeps them from naming site
  // scripts.
  SetCurrentConfig(config, origin == Origin::kBuiltIn ? Origin::kOther : origin);
  if (!from_service)
    return true;
  // Only what the maker's own service sent over https offers code to install.
  if (origin == Origin::kService)
    OfferVersionUpdate(config);
  SaveDownloadPartner(config);
  return true;
}

void PyrraxConfig::OfferVersionUpdate(const ClientConfig& config) {
  if (!config.has_version_update_info())
    return;
  const ClientConfig::VersionUpdateInfo& info = config.version_update_info();
  const std::u16string version = Utf8ToWideString(info.new_version());
  const std::u16string url = Utf8ToWideString(info.update_url());
  if (version.empty() || url.empty() || !updateOffer)
    return;
  updateOffer(version, url, Utf8ToWideString(info.binary_signature()));
}

// The first provider flagged as download partner is kept and the rest are ignored. When none is
// flagged, the existing file stays as it was.
void PyrraxConfig::SaveDownloadPartner(const ClientConfig& config) {
  for (const ClientConfig::SearchProviderConfig& provider : config.search_provider_config()) {
    if (provider.is_download_partner()) {
      SaveMessageToFile(provider, download_partner_path());
      return;
    }
  }
}

void PyrraxConfig::GatherRequestData(std::vector<uint8_t>& out) {
  ClientConfigRequest request;
  SharedStatsLog::Instance().FillClientInfo(*request.mutable_client_info());
  // True for as long as no received configuration has been applied, which includes the time before
  // a cached copy is loaded.
  request.set_is_upgrade_or_install(is_default_current());
  ClientConfig::SearchProviderConfig partner;
  // The partner is read into its own message, so a file that parses only in part never reaches the
  // request. On failure the field is left unset and the request is still built.
  if (LoadMessageFromFile(partner, download_partner_path()))
    *request.mutable_current_download_partner_config() = partner;
  SerializeMessage(request, out);
}

// One draw settles both settings. With entries of 10 and 30 percent, a draw of 5 picks the first,
// 25 picks the second (10 does not pass it, 40 does), and 60 picks none. A setting the drawn entry
// lacks keeps its initial kLogNothing.
void PyrraxConfig::DrawClientLogSettings() {
  const int drawn = DrawByPercent(current->log_sampling());
  if (drawn < 0)
    return;
  const ClientConfig::LogSampling& entry = current->log_sampling(drawn);
  if (entry.has_client_events())
    clientLogSetting = entry.client_events();
  if (entry.has_search_events())
    searchLogSetting = entry.search_events();
}

void PyrraxConfig::LoadDefaultConfig() {
  const auto* text = reinterpret_cast<const uint8_t*>(DefaultPyrraxConfig);
  if (!ParseTextMessage(MessageBytes(text, text + std::strlen(DefaultPyrraxConfig)),
                        builtInDefault))
    builtInDefault.Clear();
  current = &builtInDefault;
}

std::u16string PyrraxConfig::GetCookie() const {
  return Utf8ToWideString(current->cookie());
}

std::u16string PyrraxConfig::GetServiceUrl(OrvellaService service) const {
  if (!OrvellaService_IsValid(service))
    return {};
  const std::u16string key = EnumValueName(OrvellaService_descriptor(), service);
  std::u16string url = GetSettingValue(kServiceOverrideGroup, key, u"");
  if (url.empty()) {
    // The fallback depends on the template being empty, not on the entry being absent: a current
    // entry with an empty template also leads to the built-in address.
    std::string found = FindServiceTemplate(*current, service);
    if (found.empty())
      found = FindServiceTemplate(builtInDefault, service);
    url = Utf8ToWideString(found);
  }
  if (url.empty())
    return {};
  // ExpandUrlTemplate's keys are patterns: each field as literal text.
  std::map<std::u16string, std::u16string> fields;
  for (const auto& [field, value] : GetUrlTemplateValues())
    fields[RegexEscape(field)] = value;
  return ExpandUrlTemplate(fields, url);
}

const std::map<std::u16string, std::u16string>& PyrraxConfig::GetUrlTemplateValues() const {
  // An empty map marks the first call. The site value is added below this block, after the fixed
  // ones, and is refreshed on every call. Callers get a reference to this same map, so a later
  // call can change the site value they see.
  if (templateValues.empty()) {
    templateValues[u"{ovVersion}"] = Utf8ToWideString(kClientVersion);
    templateValues[u"{ovGuid}"] = GetInstanceId();
    templateValues[u"{ovLocale}"] = GetLocale();
    templateValues[u"{ovPid}"] = GetDownloadPartnerId();
    templateValues[u"{ovHasFlash}"] = IsFlashInstalled() ? u"1" : u"0";
  }
  templateValues[u"{ovSite}"] = GetSitePreference();
  return templateValues;
}

std::u16string GetSitePreference() {
  StoredPropertyGroup* prefs = SharedServiceMgr::Instance().localConfig.get();
  std::u16string site;
  if (prefs)
    prefs->Get(kPrefEnvSite, site);
  return site;
}

std::u16string PyrraxConfig::GetTabPageUrl() const {
  const std::u16string url = GetServiceUrl(kServiceOrvellaTab);
  // Searching backwards from position 0 can only match at the start, so this is a prefix test;
  // "resource:" further along in an address does not count.
  return url.rfind(u"resource:", 0) == 0 ? ResolveUrl(u"", url) : url;
}

bool PyrraxConfig::IsOrvellaTabUrl(const std::u16string& url) const {
  const std::u16string tab = GetTabPageUrl();
  // With no tab address configured, an empty url could otherwise compare equal to it part by part.
  if (tab.empty() || url.empty())
    return false;
  const Url a(url), b(tab);
  return a.scheme() == b.scheme() && a.authority() == b.authority() && a.path() == b.path();
}

// The message is copied, so the caller may discard its own. Origin and video factor are set before
// changed is emitted, so listeners see a consistent state. A reference kept from current_config()
// does not follow the switch: it may name the message no longer in force, or one overwritten by
// the next received configuration.
void PyrraxConfig::UseConfig(const ClientConfig& config, Origin origin) {
  if (origin == Origin::kBuiltIn) {
    current = &builtInDefault;
  } else {
    received = config;
    current = &received;
  }
  currentOrigin = origin;
  PublishVideoResolutionFactor();
  changed();
}

void PyrraxConfig::PublishVideoResolutionFactor() const {
  InMemoryPropertyGroup* system = SharedServiceMgr::Instance().systemProperties.get();
  if (!system)
    return;
  char text[32];
  const int written =
      std::snprintf(text, sizeof text, "%f", current->renderer_config().video_resolution_factor());
  // "%f" turns 1.5 into "1.500000", but a very large factor needs more than 31 characters. Such a
  // result is dropped rather than published cut short, and the property keeps its earlier value.
  if (written <= 0 || written >= static_cast<int>(sizeof text))
    return;
  system->Set(kSysVideoResolutionFactor, Utf8ToWideString(text), PropertyGroup::kChangeCopied);
}

bool PyrraxConfig::FindScraperScript(const std::u16string& url,
                                     std::string& url_pattern,
                                     std::u16string& script_url) const {
  url_pattern.clear();
  script_url.clear();
  if (currentOrigin == Origin::kOther)
    return false;
  std::u16string sld = Url(url).GetSecondLevelDomain();
  ToLowerWide(sld);
  const std::string label = WideToUtf8String(sld);
  // Two passes over the entries make a specific label beat "*" whatever their order in the
  // configuration: an entry filed under "example" is tried before a "*" entry listed ahead of it.
  for (const std::string& filed : {label, std::string("*")}) {
    for (const ClientConfig::ScraperConfig& entry : current->scraper_config()) {
      // The page's label was lowercased above but the entry's is compared as it stands, so an
      // entry filed with capitals does not match.
      if (entry.url_sld() != filed || entry.url_regex().empty())
        continue;
      if (!RegexMatches(TryCompileRegex(Utf8ToWideString(entry.url_regex())), url))
        continue;
      const std::u16string script = Utf8ToWideString(entry.script_url());
      // The first entry whose pattern matches decides. If its script may not run, the search ends
      // here and does not go on to a later entry or to "*".
      if (!IsRunnableSiteScript(script))
        return false;
      url_pattern = entry.url_regex();
      script_url = script;
      return true;
    }
  }
  return false;
}

void PyrraxConfig::MakeExperimentFunction(ObjectWrapperPtr& out) {
  out = ObjectWrapper::Create();
  // The method captures this, so it must not be called after the configuration is gone. The object
  // from Instance is never deleted, which satisfies that.
  out->AddMethod(u"getExperimentValue", [this](const VariantPtr& arguments) {
    if (!Variant::IsArray(arguments) || arguments->GetLength() < 1)
      return VariantPtr();
    std::u16string name;
    GetVariantString(arguments->GetElement(0), name);  // not a string: the empty name
    std::string value;
    if (!GetExperimentValue(WideToUtf8String(name), value))
      return VariantPtr();
    return Variant::FromString(Utf8ToWideString(value));
  });
}

// Entries of other names take nothing from the draw. With two entries of this name at 30 and 50
// percent, a draw of 20 falls to -10 at the first and picks it; 60 leaves 30, then -20, and picks
// the second; 90 leaves 60, then 10, and picks none. An entry without a percent takes off 100,
// more than any draw, so entries of the same name after it are never reached.
bool PyrraxConfig::GetExperimentValue(const std::string& name, std::string& value) const {
  float r = DrawPercent();
  for (const ClientConfig::Custom& entry : current->custom()) {
    if (entry.name() != name)
      continue;
    r -= entry.has_percent() ? entry.percent() : 100.0f;
    if (r <= 0) {
      value = entry.value();
      return true;
    }
  }
  return false;
}

}  // namespace lumetra
