/*
 * Covers the string table from XML on disk to the text the interface shows. A manager is given a
 * path, loads it in Init and answers lookups with UTF-8, where an empty string stands for a
 * missing key. Free functions on top use one process-wide manager, fill in placeholders and split
 * link markup into segments. That manager takes its path when it is first asked for, so tests that
 * need a certain path set the overrides beforehand and skip if it already exists. The bundled
 * table is also checked against the keys the program looks up.
 */
#include "src/core/app/localization_manager.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "src/core/app/settings_override.h"
#include "src/core/app/string_utils.h"
#include "tests/support/temp_home.h"

namespace lumetra {
namespace {

// Each call overwrites the same strings.xml in the given folder. The temporary stream closes at
// the end of its statement, so the text is on disk before the path is returned.
std::u16string WriteTable(const ovtest::TempDir& dir, const std::string& xml) {
  const std::filesystem::path path = dir.path() / "strings.xml";
  std::ofstream(path, std::ios::binary) << xml;
  return Utf8ToWideString(path.string());
}

// Key and value go in without escaping, which lets a test pass character references or markup on
// purpose.
std::string Entry(const std::string& key, const std::string& value) {
  return "<String><Key>" + key + "</Key><Value>" + value + "</Value></String>";
}

TEST(LocalizationManager, ReadsTheTableFirstEntryWinning) {
  ovtest::TempDir dir;
  // Entries are found at any depth and under any root name, and the first of two equal keys wins.
  // An entry without a value reads as empty, one without a key does not spoil the rest, and 233 is
  // U+00E9, or C3 A9 in UTF-8.
  LocalizationManager manager(WriteTable(
      dir, "<Anything><Group>" + Entry("a.key", "first") + Entry("a.key", "second") +
               "</Group><String><Key>no.value</Key></String>"
               "<String><Value>no key</Value></String>" +
               Entry("Case.Key", "upper") + Entry("utf", "caf&#233;") + "</Anything>"));
  ASSERT_TRUE(manager.Init());
  EXPECT_EQ(manager.Lookup("a.key"), "first");
  EXPECT_EQ(manager.Lookup("no.value"), "");
  // Keys are case-sensitive, so the lower-case spelling finds nothing.
  EXPECT_EQ(manager.Lookup("case.key"), "");
  EXPECT_EQ(manager.Lookup("Case.Key"), "upper");
  EXPECT_EQ(manager.Lookup("utf"), "caf\xC3\xA9");
  // Absent keys stay absent on every lookup.
  EXPECT_EQ(manager.Lookup("missing"), "");
  EXPECT_EQ(manager.Lookup("missing"), "");
}

TEST(LocalizationManager, CacheByAddressStillChecksTheKey) {
  ovtest::TempDir dir;
  LocalizationManager manager(WriteTable(
      dir, "<s>" + Entry("one", "1") + Entry("two", "2") + "</s>"));
  ASSERT_TRUE(manager.Init());
  // One buffer at one address carries three keys in turn. A cache that trusted the address alone
  // would answer "1" each time.
  char buffer[8] = "one";
  EXPECT_EQ(manager.Lookup(buffer), "1");
  std::strcpy(buffer, "two");
  EXPECT_EQ(manager.Lookup(buffer), "2");
  std::strcpy(buffer, "none");
  EXPECT_EQ(manager.Lookup(buffer), "");
}

TEST(LocalizationManager, UnreadableTablesLeaveLookupsEmpty) {
  ovtest::TempDir dir;
  // Init fails for broken or empty input, and also for well-formed XML that holds no entries.
  // Lookups stay usable afterwards and return empty text.
  struct Case {
    const char* name;
    std::string xml;
  } cases[] = {
      {"not XML", "<s><String>"},
      {"no entries", "<s><Other/></s>"},
      {"empty file", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LocalizationManager manager(WriteTable(dir, c.xml));
    EXPECT_FALSE(manager.Init());
    EXPECT_EQ(manager.Lookup("a"), "");
  }
  LocalizationManager missing(Utf8ToWideString((dir.path() / "absent.xml").string()));
  EXPECT_FALSE(missing.Init());
}

TEST(LocalizationManager, SegmentsSplitLinkRuns) {
  // A link is written {target:text}. A colon outside braces is ordinary text, empty text adds no
  // segment, and no empty segment appears before a link that opens the string.
  struct Case {
    std::u16string text;
    std::vector<TextSegment> segments;
  } cases[] = {
      {u"Read our {help:help pages} now.",
       {{false, u"", u"Read our "}, {true, u"help", u"help pages"}, {false, u"", u" now."}}},
      {u"no braces", {{false, u"", u"no braces"}}},
      {u"", {}},
      {u"{t:x}", {{true, u"t", u"x"}}},
      {u"a: b", {{false, u"", u"a: b"}}},
      {u"{0:Terms} and {1:Privacy}.",
       {{true, u"0", u"Terms"}, {false, u"", u" and "}, {true, u"1", u"Privacy"},
        {false, u"", u"."}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8String(c.text));
    // The vector starts with one segment because splitting appends; results are therefore compared
    // from index 1.
    std::vector<TextSegment> segments{{false, u"", u"kept"}};
    SplitTextSegments(c.text, segments);
    // Fatal on a mismatch, since the loop below would otherwise index past the end.
    ASSERT_EQ(segments.size(), c.segments.size() + 1);
    for (size_t i = 0; i < c.segments.size(); ++i) {
      EXPECT_EQ(segments[i + 1].is_link, c.segments[i].is_link);
      EXPECT_EQ(segments[i + 1].target, c.segments[i].target);
      EXPECT_EQ(segments[i + 1].text, c.segments[i].text);
    }
  }
}

// The process-wide manager reads the table named by the settings override;
// ctest runs each test in a process of its own.
TEST(LocalizationManager, LookupsWithPlaceholdersThroughTheProcessTable) {
  ovtest::TempDir dir;
  const std::u16string path = WriteTable(
      dir, "<s>" + Entry("twice", "a {0} b {0}") + Entry("status-panel.searching-for",
                                                         "{1} searches {0} ({0}, {1})") +
               Entry("rich", "x {t:y} z") + "</s>");
  // Must come before the first Instance call, as the manager reads its path when it is made.
  SetSettingOverride(u"Localization", u"File", path);
  LocalizationManager* manager = LocalizationManager::Instance();
  if (manager->file_path() != path) GTEST_SKIP() << "the process table was made earlier";
  // This miss must not be remembered: the same key is found right after Init.
  EXPECT_EQ(GetLocalizedString("twice"), u"");  // before Init
  ASSERT_TRUE(manager->Init());
  EXPECT_EQ(GetLocalizedString("twice"), u"a {0} b {0}");
  // One call replaces the first {0} and leaves the second in place.
  EXPECT_EQ(GetLocalizedStringWithArg("twice", u"x"), u"a x b {0}");
  EXPECT_EQ(GetLocalizedStringWithArg("missing", u"x"), u"");
  // The first {0} and the first {1} are filled in, and the later ones stay. A "{1}" typed by the
  // user as part of the search comes through as plain text.
  EXPECT_EQ(GetSearchingForText(u"cats {1}", u"Web"), u"Web searches cats {1} ({0}, {1})");
  std::vector<TextSegment> segments;
  GetLocalizedSegments(segments, "rich");
  ASSERT_EQ(segments.size(), 3u);
  EXPECT_TRUE(segments[1].is_link);
  EXPECT_EQ(GetDefaultLocale(), "en-US");
}

TEST(LocalizationManager, BundledTableHoldsTheKeysTheProgramUses) {
  // Read from the source tree through a path set by the build, so no installation is needed.
  const std::u16string path =
      Utf8ToWideString(std::string(OV_SOURCE_DIR) + "/data/strings.xml");
  LocalizationManager manager(path);
  ASSERT_TRUE(manager.Init());
  // A missing key would not raise an error but show up as blank text on screen, so a key newly
  // used by the program belongs in this list.
  const char* const keys[] = {
      "core.cancel-load", "core.close-this", "core.launch-orvella", "core.version",
      "fail-panel.cancel-button", "fail-panel.retry-button", "graphics.out-of-memory.title",
      "graphics.out-of-memory.description", "hint.email-address", "hint.full-name",
      "hint.password", "hint.search", "hint.type-message", "hint.type-recipient-emails",
      "login-panel.create-account-button", "login-panel.forgot-password",
      "login-panel.login-button", "login-panel.login-teaser",
      "notification-panel.launch-feed-failed", "notification-panel.message-sent",
      "notification-panel.successfully-logged-in", "notification-panel.unable-to-connect",
      "registration-panel.already-signed-up", "registration-panel.keep-me-in-the-loop",
      "registration-panel.register-now-button", "registration-panel.setup-teaser",
      "registration-panel.tos", "send-panel.send-button", "sidebar.disks",
      "status-panel.empty-favorites-wall", "status-panel.loading-general",
      "status-panel.loading-local", "status-panel.no-items-in-feed",
      "status-panel.no-search-results", "status-panel.searching", "status-panel.searching-for",
      "tooltip.attempting-login", "tooltip.back", "tooltip.contact-orvella", "tooltip.discover",
      "tooltip.favorites", "tooltip.forward", "tooltip.goto-full-screen-mode",
      "tooltip.goto-preferences", "tooltip.goto-wall-mode", "tooltip.help", "tooltip.local",
      "tooltip.login-to-orvella", "tooltip.logout", "tooltip.logout-specific",
      "tooltip.maximize", "tooltip.next-image", "tooltip.next-page", "tooltip.pause",
      "tooltip.play-slideshow", "tooltip.previous-image", "tooltip.previous-page",
      "tooltip.restore", "tooltip.scroll-left", "tooltip.scroll-nub", "tooltip.scroll-right",
      "tooltip.search", "tooltip.send-message", "tooltip.shopping", "tooltip.view-desktop",
      "tooltip.view-devices", "tooltip.view-home-folder", "tooltip.view-pictures",
      "update.click-update-to-restart", "update.remind-me-later", "update.skip-version",
      "update.update-available", "update.update-now", "update.update-orvella",
  };
  for (const char* key : keys) {
    SCOPED_TRACE(key);
    EXPECT_NE(manager.Lookup(key), "");
  }
  // What the callers take apart.
  const std::u16string searching = Utf8ToWideString(manager.Lookup("status-panel.searching-for"));
  // Both placeholders have to survive any rewording, because the search text is built by replacing
  // them.
  EXPECT_NE(searching.find(u"{0}"), std::u16string::npos);
  EXPECT_NE(searching.find(u"{1}"), std::u16string::npos);
  EXPECT_NE(manager.Lookup("status-panel.searching").find("{0}"), std::string::npos);
  EXPECT_NE(manager.Lookup("tooltip.logout-specific").find("{0}"), std::string::npos);
  std::vector<TextSegment> terms;
  SplitTextSegments(Utf8ToWideString(manager.Lookup("registration-panel.tos")), terms);
  // Five segments mean text, link, text, link, text, so the links sit at 1 and 3. Their targets
  // "0" and "1" tell the two apart.
  ASSERT_EQ(terms.size(), 5u);
  EXPECT_EQ(terms[1].target, u"0");
  EXPECT_EQ(terms[3].target, u"1");
  std::vector<TextSegment> failed;
  SplitTextSegments(Utf8ToWideString(manager.Lookup("notification-panel.launch-feed-failed")),
                    failed);
  // The wording is free, but at least one link must remain in the message.
  EXPECT_TRUE(std::any_of(failed.begin(), failed.end(),
                          [](const TextSegment& s) { return s.is_link; }));
}

TEST(LocalizationManager, ProcessTableDefaultsToTheInstalledFile) {
  // Overrides are cleared before the manager is first asked for, so that it takes its default
  // path.
  RemoveSettingOverrides(u"Localization");
  LocalizationManager* manager = LocalizationManager::Instance();
  // Only the end of the path is compared, as the folder in front depends on where the program is
  // installed.
  if (!EndsWith(manager->file_path(), u"data/strings.xml")) {
    GTEST_SKIP() << "the process table was made earlier";
  }
  EXPECT_TRUE(manager->Init());
  EXPECT_EQ(GetLocalizedString("update.update-now"), u"Update Now");
}

}  // namespace
}  // namespace lumetra
