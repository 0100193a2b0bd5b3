/*
 * Checks which font file is picked for a kind and a style number, and that a font in the user's
 * data folder is preferred. Numbers outside the known ones give an empty path.
 */
#include "src/win/font_files.h"

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/temp_home.h"

namespace lumetra {
namespace {

namespace fs = std::filesystem;

TEST(FontFiles, ThePinnedFontsAreFound) {
  struct Case {
    int kind;
    int style;
    const char16_t* file;
  } cases[] = {
      {0, 0, u"/DejaVuSans.ttf"},
      // The italic styles slant the upright files.
      {0, 1, u"/DejaVuSans.ttf"},
      {0, 2, u"/DejaVuSans-Bold.ttf"},
      {0, 3, u"/DejaVuSans-Bold.ttf"},
      {1, 0, u"/wqy-microhei.ttc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.kind << "/" << c.style);
    const std::u16string path = GetFontFilePath(c.kind, c.style);
    const std::u16string file = c.file;
    // Guards the substr below: with a shorter path the unsigned subtraction would wrap and substr
    // would throw.
    ASSERT_GE(path.size(), file.size());
    EXPECT_EQ(path.substr(path.size() - file.size()), file);
    EXPECT_TRUE(fs::exists(fs::path(std::string(path.begin(), path.end()))));
  }
  EXPECT_EQ(GetFontFilePath(0, 7), u"");
  EXPECT_EQ(GetFontFilePath(0, -1), u"");
  EXPECT_EQ(GetFontFilePath(2, 0), u"");
}

TEST(FontFiles, ThePersonsOwnFontFolderComesFirst) {
  ovtest::TempHome home;
  fs::path fonts = home.data_home() / "fonts" / "truetype" / "mine";
  fs::create_directories(fonts);
  // File names are matched ignoring case, a few folders down.
  std::ofstream(fonts / "dejavusans-BOLD.ttf") << "x";
  // Style 2 gave DejaVuSans-Bold.ttf in the test above. Here the planted file wins, though it
  // holds a single byte, so its name is enough.
  const std::u16string path = GetFontFilePath(0, 2);
  EXPECT_NE(path.find(u"truetype/mine/dejavusans-BOLD.ttf"), std::u16string::npos)
      << std::string(path.begin(), path.end());
}

}  // namespace
}  // namespace lumetra
