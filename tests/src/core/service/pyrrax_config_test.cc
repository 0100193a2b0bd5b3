/*
 * Exercises the single PyrraxConfig instance: its service addresses, experiment draws, page
 * scripts, and the effects of taking in a serialized configuration. The instance and the settings
 * override table outlive each test, so a test that changes them must put them back; the first test
 * relies on finding the built-in configuration. UseConfig with an empty message and the built-in
 * origin is the way back. Work that needs a profile runs inside RunOnAppThread, after the
 * FreshProfile has been created.
 */
#include "src/core/service/pyrrax_config.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "src/core/app/preference_keys.h"
#include "src/core/app/settings_override.h"
#include "src/core/app/shared_service_mgr.h"
#include "src/core/app/trust.h"
#include "src/core/app/string_utils.h"
#include "src/core/app/utf.h"
#include "src/core/service/default_pyrrax_config.h"
#include "src/core/service/message_files.h"
#include "src/core/app/file_utils.h"
#include "tests/support/app_thread.h"
#include "tests/support/fresh_profile.h"
#include "tests/support/temp_home.h"
#include "tests/support/test_resource_folder.h"

namespace lumetra {
namespace {

// Puts the override table back as the test found it.
class OverrideGuard {
 public:
  // Takes a copy of the table, since a kept pointer would see the test's own changes. The
  // destructor also runs when an ASSERT leaves the test early.
  OverrideGuard() : saved_(*GetSettingsOverrides()) {}
  ~OverrideGuard() { SetSettingOverrides(saved_); }

