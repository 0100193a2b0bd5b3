#include "src/core/service/pyrrax_config.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "src/core/app/settings_override.h"
#include "src/core/app/utf.h"
#include "src/core/service/default_pyrrax_config.h"
#include "src/core/service/message_files.h"

namespace lumetra {
namespace {

// Puts the override table back as the test found it.
class OverrideGuard {
 public:
  OverrideGuard() : saved_(*GetSettingsOverrides()) {}
  ~OverrideGuard() { SetSettingOverrides(saved_); }

 private:
  SettingsOverrideMap saved_;
};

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
  const ClientConfig builtIn = BuiltIn();
  PyrraxConfig& config = PyrraxConfig::Instance();
  for (const ClientConfig::ServiceUrlConfig& entry : builtIn.service_url_configs()) {
    SCOPED_TRACE(entry.service_name());
    EXPECT_EQ(config.GetServiceUrl(entry.service_name()),
              Utf8ToWideString(entry.service_url_prefix_template()));
  }
  // The override key is the service's value name; an empty value does not count.
  SetSettingOverride(u"Pyrrax", u"kServicePyrraxLog", u"http://127.0.0.1:9/log");
  SetSettingOverride(u"Pyrrax", u"kServicePyrraxAds", u"");
  EXPECT_EQ(config.GetServiceUrl(kServicePyrraxLog), u"http://127.0.0.1:9/log");
  EXPECT_EQ(config.GetServiceUrl(kServicePyrraxAds), u"https://pyrrax.orvella.com/pyrrax/ads");
  EXPECT_EQ(config.GetServiceUrl(kServicePyrraxConfig), u"https://pyrrax.orvella.com/pyrrax/config");
  // No such service: no address, whatever the settings hold.
  SetSettingOverride(u"Pyrrax", u"", u"http://wrong.example/");
  EXPECT_EQ(config.GetServiceUrl(static_cast<OrvellaService>(13)), u"");
  EXPECT_EQ(config.GetServiceUrl(static_cast<OrvellaService>(-1)), u"");
}

}  // namespace
}  // namespace lumetra
