/*
 * Exercises how a stored version is compared with the running one and what an upgrade does to an
 * old setting. The version lives in two places, browser storage and a preferences row; reading
 * prefers the first, writing fills both. The check yields a status and the stored version, and the
 * migration works from that version. Cases within a test share one profile, so each must clear or
 * overwrite what the case before it left.
 */
#include "src/core/app/installed_version.h"

#include <gtest/gtest.h>

#include "src/core/app/browser_storage.h"
#include "src/core/app/storage.h"
#include "src/core/app/string_utils.h"
#include "tests/support/fresh_profile.h"

namespace lumetra {
namespace {

class InstalledVersionTest : public ::testing::Test {
 protected:
  void SetUp() override { Storage::Instance().Open(); }
  void StoreRow(const char16_t* group, const char16_t* key, const char16_t* value) {
    // A failed ASSERT here leaves this helper only; the calling test carries on.
    ASSERT_TRUE(Storage::Instance().Set(Storage::kPrefs, group, key, value));
  }
  bool HasRow(const char16_t* group, const char16_t* key) {
    std::u16string value;
    return Storage::Instance().Get(Storage::kPrefs, group, key, value);
  }
  // Built with the fixture, so the profile is in place before SetUp opens the storage.
  ovtest::FreshProfile profile;
};

TEST_F(InstalledVersionTest, StatusComparesTheStoredVersion) {
  // Status 1 means nothing is stored, 0 that the stored version equals the current one, and 2 that
  // they differ.
  struct Case {
    const char* browser_value;  // null: not stored
    const char16_t* row;        // null: not stored
    int32_t status;
    const char16_t* stored;
  } cases[] = {
      {nullptr, nullptr, 1, u""},
      {"1.11.5.29501", nullptr, 0, u"1.11.5.29501"},
      {nullptr, u"1.11.5.29501", 0, u"1.11.5.29501"},
      {"1.9.0.4000", u"1.11.5.29501", 2, u"1.9.0.4000"},  // the browser value first
      {"", u"1.10.0.1", 2, u"1.10.0.1"},                  // an empty one does not count
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.browser_value ? c.browser_value : "none");
    profile.Restart();
    Storage::Instance().Open();
    // Both places are emptied, since a value left in either would be found by a case that stores
    // none.
    Storage::Instance().Remove(Storage::kPrefs, u"Misc", u"Version");
    GetBrowserStorage().Remove("Version");
    if (c.browser_value) {
      ASSERT_TRUE(GetBrowserStorage().Set("Version", c.browser_value));
    }
    if (c.row) {
      StoreRow(u"Misc", u"Version", c.row);
    }
    InstalledVersionCheck check;
    CheckInstalledVersion(check);
    // The current version is written out here and in the table, so these literals must follow a
    // change of the program's version.
    EXPECT_EQ(check.currentVersion, u"1.11.5.29501");
    EXPECT_EQ(check.storedVersion, c.stored);
    EXPECT_EQ(check.status, c.status);
  }
}

TEST_F(InstalledVersionTest, SetStoredVersionWritesBothPlaces) {
  SetStoredVersion(u"1.11.5.29501");
  std::u16string row;
  EXPECT_TRUE(Storage::Instance().Get(Storage::kPrefs, u"Misc", u"Version", row));
  EXPECT_EQ(row, u"1.11.5.29501");
  std::string value;
  EXPECT_TRUE(GetBrowserStorage().Get("Version", value));
  EXPECT_EQ(value, "1.11.5.29501");
  EXPECT_EQ(GetStoredVersion(), u"1.11.5.29501");
}

TEST_F(InstalledVersionTest, TheMigrationDropsOldEffectsModeOnce) {
  // The row goes when the stored version begins with "1.8.0" and the partner is not the special
  // one. It is a plain prefix test, which is why "1.8.01" matches too.
  struct Case {
    const char* name;
    const char16_t* stored_version;
    const char16_t* partner;  // null: none stored
    bool kept;
  } cases[] = {
      {"1.8.0 with an ordinary partner", u"1.8.0.1234", u"000000000001", false},
      {"1.8.0 without a partner", u"1.8.0.1234", nullptr, false},
      {"1.8.0 of the special partner", u"1.8.0.1234", kSpecialDownloadPartnerId, true},
      {"a later version", u"1.9.0", u"000000000001", true},
      {"1.8.01 also begins with 1.8.0", u"1.8.01", u"000000000001", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StoreRow(u"LocalConfig", u"EffectsMode", u"2");
    Storage::Instance().Remove(Storage::kPrefs, u"DownloadPartner", u"dlpId");
    if (c.partner)
      StoreRow(u"DownloadPartner", u"dlpId", c.partner);
    InstalledVersionCheck check;
    // The check is filled in by hand, so the migration is tried without any version being stored.
    check.storedVersion = c.stored_version;
    check.status = 2;
    MigrateSettingsOnUpgrade(check);
    EXPECT_EQ(HasRow(u"LocalConfig", u"EffectsMode"), c.kept);
  }
  // Without the row nothing happens.
  Storage::Instance().Remove(Storage::kPrefs, u"LocalConfig", u"EffectsMode");
  InstalledVersionCheck check;
  check.storedVersion = u"1.8.0.1";
  MigrateSettingsOnUpgrade(check);
  EXPECT_FALSE(HasRow(u"LocalConfig", u"EffectsMode"));
}

}  // namespace
}  // namespace lumetra
