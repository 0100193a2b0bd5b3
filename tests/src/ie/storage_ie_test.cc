/*
 * Drives StorageIE as a string key-value store inside a fresh profile, checking round trips,
 * separation by process mode and recovery from a failed open. Each body runs through
 * RunOnAppThread, and the profile is declared before the storages so that it outlives them.
 */
#include "src/ie/storage_ie.h"

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/app_thread.h"
#include "tests/support/fresh_profile.h"

namespace lumetra {
namespace {

TEST(StorageIE, ValuesRoundTripAndRemove) {
  // The storage belongs to the application thread.
  ovtest::RunOnAppThread([&] {
    ovtest::FreshProfile profile;
    StorageIE storage;
    std::string value;
    EXPECT_FALSE(storage.Get("Version", value));
    EXPECT_TRUE(storage.Remove("NeverSet"));  // an absent value is no error
    struct Case {
      const char* key;
      std::string value;
    } cases[] = {
        {"Version", "1.11.5.29501"},
        {"Empty", ""},
        {"Unicode \xE2\x82\xAC", "caf\xC3\xA9 \xF0\x9F\x98\x80"},
        {"Quote'd", "O'Hara \"x\""},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.key);
      ASSERT_TRUE(storage.Set(c.key, c.value));
      // value still holds the previous case's text, so the "Empty" case passes only if Get
      // overwrites "1.11.5.29501" with an empty string.
      ASSERT_TRUE(storage.Get(c.key, value));
      EXPECT_EQ(value, c.value);
    }
    EXPECT_TRUE(storage.Remove("Version"));
    EXPECT_FALSE(storage.Get("Version", value));

    // Another object on the same user reads what was written.
    StorageIE other;
    ASSERT_TRUE(other.Get("Quote'd", value));
    EXPECT_EQ(value, "O'Hara \"x\"");
    EXPECT_FALSE(other.Set("bad\xFF", "x"));  // not UTF-8
  });
}

TEST(StorageIE, ProtectedModeKeepsItsOwnValues) {
  // The storage belongs to the application thread.
  ovtest::RunOnAppThread([&] {
    ovtest::FreshProfile profile;
    ovp::SetProtectedModeProcess(true);
    {
      // Each object is made after the mode switch and gone before the next one, so no storage
      // lives through a change of mode.
      StorageIE low;
      ASSERT_TRUE(low.Set("InstanceId", "low"));
    }
    ovp::SetProtectedModeProcess(false);
    std::string value;
    {
      StorageIE normal;
      EXPECT_FALSE(normal.Get("InstanceId", value));
      ASSERT_TRUE(normal.Set("InstanceId", "normal"));
    }
    ovp::SetProtectedModeProcess(true);
    StorageIE low_again;
    ASSERT_TRUE(low_again.Get("InstanceId", value));
    EXPECT_EQ(value, "low");
  });
}

TEST(StorageIE, AFailedOpenIsRetriedByTheNextOperation) {
  // The storage belongs to the application thread.
  ovtest::RunOnAppThread([&] {
    ovtest::FreshProfile profile;
    // A plain file where the storage's folder belongs makes the open fail for all three
    // operations.
    std::filesystem::path folder = profile.config_home() / "orvella";
    { std::ofstream(folder) << "in the way"; }
    StorageIE storage;
    std::string value;
    EXPECT_FALSE(storage.Set("k", "v"));
    EXPECT_FALSE(storage.Get("k", value));
    EXPECT_FALSE(storage.Remove("k"));
    std::filesystem::remove(folder);
    // The same object must succeed here, so the earlier failures may not be remembered.
    EXPECT_TRUE(storage.Set("k", "v"));
    EXPECT_TRUE(storage.Get("k", value));
    EXPECT_EQ(value, "v");
  });
}

}  // namespace
}  // namespace lumetra
