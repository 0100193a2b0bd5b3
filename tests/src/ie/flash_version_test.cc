/*
 * Registers a fake control under the Flash class ID with COM and checks what the version probe
 * makes of it. Install puts a factory in place, the probe creates the control through it, and the
 * fake returns the packed number it was given. The probe keeps its answer for the process, so the
 * fixture resets it around each test and a control must be registered before the first question.
 * The last test follows that answer into the system properties.
 */
#include "src/core/app/flash_version.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/com/apartment.h"
#include "platform/com/class_registry.h"
#include "platform/com/com_object.h"
#include "src/core/app/preference_keys.h"
#include "src/core/app/shared_service_mgr.h"
#include "src/core/service/pyrrax_config.h"
#include "src/ie/flash_browser_objects.h"
#include "src/ie/flash_control.h"
#include "tests/support/fresh_profile.h"

namespace lumetra {
namespace {

// A stand-in for the Flash control, registered only by these tests.
class FakeFlash final : public NoScriptDispatch<IShockwaveFlash> {
 public:
  explicit FakeFlash(long version) : version_(version) {}
  HRESULT put_WMode(BSTR) override { return S_OK; }
  HRESULT put_Movie(BSTR) override { return S_OK; }
  HRESULT put_FlashVars(BSTR) override { return S_OK; }
  HRESULT Play() override { return S_OK; }
  HRESULT Stop() override { return S_OK; }
  HRESULT FlashVersion(long* version) override {
    *version = version_;
    return S_OK;
  }

 private:
  long version_;
};

class FakeFlashFactory final : public ovp::ComObject<IClassFactory> {
 public:
  explicit FakeFlashFactory(long version) : version_(version) {}
  HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
    if (outer)
      return CLASS_E_NOAGGREGATION;
    // Counted after the aggregation check, so a refused call leaves it alone. The version test
    // asks two questions and still expects a count of one.
    ++created;
    return ovp::MakeComObject<FakeFlash>(version_)->QueryInterface(iid, out);
  }
  HRESULT LockServer(BOOL) override { return S_OK; }
  int created = 0;

 private:
  long version_;
};

class FlashProbeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    ResetFlashProbeForTesting();
  }
  void TearDown() override {
    // Zero means Install has stored no registration. Revoking has to come before CoUninitialize,
    // which ends COM on this thread.
    if (cookie_)
      CoRevokeClassObject(cookie_);
    ResetFlashProbeForTesting();
    CoUninitialize();
  }
  ovp::ComPtr<FakeFlashFactory> Install(long version) {
    auto factory = ovp::MakeComObject<FakeFlashFactory>(version);
    EXPECT_EQ(CoRegisterClassObject(CLSID_ShockwaveFlash, factory.Get(), CLSCTX_INPROC_SERVER,
                                    REGCLS_MULTIPLEUSE, &cookie_),
              S_OK);
    return factory;
  }
  DWORD cookie_ = 0;
};

TEST_F(FlashProbeTest, WithoutAControlFlashIsNotAvailable) {
  std::string version = "?";
  EXPECT_FALSE(GetFlashVersion(version));
  EXPECT_EQ(version, "unknown");
  EXPECT_FALSE(IsFlashInstalled());
  // Asked once per process: a control installed later is not seen.
  Install(10 << 16);
  EXPECT_FALSE(IsFlashInstalled());
}

TEST_F(FlashProbeTest, ReportsTheControlsVersionAsMajorDotMinorFraction) {
  // The high 16 bits are the major number and the low 16 a fraction in 65536ths: 9 with 32768
  // gives 9.5, and 10 with 1 gives 10.0000152587890625, printed to 17 significant digits. A zero
  // fraction leaves no decimal point.
  struct Case {
    long number;
    const char* text;
  } cases[] = {
      {10 << 16, "10"},
      {(10 << 16) | 1, "10.000015258789062"},
      {(9 << 16) | (1 << 15), "9.5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ResetFlashProbeForTesting();
    // Install overwrites cookie_, so the previous round's registration must be revoked while its
    // cookie is still known.
    if (cookie_)
      CoRevokeClassObject(cookie_);
    auto factory = Install(c.number);
    std::string version;
    EXPECT_TRUE(GetFlashVersion(version));
    EXPECT_EQ(version, c.text);
    EXPECT_TRUE(IsFlashInstalled());
    EXPECT_EQ(factory->created, 1) << "the control is made once, for the probe";
  }
}

// With a control present, start-up's system properties say which version
// and that Flash is on, after the configuration's cookie.
TEST_F(FlashProbeTest, TheSystemPropertiesNameAPresentControl) {
  Install((9 << 16) | (1 << 15));
  ovtest::FreshProfile profile;
  // Made first, so that its own property is not among those written here.
  PyrraxConfig::Instance();
  profile.OpenSettings();
  PropertyList all;
  ASSERT_TRUE(SharedServiceMgr::Instance().systemProperties->GetProperties(all));
  std::vector<std::u16string> keys;
  for (const auto& [key, value] : all)
    keys.push_back(key);
  // With fewer than four keys the min keeps the start from falling before begin(), so the
  // comparison fails instead of reading out of range.
  const std::vector<std::u16string> tail(keys.end() - std::min<size_t>(keys.size(), 4), keys.end());
  EXPECT_EQ(tail, (std::vector<std::u16string>{kSysConfigCookie, kSysFlashVersion, kSysFlashEnabled,
                                               kSysUsageProfile}));
  std::u16string version, enabled;
  SharedServiceMgr::Instance().systemProperties->Get(kSysFlashVersion, version);
  SharedServiceMgr::Instance().systemProperties->Get(kSysFlashEnabled, enabled);
  EXPECT_EQ(version, u"9.5");
  EXPECT_EQ(enabled, u"true");
}

}  // namespace
}  // namespace lumetra
