#include "src/win/font_files.h"

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/temp_home.h"

namespace lumetra {
namespace {

namespace fs = std::filesystem;

TEST(FontFiles, AreFoundInTheFontFolders) {
  ovtest::TempHome home;
  fs::path fonts = home.data_home() / "fonts" / "truetype" / "arial";
  fs::create_directories(fonts);
  std::ofstream(fonts / "Arial.ttf") << "x";
  std::ofstream(fonts / "arialbd.ttf") << "x";
  // File names are matched ignoring case, a few folders down.
  EXPECT_NE(GetFontFilePath(0, 0).find(u"Arial.ttf"), std::u16string::npos);
  EXPECT_NE(GetFontFilePath(0, 2).find(u"arialbd.ttf"), std::u16string::npos);
  EXPECT_EQ(GetFontFilePath(0, 7), u"");
  EXPECT_EQ(GetFontFilePath(2, 0), u"");
  // The Unicode font is preferred for kind 0 whatever the style.
  std::ofstream(fonts / "l_10646.ttf") << "x";
  EXPECT_NE(GetFontFilePath(0, 2).find(u"l_10646.ttf"), std::u16string::npos);
}

}  // namespace
}  // namespace lumetra
