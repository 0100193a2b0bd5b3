/*
 * Checks the typed preference reads, their defaults and the change notices against settings opened
 * in a fresh profile. Tests write raw rows to Storage and read them back through the LocalConfig
 * group or the typed getters, which fall back to the default when the stored text does not parse.
 * Listeners register with the shared Preferences object, which keeps their addresses beyond the
 * test, so they have to be off its list before they go out of scope.
 */
#include "src/core/app/preferences.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "src/core/app/preference_keys.h"
#include "src/core/app/shared_service_mgr.h"
#include "src/core/app/storage.h"
#include "src/core/app/string_utils.h"
#include "tests/support/fresh_profile.h"

namespace lumetra {
namespace {

// Records the keys it is told about, then runs an optional action while still inside the notice,
// so a test can read preferences or change the listener list in the middle of a round.
class KeyLog : public Preferences::Listener {
 public:
  void preferenceChanged(const std::u16string& key) override {
    keys.push_back(key);
    if (action)
      action();
  }
  std::vector<std::u16string> keys;
  std::function<void()> action;
};

class PreferencesTest : public ::testing::Test {
 protected:
  void SetUp() override { profile.OpenSettings(); }
  StoredPropertyGroup& config() { return *SharedServiceMgr::Instance().localConfig; }
  // A failed assertion ends only this helper: the test is marked as failed but carries on.
  void Store(const std::u16string& key, const std::u16string& value) {
    ASSERT_TRUE(Storage::Instance().Set(Storage::kPrefs, u"LocalConfig", key, value));
  }
  // Asks the store itself, because the group would answer with the default where no row exists.
  bool HasRow(const std::u16string& key) {
    std::u16string value;
    return Storage::Instance().Get(Storage::kPrefs, u"LocalConfig", key, value);
  }