 private:
  SettingsOverrideMap saved_;
};

// Parses the built-in text directly, without PyrraxConfig, to give an independent expected value.
// The length leaves out the terminating zero. EXPECT is used because ASSERT cannot return from a
// function that yields a value.
ClientConfig BuiltIn() {
  ClientConfig config;
  const auto* text = reinterpret_cast<const uint8_t*>(DefaultPyrraxConfig);
  EXPECT_TRUE(ParseTextMessage(MessageBytes(text, text + std::strlen(DefaultPyrraxConfig)), config));
  return config;
}

TEST(PyrraxConfig, StartsWithTheBuiltInConfiguration) {
  PyrraxConfig& config = PyrraxConfig::Instance();
  EXPECT_TRUE(config.is_default_current());
  EXPECT_EQ(config.GetCookie(), u"def_config");
  EXPECT_EQ(config.current_config().SerializeAsString(), BuiltIn().SerializeAsString());
}

TEST(PyrraxConfig, ServiceUrlsComeFromTheSettingElseTheConfiguration) {
  OverrideGuard guard;
  // Clears this group first, so that the loop sees addresses from the configuration alone.
  RemoveSettingOverrides(u"Pyrrax");
  const ClientConfig builtIn = BuiltIn();
  PyrraxConfig& config = PyrraxConfig::Instance();
  for (const ClientConfig::ServiceUrlConfig& entry : builtIn.service_url_configs()) {
    SCOPED_TRACE(entry.service_name());
    // A template with a brace would come back expanded and so differ from its raw text.
    if (entry.service_url_prefix_template().find('{') != std::string::npos)
      continue;  // expanded, below
    EXPECT_EQ(config.GetServiceUrl(entry.service_name()),
              Utf8ToWideString(entry.service_url_prefix_template()));
  }
  // The override key is the service's value name; an empty value does not count.
  SetSettingOverride(u"Pyrrax", u"kServicePyrraxLog", u"http://127.0.0.1:9/log");
  SetSettingOverride(u"Pyrrax", u"kServicePyrraxAds", u"");
  // These three lines cover the three cases: an override with a value wins, an empty override
  // falls back to the configuration, and a service with no override uses the configuration
  // directly.
  EXPECT_EQ(config.GetServiceUrl(kServicePyrraxLog), u"http://127.0.0.1:9/log");
  EXPECT_EQ(config.GetServiceUrl(kServicePyrraxAds), u"https://pyrrax.orvella.com/pyrrax/ads");
  EXPECT_EQ(config.GetServiceUrl(kServicePyrraxConfig), u"https://pyrrax.orvella.com/pyrrax/config");
  // No such service: no address, whatever the settings hold.
  SetSettingOverride(u"Pyrrax", u"", u"http://wrong.example/");
  // A service number without a name gives an empty key, which the entry just set would match if
  // the lookup went ahead.
  EXPECT_EQ(config.GetServiceUrl(static_cast<OrvellaService>(13)), u"");
  EXPECT_EQ(config.GetServiceUrl(static_cast<OrvellaService>(-1)), u"");
}

TEST(PyrraxConfig, ServiceUrlsFillTheTemplateFieldsPercentEncoded) {
  OverrideGuard guard;
  ovtest::FreshProfile profile;
  ovtest::RunOnAppThread([] {
    RemoveSettingOverrides(u"Pyrrax");
    PyrraxConfig& pyrrax = PyrraxConfig::Instance();
    const auto& fields = pyrrax.GetUrlTemplateValues();
    EXPECT_EQ(fields.at(u"{ovVersion}"), u"1.11.5.29501");
    EXPECT_EQ(fields.at(u"{ovPid}"), u"000000000001");
    const std::u16string guid = fields.at(u"{ovGuid}");
    ASSERT_FALSE(guid.empty());
    // Hyphens and the like are percent-encoded; fields the caller fills stay.
    std::u16string encoded;
    // The identifier is read from the profile, so the expected form is built here: "ab-cd" becomes
    // "ab%2Dcd". The other characters are expected to pass unchanged.
    for (char16_t c : guid)
      encoded += c == u'-' ? std::u16string(u"%2D") : std::u16string(1, c);
    // {ovInstallType} is not among the filled fields and stays in the address for the caller to
    // replace.
    EXPECT_EQ(pyrrax.GetServiceUrl(kServiceWelcomePage),
              u"https://www.orvella.com/welcome/?v=1.11.5.29501&g=" + encoded +
                  u"&pid=000000000001&t={ovInstallType}");
    const std::u16string channels = pyrrax.GetServiceUrl(kServiceDiscoverChannelSet);
    EXPECT_NE(channels.find(u"q={searchTerms}"), std::u16string::npos) << WideToUtf8String(channels);
    EXPECT_EQ(channels.find(u"{ov"), std::u16string::npos) << WideToUtf8String(channels);
    // An override is expanded as well.
    SetSettingOverride(u"Pyrrax", u"kServiceHelp", u"http://127.0.0.1:9/{ovVersion}/{ovSite}/");
    // {ovSite} is a known field with an empty value here, so it vanishes and leaves two slashes in
    // a row; an unknown field would have stayed as text.
    EXPECT_EQ(pyrrax.GetServiceUrl(kServiceHelp), u"http://127.0.0.1:9/1.11.5.29501//");
  });
}

// FixedDraw takes no arguments, so the test passes the wanted draw through this variable, set
// before each lookup.
float g_draw = 0;
float FixedDraw() {
  return g_draw;
}

TEST(PyrraxConfig, ExperimentsDrawAmongTheEntriesOfTheirName) {
  ovtest::RunOnAppThread([] {
    PyrraxConfig& pyrrax = PyrraxConfig::Instance();
    ClientConfig config;
    config.set_cookie("exp");
    auto add = [&](const char* name, float percent, const char* value) {
      ClientConfig::Custom* entry = config.add_custom();
      entry->set_name(name);
      // A negative percent stands for leaving the field unset, which differs from setting it to
      // zero.
      if (percent >= 0)
        entry->set_percent(percent);
      entry->set_value(value);
    };
    // Shares add up only among entries of the same name. For "color", red covers draws from 0 to
    // 30 and blue the next 100, so 30.5 gives blue. If "other" counted too, blue would start at
    // 80. "size" has only 20, so a draw of 20.5 finds nothing.
    add("color", 30, "red");
    add("other", 50, "x");
    add("color", -1, "blue");  // no percent: 100
    add("size", 20, "big");
    pyrrax.UseConfig(config, PyrraxConfig::Origin::kOther);
    SetPercentDrawForTesting(&FixedDraw);
    struct Case {
      const char* name;
      float draw;
      bool found;
      const char* value;
    } cases[] = {
        {"color", 0, true, "red"},       {"color", 29.999f, true, "red"},
        {"color", 30.5f, true, "blue"},  {"color", 99.999f, true, "blue"},
        {"size", 19.5f, true, "big"},    {"size", 20.5f, false, ""},
        {"missing", 0, false, ""},       {"Color", 0, false, ""},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(c.draw));
      g_draw = c.draw;
      // Fresh for each case, so a value left over from the previous case cannot hide a lookup that
      // found nothing.
      std::string value;
      EXPECT_EQ(pyrrax.GetExperimentValue(c.name, value), c.found);
      EXPECT_EQ(value, c.value);
    }
    // The draw hook and the configuration both outlast this test, so both are reset before it
    // ends.
    SetPercentDrawForTesting(nullptr);
    pyrrax.UseConfig(ClientConfig(), PyrraxConfig::Origin::kBuiltIn);
  });
}

TEST(PyrraxConfig, SiteScriptsComeFromTheLabelsEntriesThenTheSharedOnes) {
  OverrideGuard guard;
  ovtest::TempDir home;
  const std::u16string data = home.path().u16string() + u"/install/data/";
  std::filesystem::create_directories(home.path() / "install/data");
  // The same script exists inside the data folder and two levels above it. The "../../s.js" entry
  // therefore points to a real file, and its refusal is due to where the file lies, not to its
  // absence.
  std::ofstream(home.path() / "install/data/s.js") << "1;";
  std::ofstream(home.path() / "s.js") << "1;";
  ovtest::TestResourceFolder resources(data);
  ClientConfig config;
  config.set_cookie("c");
  auto add = [&config](const char* sld, const char* pattern, const std::string& script) {
    auto* entry = config.add_scraper_config();
    entry->set_url_sld(sld);
    entry->set_url_regex(pattern);
    entry->set_script_url(script);
  };
  // The "*" entry is added first although it matches the album page too. The album script must
  // still win, which shows that entries for the site's label are tried before the shared ones,
  // whatever their order.
  add("*", "https://www\\.pics\\.test/.*", "https://static.pics.test/any.js");
  add("pics", "https://www\\.pics\\.test/album/.*", "https://static.pics.test/album.js");
  add("pics", "https://www\\.pics\\.test/local/.*", "file://" + WideToUtf8String(data) + "s.js");
  add("pics", "https://www\\.pics\\.test/escape/.*",
      "file://" + WideToUtf8String(data) + "../../s.js");
  add("pics", "https://www\\.pics\\.test/plain/.*", "http://static.pics.test/plain.js");
  add("pics", "https://www\\.pics\\.test/bad/(.*", "https://static.pics.test/bad.js");
  PyrraxConfig& pyrrax = PyrraxConfig::Instance();
  // A null script marks the local file, whose address depends on the temporary folder and is built
  // in the loop. The escape and plain pages also match the "*" pattern, yet expect nothing: a
  // matching label entry with a refused script ends the search. The entry with the broken pattern
  // is passed over instead, so its page gets the shared script.
  const struct {
    const char16_t* page;
    const char* script;  // "" when none
  } cases[] = {
      {u"https://www.pics.test/album/1", "https://static.pics.test/album.js"},
      {u"https://www.PICS.test/album/1", ""},  // the pattern is case-sensitive
      {u"https://www.pics.test/other", "https://static.pics.test/any.js"},
      {u"https://www.pics.test/bad/1", "https://static.pics.test/any.js"},
      {u"https://a.www.pics.test/album/1", ""},  // matched whole, not in part
      {u"https://www.pics.test/local/1", nullptr},
      {u"https://www.pics.test/escape/1", ""},  // a file outside the installation
      {u"https://www.pics.test/plain/1", ""},   // plain http from the web
  };
  for (const PyrraxConfig::Origin origin :
       {PyrraxConfig::Origin::kService, PyrraxConfig::Origin::kOther}) {
    pyrrax.UseConfig(config, origin);
    for (const auto& c : cases) {
      SCOPED_TRACE(WideToUtf8String(c.page));
      // With the kOther origin no page gets a script, whatever the table says. Otherwise an empty
      // string means none, and only null selects the local file.
      const std::string want = origin == PyrraxConfig::Origin::kOther ? ""
                               : c.script                            ? c.script
                                       : "file://" + WideToUtf8String(data) + "s.js";
      std::string pattern;
      std::u16string script;
      // The result, the script and the pattern must agree: a miss leaves both outputs empty, and a
      // hit fills both.
      EXPECT_EQ(!want.empty(), pyrrax.FindScraperScript(c.page, pattern, script));
      EXPECT_EQ(want, WideToUtf8String(script));
      EXPECT_EQ(want.empty(), pattern.empty());
    }
  }
  pyrrax.UseConfig(ClientConfig(), PyrraxConfig::Origin::kBuiltIn);
  EXPECT_TRUE(pyrrax.is_default_current());
  std::string pattern;
  std::u16string script;
  // Uses the built-in configuration just restored, so scripts are allowed for this origin as well
  // as for kService.
  EXPECT_TRUE(pyrrax.FindScraperScript(u"http://www.flickr.com/photos/x", pattern, script))
      << "the built-in default names the maker's https scripts";
  EXPECT_EQ(script, u"https://static.orvella.com/feeds/flickr/flickr.js");
}

}  // namespace
}  // namespace lumetra

