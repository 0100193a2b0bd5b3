/*
 * Checks where the product keeps its files and how it opens them. Each test works in a fresh
 * profile, so environment variables, stored installation id and created folders start clean. The
 * paths build on each other: the local data folder comes from the environment, the product folder
 * adds the installation id below it, and data files and activity logs lie inside that. The product
 * folder is worked out once per process, so tests change the environment before they first ask for
 * it.
 */
#include "src/core/app/app_data.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/win32/registry.h"
#include "src/core/app/browser_storage.h"
#include "src/core/app/instance_id.h"
#include "src/core/app/sqlite_database.h"
#include "src/core/app/string_utils.h"
#include "tests/support/fresh_profile.h"

namespace lumetra {
namespace {

std::string Utf8(const std::u16string& s) {
  return WideToUtf8String(s);
}

TEST(AppData, FoldersComeFromTheXdgVariables) {
  ovtest::FreshProfile profile;
  AppData& app_data = AppData::Instance();
  // Without a user-dirs file the desktop and pictures folders fall back to fixed names under the
  // home folder.
  EXPECT_EQ(Utf8(app_data.GetHomeFolder()), profile.home().string());
  EXPECT_EQ(Utf8(app_data.GetDesktopFolder()), (profile.home() / "Desktop").string());
  EXPECT_EQ(Utf8(app_data.GetPicturesFolder()), (profile.home() / "Pictures").string());
  EXPECT_EQ(Utf8(app_data.GetLocalDataFolder()), profile.data_home().string());

  std::ofstream(profile.config_home() / "user-dirs.dirs")
      << "XDG_DESKTOP_DIR=\"$HOME/Bureau\"\n"
         "XDG_PICTURES_DIR=\"/media/photos/\"\n"
         "XDG_MUSIC_DIR=\"$HOME/Musik\"\n";
  // The same instance now gives new answers, so these folders are not remembered between calls.
  // $HOME is expanded, and the absolute pictures path loses its trailing slash.
  EXPECT_EQ(Utf8(app_data.GetDesktopFolder()), (profile.home() / "Bureau").string());
  EXPECT_EQ(Utf8(app_data.GetPicturesFolder()), "/media/photos");
}

TEST(AppData, UnusableVariablesNeverPutTheProductAtTheRoot) {
  ovtest::FreshProfile profile;
  const std::string home = profile.home().string();
  const std::string fallback = home + "/.local/share";
  struct Case {
    const char* name;
    const char* data_home;  // null: unset
  } cases[] = {
      {"unset data home", nullptr},
      {"empty data home", ""},
      {"relative data home", "data"},
      {"root data home", "/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.data_home)
      setenv("XDG_DATA_HOME", c.data_home, 1);
    else
      unsetenv("XDG_DATA_HOME");
    // Restarting after the variable is changed lets the next instance work out its folders from
    // the new value.
    profile.Restart();
    AppData& app_data = AppData::Instance();
    EXPECT_EQ(Utf8(app_data.GetLocalDataFolder()), fallback);
    std::string product = Utf8(app_data.GetProductFolder());
    // Searching backwards from position 0 can only match at the start, so this is a prefix test.
    // The rest of the path is the installation id, which is not fixed here.
    EXPECT_EQ(product.rfind(fallback + "/Orvella/", 0), 0u) << product;
  }

  // No usable folder at all: every path is empty, none is at the root.
  unsetenv("XDG_DATA_HOME");
  setenv("HOME", "relative", 1);
  profile.Restart();
  // Overrides every source folder with an empty answer, since a real account might still offer
  // some usable folder.
  struct ProductFolderOf : AppData {
    std::u16string GetHomeFolder() override { return {}; }
    std::u16string GetPicturesFolder() override { return {}; }
    std::u16string GetDesktopFolder() override { return {}; }
    std::u16string GetLocalDataFolder() override { return {}; }
  } unknown;
  EXPECT_EQ(unknown.GetProductFolder(), u"");
  EXPECT_EQ(unknown.GetProductFilePath(u"prefs.sqlite"), u"");
  EXPECT_EQ(unknown.GetActivityLogFilePath(u"log.pb"), u"");
  DatabaseHandle handle;
  EXPECT_FALSE(unknown.OpenDataFile(handle, u"prefs.sqlite"));
  // Joining an empty folder and a file name with a slash would give exactly this path, so its
  // absence shows that the failed open did not fall through to the root.
  EXPECT_FALSE(std::filesystem::exists("/prefs.sqlite"));
}

TEST(AppData, TheProductFolderIsNamedAfterTheInstallationId) {
  ovtest::FreshProfile profile;
  AppData& app_data = AppData::Instance();
  std::u16string id = GetInstanceId();
  ASSERT_EQ(id.size(), 36u);
  std::filesystem::path product = Utf8(app_data.GetProductFolder());
  EXPECT_EQ(product, profile.data_home() / "Orvella" / Utf8(id));
  EXPECT_TRUE(std::filesystem::is_directory(product));
  struct stat st;
  ASSERT_EQ(stat(product.c_str(), &st), 0);
  // Only the owner may enter the folder or list its contents.
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  EXPECT_EQ(Utf8(app_data.GetProductFilePath(u"px_config.pb")), (product / "px_config.pb").string());
  std::filesystem::path logs = Utf8(app_data.GetActivityLogFolder());
  EXPECT_EQ(logs, product / "ua");
  EXPECT_TRUE(std::filesystem::is_directory(logs));
  EXPECT_EQ(Utf8(app_data.GetActivityLogFilePath(u"1.pb")), (logs / "1.pb").string());

  // Created once per process: a folder removed later is not made again.
  std::filesystem::remove_all(product);
  EXPECT_EQ(Utf8(app_data.GetProductFolder()), product.string());
  // Asking for the path after the removal returns the remembered text without touching the disk,
  // so a caller cannot take a returned path as proof that the folder exists.
  EXPECT_FALSE(std::filesystem::exists(product));
}

// Worked out once, by the first call: a changed installation id later (or
// threads asking at the same time) never moves it, and the installation
// id is not read again.
TEST(AppData, TheProductFolderIsWorkedOutOnce) {
  ovtest::FreshProfile profile;
  AppData& app_data = AppData::Instance();
  const std::u16string first = app_data.GetProductFolder();
  ASSERT_FALSE(first.empty());
  InstanceIdBytes other{};
  other.fill(0x5a);
  ASSERT_TRUE(GetBrowserStorage().Set("InstanceId", Base64EncodeId(other)));
  // The id is also held in memory; unless it is forgotten, the new stored value would not be read
  // and the test would prove nothing.
  ForgetInstanceIdForTesting();
  ASSERT_EQ(GetInstanceId(), FormatInstanceIdText(other)) << "the stored id did change";
  EXPECT_EQ(app_data.GetProductFolder(), first);
  // Sized before the threads start: each thread writes its own element through a reference, and
  // growing the vector later would invalidate those references. The answers are read only after
  // every thread is joined.
  std::vector<std::u16string> seen(4);
  std::vector<std::thread> threads;
  for (auto& answer : seen)
    threads.emplace_back([&app_data, &answer] { answer = app_data.GetProductFilePath(u"x"); });
  for (std::thread& t : threads)
    t.join();
  for (const std::u16string& answer : seen)
    EXPECT_EQ(answer, first + u"/x");
}

TEST(AppData, ProtectedModeUsesTheLowTwin) {
  ovtest::FreshProfile profile;
  // Set before the first request for a folder in this profile, so that the product folder is
  // worked out in protected mode too.
  ovp::SetProtectedModeProcess(true);
  std::string local = Utf8(AppData::Instance().GetLocalDataFolder());
  // "Low" is appended to the folder's own name with no slash between, which makes it a sibling of
  // the data folder and not a child.
  EXPECT_EQ(local, profile.data_home().string() + "Low");
  std::string product = Utf8(AppData::Instance().GetProductFolder());
  EXPECT_EQ(product.rfind(profile.data_home().string() + "Low/Orvella/", 0), 0u);
}

TEST(AppData, DataFilesOpenOnlyWhenTheyAreThere) {
  ovtest::FreshProfile profile;
  AppData& app_data = AppData::Instance();
  EXPECT_FALSE(app_data.DataFileExists(u"orvella_dsobjects_sqlite3.db"));
  DatabaseHandle handle;
  // Opening creates the missing file: DataFileExists is false before this call and true after it,
  // even though nothing was written.
  ASSERT_TRUE(app_data.OpenDataFile(handle, u"orvella_dsobjects_sqlite3.db"));
  EXPECT_NE(handle.db, nullptr);
  EXPECT_EQ(handle.lastResult, 0);
  CloseDatabase(handle.db);
  // CloseDatabase takes the pointer by reference and clears it, so the handle is not left pointing
  // at a closed database.
  EXPECT_EQ(handle.db, nullptr);
  EXPECT_TRUE(app_data.DataFileExists(u"orvella_dsobjects_sqlite3.db"));
  struct stat st;
  ASSERT_EQ(stat(Utf8(app_data.GetProductFilePath(u"orvella_dsobjects_sqlite3.db")).c_str(), &st), 0);
  // The database file is readable and writable by its owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

}  // namespace
}  // namespace lumetra