  ovtest::FreshProfile profile;
};

TEST_F(PreferencesTest, AFreshProfileReadsEveryDefault) {
  struct Case {
    const char16_t* key;
    std::u16string value;
  } cases[] = {
      {kPrefSlideshowSpeed, u"2.618"},
      {kPrefWallTilt, u"45.0"},
      {kPrefWallViscosity, u"1.0"},
      {kPrefWallRows, u"0"},
      {kPrefWallZoom, u"1"},
      {kPrefGfxEffects, u"auto"},
      {kPrefGfxBackground, u""},
      {kPrefGfxDitheredGradients, u"1"},
      {kPrefGfxMaxThumbnailSize, u"auto"},
      {kPrefGfxMultisampling, u"auto"},
      {kPrefDebugPerformanceOverlay, u"0"},
      {kPrefControlsInvertScroll, u"0"},
      {kPrefLauncherCreateDesktopShortcut, u"no"},
      {kPrefLauncherCreateStartMenuShortcut, u"no"},
      {kPrefFolderDownload, Utf8ToWideString((profile.home() / "Desktop").string())},
      {kPrefLaunchingNewTab, u"yes"},
      {kPrefLaunchingStartFullscreen, u"no"},
      {kPrefLinkoutNewTab, u"no"},
      {kPrefDebugFpsLimit, u"1"},
      {kPrefEnvSite, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8String(c.key));
    std::u16string value;
    ASSERT_TRUE(config().Get(c.key, value));
    EXPECT_EQ(value, c.value);
    // A default is answered without being written as a row, so a default that differs at the next
    // start can still take effect.
    EXPECT_FALSE(HasRow(c.key));
  }
  float tilt = 0;
  EXPECT_TRUE(GetFloatPreference(kPrefWallTilt, tilt));
  EXPECT_FLOAT_EQ(tilt, 45.0f);
}

TEST_F(PreferencesTest, TheDownloadFolderFollowsTheDesktopAtEachStart) {
  // SetUp has already opened the settings with the plain Desktop default. The restart and the
  // second open below make the default be worked out again, this time from the file.
  std::filesystem::create_directories(profile.config_home());
  std::ofstream(profile.config_home() / "user-dirs.dirs")
      << "# written by the desktop\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n";
  profile.Restart();
  profile.OpenSettings();
  std::u16string value;
  ASSERT_TRUE(config().Get(kPrefFolderDownload, value));
  // The comment line of the file is passed over, the quotes are dropped and $HOME stands for the
  // profile's home folder.
  EXPECT_EQ(value, Utf8ToWideString((profile.home() / "Schreibtisch").string()));
}

TEST_F(PreferencesTest, TypedReadsResetUnparsableText) {
  struct FloatCase {
    const char* name;
    std::u16string stored;
    bool kept;
  } floats[] = {
      {"number", u"2.618", true},     {"other number", u"3.5", true},
      {"signs and exponents", u"-1.5e2", true}, {"plus sign", u"+4", true},
      {"no integer part", u".5", true}, {"no fraction digits", u"7.", true},
      {"trailing", u"2.6x", false},   {"empty", u"", false},
      {"leading space", u" 2.618", false}, {"trailing space", u"2.618 ", false},
      // What a general number parser takes but a decimal number is not.
      {"nan", u"nan", false},         {"NaN", u"NaN", false},
      {"inf", u"inf", false},         {"negative infinity", u"-Infinity", false},
      {"hex float", u"0x1p3", false}, {"hex", u"0x10", false},
      {"overflow", u"1e999", false},  {"a sign alone", u"-", false},
      {"a point alone", u".", false}, {"an exponent alone", u"1e", false},
      {"two signs", u"+-1", false},
  };
  for (const FloatCase& c : floats) {
    SCOPED_TRACE(c.name);
    // The profile's files outlast a restart, so a row kept by the case before may still be there;
    // Store then overwrites it.
    profile.Restart();
    profile.OpenSettings();
    Store(kPrefSlideshowSpeed, c.stored);
    float speed = 0;
    // The getter succeeds for unparsable text too, since the default stands in for it.
    ASSERT_TRUE(GetFloatPreference(kPrefSlideshowSpeed, speed));
    // std::stof runs only for kept texts; on "" or "1e999" it would throw.
    EXPECT_FLOAT_EQ(speed, c.kept ? std::stof(WideToUtf8String(c.stored)) : 2.618f);
    // For the stored text "2.618" the number equals the default, so only this check shows that the
    // row was accepted and not dropped.
    EXPECT_EQ(HasRow(kPrefSlideshowSpeed), c.kept);
  }

  Store(kPrefWallRows, u"three");
  int32_t rows = -1;
  ASSERT_TRUE(GetIntPreference(kPrefWallRows, rows));
  EXPECT_EQ(rows, 0);
  EXPECT_FALSE(HasRow(kPrefWallRows));
  // The whole text must be a decimal integer that fits int32_t: 2147483647 is kept, while
  // 2147483648, one more, is dropped. "1.0" is dropped as well, although a float preference would
  // take it.
  struct IntCase {
    const char16_t* stored;
    bool kept;
    int32_t value;
  } ints[] = {
      {u"4", true, 4},           {u"-2", true, -2},         {u"+5", true, 5},
      {u"2147483647", true, INT32_MAX},
      {u"1.0", false, 0},        {u"1e2", false, 0},        {u"0x10", false, 0},
      {u"2147483648", false, 0}, {u"nan", false, 0},        {u"inf", false, 0},
      {u"4 ", false, 0},
  };
  for (const IntCase& c : ints) {
    SCOPED_TRACE(WideToUtf8String(c.stored));
    profile.Restart();
    profile.OpenSettings();
    Store(kPrefWallRows, c.stored);
    // No case expects -1, so a getter that reports success without writing its output fails the
    // check.
    rows = -1;
    ASSERT_TRUE(GetIntPreference(kPrefWallRows, rows));
    // An unparsable row is dropped and the default ("0" here) read instead.
    EXPECT_EQ(rows, c.value);
    EXPECT_EQ(HasRow(kPrefWallRows), c.kept);
  }

  // Only "0" and "1" parse; anything else is dropped and the default read,
  // so each text is tried against a default of either answer.
  struct BoolCase {
    const char16_t* stored;
    bool kept;
    bool value;  // with the key's own default where not kept
  } bools[] = {
      {u"0", true, false},     {u"1", true, true},     {u"true", false, false},
      {u"false", false, false}, {u"01", false, false}, {u"", false, false},
  };
  // Two keys with opposite defaults show where an answer comes from: a stored "true" reads as true
  // for kPrefWallZoom but as false for kPrefControlsInvertScroll, so the text itself was not used.
  for (const char16_t* key : {kPrefWallZoom, kPrefControlsInvertScroll}) {
    const bool fallback = std::u16string(key) == kPrefWallZoom;  // "1", else "0"
    for (const BoolCase& c : bools) {
      SCOPED_TRACE(WideToUtf8String(key) + " = \"" + WideToUtf8String(c.stored) + "\"");
      profile.Restart();
      profile.OpenSettings();
      Store(key, c.stored);
      const bool expected = c.kept ? c.value : fallback;
      // Starts as the wrong answer, so a read that leaves it untouched is noticed.
      bool value = !expected;
      ASSERT_TRUE(GetBoolPreference(key, value));
      EXPECT_EQ(value, expected);
      EXPECT_EQ(HasRow(key), c.kept);
    }
  }

  // With neither a row nor a default there is nothing to fall back on: the getter returns false
  // and leaves the output alone.
  int32_t none = 7;
  EXPECT_FALSE(GetIntPreference(u"com.orvella.no.such.key", none));
  EXPECT_EQ(none, 7);
}

TEST_F(PreferencesTest, AnUnparsableDefaultDoesNotLoopThroughNotices) {
  // Resetting does not help when the default itself cannot be parsed. If each failed read sent a
  // notice, a listener that reads on every notice would fail again, cause another notice and
  // recurse without end.
  config().SetDefault(u"com.orvella.test.broken", u"not a number");
  KeyLog listener;
  // A listener that reads the preference whenever it changes, as the wall
  // and the render window do.
  int nested_reads = 0;
  listener.action = [&] {
    ++nested_reads;
    float value = 0;
    EXPECT_FALSE(GetFloatPreference(u"com.orvella.test.broken", value));
  };
  // This registration lasts across the restart below, so the second half does not add the listener
  // again.
  Preferences::Instance().AddListener(&listener);
  float value = 0;
  EXPECT_FALSE(GetFloatPreference(u"com.orvella.test.broken", value));
  // The outer read tells the listener once, and the read made inside that notice fails without
  // sending another.
  EXPECT_EQ(nested_reads, 1);
  EXPECT_EQ(listener.keys.size(), 1u);

  // The same with a stored row on top of the broken default.
  Store(u"com.orvella.test.broken", u"also broken");
  profile.Restart();
  profile.OpenSettings();
  config().SetDefault(u"com.orvella.test.broken", u"still not a number");
  // Cleared so that only the read below is counted, whatever the steps before it told the
  // listener.
  listener.keys.clear();
  nested_reads = 0;
  EXPECT_FALSE(GetFloatPreference(u"com.orvella.test.broken", value));
  EXPECT_EQ(nested_reads, 1);
  // The bad row is removed even though the default is no better and the read as a whole fails.
  EXPECT_FALSE(HasRow(u"com.orvella.test.broken"));
  Preferences::Instance().RemoveListener(&listener);
}

TEST_F(PreferencesTest, ListenersHearEveryChangeOverACopyOfTheList) {
  KeyLog first, second, added;
  Preferences& preferences = Preferences::Instance();
  preferences.AddListener(&first);
  preferences.AddListener(&second);
  preferences.AddListener(&first);  // duplicates are told twice
  // While being told, "second" removes itself and adds another listener.
  second.action = [&] {
    preferences.RemoveListener(&second);
    preferences.AddListener(&added);
  };
  // The list is first, second, first when this round starts. Because the round goes over a copy,
  // removing second does not make it skip the last entry, and added hears nothing until the next
  // change.
  config().Set(kPrefWallRows, u"3", PropertyGroup::kChangeUser);
  EXPECT_EQ(first.keys, (std::vector<std::u16string>{kPrefWallRows, kPrefWallRows}));
  EXPECT_EQ(second.keys, std::vector<std::u16string>{kPrefWallRows});
  EXPECT_TRUE(added.keys.empty());

  second.action = nullptr;
  config().Remove(kPrefWallRows, PropertyGroup::kChangeProgram);
  // Removing the row is a change too: first is told twice more, 2 + 2 = 4, while second, now off
  // the list, stays at 1.
  EXPECT_EQ(first.keys.size(), 4u);
  EXPECT_EQ(second.keys.size(), 1u);
  EXPECT_EQ(added.keys, std::vector<std::u16string>{kPrefWallRows});

  preferences.RemoveListener(&first);
  preferences.RemoveListener(&first);
  preferences.RemoveListener(&first);  // absent: nothing
  preferences.RemoveListener(&added);
  config().Set(kPrefWallRows, u"4", PropertyGroup::kChangeUser);
  EXPECT_EQ(first.keys.size(), 4u);
}

TEST_F(PreferencesTest, FollowsANewLocalConfigGroup) {
  KeyLog listener;
  Preferences::Instance().AddListener(&listener);
  // The listener was added while the old group was in place, so Preferences has to connect to the
  // new one or the change below goes unheard. config() is called afresh because a reference to the
  // old group would dangle.
  SharedServiceMgr::Instance().CreatePropertyGroups();  // replaces the group
  config().Set(kPrefWallRows, u"2", PropertyGroup::kChangeUser);
  EXPECT_EQ(listener.keys, std::vector<std::u16string>{kPrefWallRows});
  Preferences::Instance().RemoveListener(&listener);
}

}  // namespace
}  // namespace lumetra
