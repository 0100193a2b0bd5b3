/*
 * Checks when the launcher manager writes its two .desktop entries, one in the desktop folder and
 * one in the applications menu, and what they contain. The fixture starts the plug-in in a fresh
 * profile, then clears the entries and flags that start-up may have left. A test sets up files or
 * flags, runs Update on the application thread, and reads the outcome from disk and from the
 * preference store. An absent or "yes" flag asks for a shortcut, and "no" is stored after the
 * attempt, even a failed one.
 */
#include "src/ie/launcher_manager.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "src/core/app/localization_manager.h"
#include "src/core/app/preference_keys.h"
#include "src/core/app/storage.h"
#include "src/core/app/string_utils.h"
#include "src/ie/plugin_ie.h"
#include "tests/support/app_thread.h"
#include "tests/support/fresh_profile.h"

namespace lumetra {
namespace {

namespace fs = std::filesystem;

// The plug-in's start-up makes the shortcuts too, so the home is ready
// before the plug-in exists.
class LauncherManagerTest : public ::testing::Test {
 protected:
  // Virtual so that a derived fixture can lay out another desktop folder before the plug-in
  // starts.
  virtual void PrepareHome() { fs::create_directories(Desktop()); }
  void SetUp() override {
    PrepareHome();
    ovtest::RunOnAppThread([&] {
      profile_.OpenSettings();
      PluginIE::Instance();
      // The localized name is both the file name of the entries and their Name key, so the tests
      // look it up instead of fixing a text.
      name_ = WideToUtf8String(GetLocalizedString("core.launch-orvella"));
    });
    // With an empty name the paths below would all end in a bare ".desktop" and the tests would
    // look at the wrong files.
    ASSERT_FALSE(name_.empty());
    // Back to a fresh installation, whatever the start-up made.
    fs::remove(DesktopLink());
    // Removing a file that does not exist is no error, so this works whether or not start-up made
    // the entry.
    fs::remove(MenuLink());
    ovtest::RunOnAppThread([] {
      // A "no" left by start-up would keep Update from making anything; an absent flag stands for
      // a fresh installation.
      for (const char16_t* flag : {kFlagCreateDesktopShortcut, kFlagCreateStartMenuShortcut})
        Storage::Instance().Remove(Storage::kPrefs, kMiscGroup, flag);
    });
  }

