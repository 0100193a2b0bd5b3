/*
 * Checks that a TempHome points HOME and the XDG variables at folders of its own while in scope,
 * then puts the earlier values back and deletes the folders.
 */
#include "tests/support/temp_home.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace ovtest {
namespace {

// Keeps an unset variable (nullopt) apart from an empty one, which the check on XDG_DATA_HOME
// after the restore depends on.
std::optional<std::string> Env(const char* name) {
  const char* v = getenv(name);
  return v ? std::optional<std::string>(v) : std::nullopt;
}

TEST(TempHome, PointsVariablesAtATempFolderAndRestoresThem) {
  setenv("HOME", "/home/before", 1);
  setenv("XDG_CONFIG_HOME", "/config/before", 1);
  unsetenv("XDG_DATA_HOME");
  std::filesystem::path root;
  {
    TempHome home;
    root = home.root();
    EXPECT_EQ(Env("HOME"), home.home().string());
    EXPECT_EQ(Env("XDG_CONFIG_HOME"), home.config_home().string());
    EXPECT_EQ(Env("XDG_DATA_HOME"), home.data_home().string());
    EXPECT_EQ(Env("XDG_CACHE_HOME"), home.cache_home().string());
    EXPECT_TRUE(std::filesystem::is_directory(home.config_home()));
    // Leaves a file behind, so the clean-up has to remove a folder that is not empty.
    std::ofstream(home.config_home() / "file") << "x";
  }
  EXPECT_EQ(Env("HOME"), "/home/before");
  EXPECT_EQ(Env("XDG_CONFIG_HOME"), "/config/before");
  EXPECT_EQ(Env("XDG_DATA_HOME"), std::nullopt);
  EXPECT_FALSE(std::filesystem::exists(root));
}

TEST(TempHome, TwoInTurnGetDifferentFolders) {
  std::filesystem::path first;
  {
    TempHome a;
    first = a.root();
  }
  TempHome b;
  EXPECT_NE(first, b.root());
}

}  // namespace
}  // namespace ovtest
