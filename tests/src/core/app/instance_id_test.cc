/*
 * Covers the 16-byte instance id from its text forms to its life on disk. The bytes are stored as
 * Base64 in the browser storage and shown as dashed lowercase hex. An id is made on first request,
 * then read back after every restart; a stored value that does not decode to 16 bytes is replaced.
 * Restarting the profile stands in for a new process, so the order of planting a value, restarting
 * and asking matters.
 */
#include "src/core/app/instance_id.h"

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "src/core/app/app_data.h"
#include "src/core/app/browser_storage.h"
#include "src/core/app/string_utils.h"
#include "tests/support/fresh_profile.h"

namespace lumetra {
namespace {

// Byte i holds i, so a swapped or skipped byte shows up at once in the expected text.
InstanceIdBytes CountingBytes() {
  InstanceIdBytes id;
  for (size_t i = 0; i < id.size(); ++i)
    id[i] = static_cast<uint8_t>(i);
  return id;
}

TEST(InstanceId, StoredAndTextForms) {
  InstanceIdBytes id = CountingBytes();
  // Five groups of three bytes give 20 characters, and the sixteenth byte gives two more plus
  // "==", 24 in all.
  EXPECT_EQ(Base64EncodeId(id), "AAECAwQFBgcICQoLDA0ODw==");
  EXPECT_EQ(FormatInstanceIdText(id), u"00010203-0405-0607-0809-0a0b0c0d0e0f");
  InstanceIdBytes high;
  high.fill(0xFF);
  // The 128 one-bits fill 21 characters of six bits, each "/". The two left over are padded to
  // 110000, which is 48, or "w".
  EXPECT_EQ(Base64EncodeId(high), "/////////////////////w==");
  EXPECT_EQ(FormatInstanceIdText(high), u"ffffffff-ffff-ffff-ffff-ffffffffffff");
}

TEST(InstanceId, Base64DecodeSkipsNoiseAndStopsAtPadding) {
  // Characters outside the alphabet are skipped, among them "-" and "_", and the first "=" ends
  // the input. A tail of three characters still gives two bytes and a tail of two gives one, while
  // a single character carries only six bits and is dropped.
  struct Case {
    const char* name;
    std::string text;
    std::string bytes;
  } cases[] = {
      {"whole groups", "TWFu", "Man"},
      {"one padding", "TWE=", "Ma"},
      {"two padding", "TQ==", "M"},
      {"line breaks and spaces", "TW\r\nF u\tTW E=", "ManMa"},
      {"stops at padding", "TQ==TWFu", "M"},
      {"partial group without padding", "TWE", "Ma"},
      {"single leftover character", "TWFuT", "Man"},
      {"outside the alphabet", "T*W-F_u", "Man"},
      {"empty", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Base64Decode(c.text), c.bytes);
  }
  EXPECT_EQ(Base64Decode("AAECAwQFBgcICQoLDA0ODw=="),
            std::string("\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f", 16));
}

TEST(InstanceId, Base64EncodeRoundTripsEveryTail) {
  struct Case {
    std::string bytes;
    std::string text;
  } cases[] = {
      {"", ""},
      {"M", "TQ=="},
      {"Ma", "TWE="},
      {"Man", "TWFu"},
      {std::string("\x00\xff\xfe\x80", 4), "AP/+gA=="},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Base64Encode(c.bytes), c.text);
    EXPECT_EQ(Base64Decode(Base64Encode(c.bytes)), c.bytes);
  }
}

TEST(InstanceId, MadeOnceStoredAndKeptAcrossRestarts) {
  ovtest::FreshProfile profile;
  std::u16string id = GetInstanceId();
  ASSERT_EQ(id.size(), 36u);
  for (size_t dash : {8u, 13u, 18u, 23u})
    EXPECT_EQ(id[dash], u'-');
  std::string stored;
  ASSERT_TRUE(GetBrowserStorage().Get("InstanceId", stored));
  EXPECT_EQ(stored.size(), 24u);
  EXPECT_EQ(stored.substr(22), "==");
  EXPECT_EQ(GetInstanceId(), id);

  profile.Restart();
  EXPECT_EQ(GetInstanceId(), id);

  // Another user gets another id.
  ovtest::FreshProfile other;
  EXPECT_NE(GetInstanceId(), id);
}

TEST(InstanceId, ABadStoredIdIsReplacedOnce) {
  ovtest::FreshProfile profile;
  // These decode to 15, 17 and 0 bytes. The second is 24 characters long like a good id, so the
  // text length alone would not reveal it.
  for (const char* bad : {"AAECAwQFBgcICQoLDA0O", "AAECAwQFBgcICQoLDA0ODxA=", "%%%"}) {
    SCOPED_TRACE(bad);
    ASSERT_TRUE(GetBrowserStorage().Set("InstanceId", bad));
    // The bad value is in place before the restart, so the first request afterwards has to deal
    // with it.
    profile.Restart();
    std::u16string replaced = GetInstanceId();
    std::string stored;
    ASSERT_TRUE(GetBrowserStorage().Get("InstanceId", stored));
    EXPECT_NE(stored, bad);
    EXPECT_EQ(Base64Decode(stored).size(), 16u);
    EXPECT_EQ(GetInstanceId(), replaced);
    profile.Restart();
    EXPECT_EQ(GetInstanceId(), replaced);
  }
}

TEST(InstanceId, StableWhenTheBrowserStorageIsUnusable) {
  ovtest::FreshProfile profile;
  // The per-user store cannot be made: its folder's place is taken by a file.
  { std::ofstream(profile.config_home() / "orvella") << "in the way"; }
  std::string value;
  // Proves that the store really fails; otherwise the checks below would pass without testing
  // anything.
  EXPECT_FALSE(GetBrowserStorage().Set("probe", "x"));

  std::u16string id = GetInstanceId();
  EXPECT_EQ(id.size(), 36u);
  EXPECT_EQ(GetInstanceId(), id);
  std::u16string folder = AppData::Instance().GetProductFolder();
  EXPECT_EQ(AppData::Instance().GetProductFolder(), folder);

  profile.Restart();
  // The id outlives a restart while the browser storage cannot be written, so it does not depend
  // on that store alone.
  EXPECT_EQ(GetInstanceId(), id);

  // Once the store works again it takes the same id over.
  std::filesystem::remove(profile.config_home() / "orvella");
  profile.Restart();
  EXPECT_EQ(GetInstanceId(), id);
  ASSERT_TRUE(GetBrowserStorage().Get("InstanceId", value));
  EXPECT_EQ(value.size(), 24u);
}

TEST(InstanceId, EveryNewProfileGetsANewId) {
  std::set<std::u16string> seen;
  for (int i = 0; i < 20; ++i) {
    ovtest::FreshProfile profile;
    std::u16string id = GetInstanceId();
    // The insert reports false for an id already seen, which would mean two profiles shared one.
    EXPECT_TRUE(seen.insert(id).second);
  }
}

TEST(InstanceId, BrowserStorageTextCrossesAsUtf8) {
  ovtest::FreshProfile profile;
  BrowserStorage& storage = GetBrowserStorage();
  EXPECT_TRUE(SetBrowserStorageVersion(storage, u"1.11.5.29501"));
  std::u16string version;
  EXPECT_TRUE(GetBrowserStorageVersion(storage, version));
  EXPECT_EQ(version, u"1.11.5.29501");
  // Values are stored as UTF-8 bytes and come back as UTF-16: C3 A9 is U+00E9.
  ASSERT_TRUE(storage.Set("Name", "\xC3\xA9t\xC3\xA9"));
  std::u16string value;
  EXPECT_TRUE(ReadBrowserStorageString(storage, value, u"Name"));
  EXPECT_EQ(value, u"\u00e9t\u00e9");
  EXPECT_FALSE(ReadBrowserStorageString(storage, value, u"Absent"));
}

}  // namespace
}  // namespace lumetra