namespace lumetra {
namespace {

std::vector<uint8_t> Bytes(const ClientConfig& config) {
  const std::string bytes = config.SerializeAsString();
  return {bytes.begin(), bytes.end()};
}

TEST(PyrraxConfigDeserialize, TheVideoResolutionFactorFollowsTheConfigurationInForce) {
  ovtest::FreshProfile profile;
  ovtest::RunOnAppThread([&] {
    PyrraxConfig& pyrrax = PyrraxConfig::Instance();
    profile.OpenSettings();
    auto factor = [] {
      // The preset text differs from every expected value, so a lookup that leaves it untouched
      // cannot pass.
      std::u16string value = u"(absent)";
      SharedServiceMgr::Instance().systemProperties->Get(kSysVideoResolutionFactor, value);
      return value;
    };
    // The order matters: the case without a factor follows 0.5 and must give the field default
    // 0.3, so the earlier value is not carried over. The property is text with six decimals, hence
    // 12.25 as "12.250000".
    struct Case {
      const char* what;
      float factor;  // < 0: the field left out
      const char16_t* expected;
    } cases[] = {
        {"a factor from the service", 0.5f, u"0.500000"},
        {"no factor: the field's default", -1, u"0.300000"},
        {"a large one", 12.25f, u"12.250000"},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      ClientConfig config;
      config.set_cookie("svc");
      if (c.factor >= 0)
        config.mutable_renderer_config()->set_video_resolution_factor(c.factor);
      ASSERT_TRUE(pyrrax.Deserialize(Bytes(config), false, PyrraxConfig::Origin::kOther));
      EXPECT_EQ(factor(), c.expected);
    }
    // Back to the built-in configuration: its factor is 1.
    pyrrax.UseConfig(ClientConfig(), PyrraxConfig::Origin::kBuiltIn);
    EXPECT_EQ(factor(), u"1.000000");
    // A configuration that does not parse changes nothing.
    EXPECT_FALSE(pyrrax.Deserialize(std::vector<uint8_t>{0xff, 0xff}, false,
                                    PyrraxConfig::Origin::kOther));
    EXPECT_EQ(factor(), u"1.000000");
  });
}

TEST(PyrraxConfigDeserialize, AServiceAnswerOffersItsUpdateAndKeepsItsDownloadPartner) {
  ovtest::FreshProfile profile;
  ovtest::RunOnAppThread([] {
    PyrraxConfig& pyrrax = PyrraxConfig::Instance();
    std::vector<std::u16string> offers;
    pyrrax.SetUpdateOfferHandler([&](const std::u16string& version, const std::u16string& url,
                                     const std::u16string& signature) {
      // Joins the three parts into one string, so a single comparison checks their values and
      // order. The handler refers to the local list and must be removed before this function
      // returns.
      offers.push_back(version + u"|" + url + u"|" + signature);
    });
    ClientConfig config;
    config.set_cookie("svc");
    config.mutable_version_update_info()->set_update_url("https://dl.orvella.com/u");
    config.add_search_provider_config()->set_name("plain");
    // The partner is the second provider on purpose: it must be picked by its flag and not by
    // being first. Its index 1 is used again below.
    auto* partner = config.add_search_provider_config();
    partner->set_name("partner");
    partner->set_is_download_partner(true);

    // From the cache: neither the offer nor the partner file.
    config.mutable_version_update_info()->set_new_version("2.0");
    config.mutable_version_update_info()->set_binary_signature("sig");
    // With false as the second argument the configuration is taken over, but without side effects:
    // no offer is made and no partner file written, although the message holds both.
    EXPECT_TRUE(pyrrax.Deserialize(Bytes(config), false, PyrraxConfig::Origin::kOther));
    EXPECT_TRUE(offers.empty());
    EXPECT_FALSE(IsFile(pyrrax.download_partner_path()));

    // The same content with true and the service origin triggers both: one offer, and the flagged
    // provider saved to its own file.
    EXPECT_TRUE(pyrrax.Deserialize(Bytes(config), true, PyrraxConfig::Origin::kService));
    EXPECT_EQ(offers, std::vector<std::u16string>{u"2.0|https://dl.orvella.com/u|sig"});
    ClientConfig::SearchProviderConfig saved;
    ASSERT_TRUE(LoadMessageFromFile(saved, pyrrax.download_partner_path()));
    EXPECT_EQ(saved.name(), "partner");

    // No version: no offer; no partner: the file stays.
    config.mutable_version_update_info()->clear_new_version();
    config.mutable_search_provider_config(1)->set_is_download_partner(false);
    EXPECT_TRUE(pyrrax.Deserialize(Bytes(config), true, PyrraxConfig::Origin::kService));
    // Still one offer in total, so the answer without a version added none.
    EXPECT_EQ(offers.size(), 1u);
    ASSERT_TRUE(LoadMessageFromFile(saved, pyrrax.download_partner_path()));
    EXPECT_EQ(saved.name(), "partner");

    // The next request carries the partner; bad bytes change nothing.
    std::vector<uint8_t> body;
    // The configuration in force no longer flags a partner, so the name in the request has to come
    // from what was saved earlier.
    pyrrax.GatherRequestData(body);
    ClientConfigRequest request;
    ASSERT_TRUE(request.ParseFromArray(body.data(), static_cast<int>(body.size())));
    EXPECT_EQ(request.current_download_partner_config().name(), "partner");
    EXPECT_FALSE(request.is_upgrade_or_install());
    EXPECT_FALSE(pyrrax.Deserialize(std::vector<uint8_t>{}, true, PyrraxConfig::Origin::kService));
    // These two bytes are well-formed wire data, field 2 as the number 5, but like the empty input
    // they lack the required cookie. The cookie check below shows that neither replaced the
    // current configuration.
    EXPECT_FALSE(pyrrax.Deserialize(std::vector<uint8_t>{0x10, 0x05}, true,
                                    PyrraxConfig::Origin::kService));
    EXPECT_EQ(pyrrax.GetCookie(), u"svc");

    // Must come before the function ends, since the handler holds a reference to the local list of
    // offers.
    pyrrax.SetUpdateOfferHandler(nullptr);
    pyrrax.UseConfig(ClientConfig(), PyrraxConfig::Origin::kBuiltIn);
  });
}

}  // namespace
}  // namespace lumetra
