/*
 * Checks that ShowInExplorer passes the folder holding an existing file to the file manager, and
 * returns false for a missing or empty path without opening anything.
 */
#include "src/core/app/show_in_explorer.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/win32/shell.h"
#include "tests/support/temp_home.h"

namespace lumetra {
namespace {

namespace fs = std::filesystem;

TEST(ShowInExplorer, OpensTheFolderOfAnExistingPath) {
  ovtest::TempHome home;
  fs::path file = home.root() / "pictures" / "a.jpg";
  fs::create_directories(file.parent_path());
  std::ofstream(file) << "x";
  std::vector<std::vector<std::string>> opened;
  ovp::SetFileManagerOpenerForTesting([&](const std::vector<std::string>& argv) {
    opened.push_back(argv);
    return true;
  });
  EXPECT_TRUE(ShowInExplorer(std::u16string(file.u16string())));
  EXPECT_FALSE(ShowInExplorer(u"/no/such/place/file.jpg"));
  EXPECT_FALSE(ShowInExplorer(u""));
  // The opener captures the local vector by reference, so it has to be removed before the test
  // returns.
  ovp::SetFileManagerOpenerForTesting(nullptr);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], (std::vector<std::string>{"xdg-open", file.parent_path().string()}));
}

}  // namespace
}  // namespace lumetra
