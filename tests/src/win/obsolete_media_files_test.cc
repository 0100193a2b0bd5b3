/*
 * Fills a temporary plugin folder with old media libraries and files to be kept, runs the removal
 * on it and compares what is left.
 */
#include "src/win/obsolete_media_files.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/temp_home.h"

namespace lumetra {
namespace {

namespace fs = std::filesystem;

TEST(ObsoleteMediaFiles, AreRemovedAndOthersKept) {
  ovtest::TempHome home;
  fs::path folder = home.root() / "plugin";
  fs::create_directories(folder);
  // avcodec-52.dll differs from a removed name just in its number, so it shows that a match on the
  // beginning of a name would delete too much.
  for (const char* name : {"avcodec-51.dll", "avformat-52.dll", "avutil-49.dll", "COPYING_LGPL.txt",
                           "liborvella.so", "avcodec-52.dll"})
    std::ofstream(folder / name) << "x";
  RemoveObsoleteMediaFilesIn(folder);
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(folder))
    left.push_back(e.path().filename().string());
  // A directory is listed in no particular order, so the names are sorted before the comparison.
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"avcodec-52.dll", "liborvella.so"}));
  RemoveObsoleteMediaFilesIn(home.root() / "missing");  // nothing happens
}

}  // namespace
}  // namespace lumetra