  fs::path Desktop() const { return profile_.home() / "Desktop"; }
  fs::path DesktopLink() const { return Desktop() / (name_ + ".desktop"); }
  fs::path MenuLink() const {
    return profile_.data_home() / "applications" / "Orvella" / (name_ + ".desktop");
  }
  // The store is the application thread's.
  static std::string Flag(const char16_t* key) {
    // Tells a key that is missing from one stored with an empty value.
    std::string flag = "(absent)";
    ovtest::RunOnAppThread([&] {
      std::u16string value;
      if (Storage::Instance().Get(Storage::kPrefs, kMiscGroup, key, value))
        flag = WideToUtf8String(value);
    });
    return flag;
  }
  static void SetFlag(const char16_t* key, const char16_t* value) {
    ovtest::RunOnAppThread([&] { Storage::Instance().Set(Storage::kPrefs, kMiscGroup, key, value); });
  }
  static void Update() {
    ovtest::RunOnAppThread([] { LauncherManager::Instance().UpdateShortcuts(); });
  }
  // A file that cannot be opened reads as an empty string.
  static std::string Read(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  ovtest::FreshProfile profile_;
  std::string name_;
};

TEST_F(LauncherManagerTest, AFreshInstallationGetsBothShortcutsOnce) {
  Update();
  ASSERT_TRUE(fs::exists(DesktopLink()));
  ASSERT_TRUE(fs::exists(MenuLink()));
  // This stored "no" is what keeps the second Update below from making the deleted entries again.
  EXPECT_EQ("no", Flag(kFlagCreateDesktopShortcut));
  EXPECT_EQ("no", Flag(kFlagCreateStartMenuShortcut));

  const std::string entry = Read(DesktopLink());
  // The group header must be the very first line. The key checks that follow begin and end with a
  // newline, so they match whole lines only.
  EXPECT_EQ(0u, entry.find("[Desktop Entry]\n"));
  EXPECT_NE(std::string::npos, entry.find("\nType=Application\n"));
  EXPECT_NE(std::string::npos, entry.find("\nName=" + name_ + "\n"));
  std::string launcher;
  ovtest::RunOnAppThread([&] { launcher = WideToUtf8String(LauncherProgramPath()); });
  EXPECT_NE(std::string::npos, entry.find("\nExec=\"" + launcher + "\"\n")) << entry;
  EXPECT_EQ("LaunchOrvella", fs::path(launcher).filename());
  EXPECT_TRUE(fs::exists(launcher)) << "the entry runs the built launcher";
  EXPECT_EQ(std::string::npos, entry.find("..")) << entry;
  EXPECT_EQ(entry, Read(MenuLink()));
  struct stat info {};
  ASSERT_EQ(0, stat(DesktopLink().c_str(), &info));
  EXPECT_TRUE(info.st_mode & S_IXUSR) << "desktops run only executable entries";

  // Deleted by the user: not made again.
  fs::remove(DesktopLink());
  fs::remove(MenuLink());
  Update();
  EXPECT_FALSE(fs::exists(DesktopLink()));
  EXPECT_FALSE(fs::exists(MenuLink()));
}

// The first Update leaves both flags at "no". Only the desktop flag is then set, so the menu entry
// staying away shows that each flag governs its own shortcut.
TEST_F(LauncherManagerTest, AFlagSetToYesInAnyCaseMakesItsShortcutAgain) {
  Update();
  fs::remove(DesktopLink());
  fs::remove(MenuLink());
  SetFlag(kFlagCreateDesktopShortcut, u"YES");
  Update();
  EXPECT_TRUE(fs::exists(DesktopLink()));
  EXPECT_FALSE(fs::exists(MenuLink()));
  EXPECT_EQ("no", Flag(kFlagCreateDesktopShortcut));
}

TEST_F(LauncherManagerTest, AnOlderReleasesFlagMeansNoShortcutsAndGoes) {
  // The value is arbitrary because the presence of the old key is what counts. Both new flags are
  // absent here, which without the old key would make both shortcuts.
  SetFlag(kLegacyDesktopShortcutFlag, u"whatever");
  Update();
  EXPECT_FALSE(fs::exists(DesktopLink()));
  EXPECT_FALSE(fs::exists(MenuLink()));
  EXPECT_EQ("(absent)", Flag(kLegacyDesktopShortcutFlag));
  EXPECT_EQ("no", Flag(kFlagCreateDesktopShortcut));
  EXPECT_EQ("no", Flag(kFlagCreateStartMenuShortcut));
}

TEST_F(LauncherManagerTest, AnExistingFileIsLeftAloneAndAMissingDesktopIsNotMade) {
  {
    std::ofstream mine(DesktopLink());
    mine << "the user's own";
  }
  // Takes the parent folder away too, so Update has to create two levels, "applications" and
  // "Orvella", for the menu entry.
  fs::remove_all(profile_.data_home() / "applications");
  Update();
  EXPECT_EQ("the user's own", Read(DesktopLink()));
  EXPECT_TRUE(fs::exists(MenuLink())) << "the menu folder is made with its parents";

  fs::remove_all(Desktop());
  // The flag became "no" in the Update above; without "yes" the missing folder would never be
  // tried.
  SetFlag(kFlagCreateDesktopShortcut, u"yes");
  Update();
  EXPECT_FALSE(fs::exists(Desktop())) << "a missing desktop folder is not made";
  EXPECT_EQ("no", Flag(kFlagCreateDesktopShortcut)) << "a failed shortcut is not retried";
}

class LauncherManagerUserDirsTest : public LauncherManagerTest {
 protected:
  fs::path Elsewhere() const { return profile_.home() / "Schreibtisch"; }
  // Does not call the base version, so there is no "Desktop" folder. The folder names are written
  // and the file closed before SetUp starts the plug-in, whose start-up already needs them.
  void PrepareHome() override {
    fs::create_directories(Elsewhere());
    fs::create_directories(profile_.config_home());
    std::ofstream dirs(profile_.config_home() / "user-dirs.dirs");
    dirs << "# written by the desktop\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n";
  }
};

TEST_F(LauncherManagerUserDirsTest, TheDesktopFolderComesFromTheUsersFolderNames) {
  // SetUp clears only the entry under "Desktop". Start-up may have made one in this folder, and
  // leaving it would let the test pass without Update doing anything.
  fs::remove(Elsewhere() / (name_ + ".desktop"));
  Update();
  EXPECT_TRUE(fs::exists(Elsewhere() / (name_ + ".desktop")));
  EXPECT_FALSE(fs::exists(DesktopLink()));
}

TEST_F(LauncherManagerTest, OnlyTheLauncherPreferencesMakeItLookAgain) {
  Update();
  fs::remove(DesktopLink());
  // Leaves a shortcut due, so whether the file appears shows which preference change triggered an
  // update.
  SetFlag(kFlagCreateDesktopShortcut, u"yes");
  ovtest::RunOnAppThread(
      [] { LauncherManager::Instance().preferenceChanged(u"com.orvella.wall.tilt"); });
  EXPECT_FALSE(fs::exists(DesktopLink()));
  ovtest::RunOnAppThread([] {
    // The upper-case key must still be recognized as a launcher preference.
    LauncherManager::Instance().preferenceChanged(u"COM.ORVELLA.LAUNCHER.CREATEDESKTOPSHORTCUT");
  });
  EXPECT_TRUE(fs::exists(DesktopLink()));
}

// Exec values are unescaped twice, first as a string and then as a quoted argument, so a quote or
// dollar sign in the path needs two backslashes in the file. A percent sign starts a field code
// and is doubled: "50%" becomes "50%%".
TEST(ShellLink, APathWithShellCharactersStaysOneQuotedProgram) {
  ovtest::TempDir dir;
  const std::u16string link = Utf8ToWideString((dir.path() / "x.desktop").string());
  // The line break in the name would start a second Exec line if it were written out unescaped.
  ASSERT_TRUE(CreateShellLink(u"/opt/my \"odd\" $dir/50%/LaunchOrvella", link,
                              u"Line one\nExec=/bin/false"));
  const std::string entry = [&] {
    std::ifstream in(WideToUtf8String(link));
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }();
  EXPECT_NE(std::string::npos,
            entry.find("\nExec=\"/opt/my \\\\\"odd\\\\\" \\\\$dir/50%%/LaunchOrvella\"\n"))
      << entry;
  EXPECT_EQ(std::string::npos, entry.find("\nExec=/bin/false")) << "a name cannot add a key";
}

}  // namespace
}  // namespace lumetra
