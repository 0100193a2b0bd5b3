#include "src/core/render/system_fonts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/window_painter.h"
#include "tests/support/app_thread.h"

namespace lumetra {
namespace {

// The pinned fonts that scripts/setup installs.
constexpr char kDejaVuSans[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr char kDejaVuSansBold[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
constexpr char kMicroHei[] = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";

std::vector<uint8_t> ReadFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

orvella_layout::TextStyle Family(const std::string& family) {
  orvella_layout::TextStyle style;
  style.family_set = true;
  style.family = family;
  return style;
}

TEST(GetSystemFontBytes, ReadsTheFileOfTheInstalledFamily) {
  const std::vector<uint8_t> regular = ReadFile(kDejaVuSans);
  const std::vector<uint8_t> bold = ReadFile(kDejaVuSansBold);
  const std::vector<uint8_t> collection = ReadFile(kMicroHei);
  ASSERT_FALSE(regular.empty());
  ASSERT_FALSE(bold.empty());
  ASSERT_FALSE(collection.empty());

  orvella_layout::TextStyle bold_style = Family("DejaVu Sans");
  bold_style.bold_set = bold_style.bold = true;
  orvella_layout::TextStyle not_bold = bold_style;
  not_bold.bold = false;
  struct Case {
    const char* name;
    orvella_layout::TextStyle style;
    const std::vector<uint8_t>* want;
    int face_index;
  } cases[] = {
      {"a single font file", Family("DejaVu Sans"), &regular, 0},
      {"names ignore case", Family("dejavu SANS"), &regular, 0},
      {"bold", bold_style, &bold, 0},
      {"bold set to false", not_bold, &regular, 0},
      // A family that lives in a collection gives the whole collection and
      // the face that holds it.
      {"first face of a collection", Family("WenQuanYi Micro Hei"), &collection, 0},
      {"second face of a collection", Family("WenQuanYi Micro Hei Mono"), &collection, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SystemFontBytes font = GetSystemFontBytes(c.style);
    EXPECT_TRUE(font.bytes == *c.want) << font.bytes.size() << " bytes";
    EXPECT_EQ(font.face_index, c.face_index);
  }
}

TEST(GetSystemFontBytes, ASubstituteForAMissingFamilyIsNoMatch) {
  // fontconfig answers every request with some font; none of these is
  // installed, so each must come back empty.
  for (const char* family : {"Lucida Sans Unicode", "Arial Unicode MS", "No Such Family",
                             "DejaVu", "DejaVu Sans Extra Wide", ""}) {
    SCOPED_TRACE(family);
    const SystemFontBytes font = GetSystemFontBytes(Family(family));
    EXPECT_TRUE(font.bytes.empty());
    EXPECT_FALSE(IsFontFamilyInstalled(family));
  }
  EXPECT_TRUE(IsFontFamilyInstalled("DejaVu Sans"));
  // A long name is cut to its first 31 units before it is compared; what
  // is left of it still has to be the whole installed name.
  EXPECT_FALSE(IsFontFamilyInstalled(std::string("DejaVu Sans") + std::string(30, ' ') + "X"));
}

TEST(SystemFonts, TheDefaultFamilyIsThePinnedUiFamily) {
  EXPECT_EQ(GetDefaultFontFamily(), "DejaVu Sans");
  EXPECT_EQ(GetLayoutDefaultFontFamily(), GetDefaultFontFamily());
  SetLayoutDefaultFontFamily("WenQuanYi Micro Hei");
  EXPECT_EQ(GetLayoutDefaultFontFamily(), "WenQuanYi Micro Hei");
  SetLayoutDefaultFontFamily("");
  EXPECT_EQ(GetLayoutDefaultFontFamily(), "DejaVu Sans");
}

TEST(SystemFonts, FallbackFamiliesAreRegisteredOnceWithACjkFamily) {
  ovtest::RunOnAppThread([] {
    RegisterFallbackFonts();
    const std::vector<std::string> first = GetFallbackFontFamilies();
    RegisterFallbackFonts();
    EXPECT_EQ(GetFallbackFontFamilies(), first);
    ASSERT_FALSE(first.empty());
    // At least one installed fallback covers the ideographs.
    EXPECT_NE(std::find(first.begin(), first.end(), "WenQuanYi Micro Hei"), first.end());
  });
}

// The browser's windows paint their first text while the plug-in's startup
// looks up its fonts on another thread; both enter fontconfig for the first
// time. Nothing orders the two threads but the library calls themselves, so
// under the thread sanitizer this fails unless every fontconfig call holds
// one lock.
TEST(SystemFonts, ThePaintersFontAndTheRenderersLookupsMayStartTogether) {
  bool installed = false;
  bool drawn = false;
  std::thread lookups([&] { installed = IsFontFamilyInstalled("DejaVu Sans"); });
  std::thread painter([&] {
    ovp::Frame frame(64, 24, 0xFFFFFFFFu);
    drawn = frame.DrawText("Back", 2, 18, 14, 0xFF000000u, 60);
  });
  lookups.join();
  painter.join();
  EXPECT_TRUE(installed);
  EXPECT_TRUE(drawn);
}

}  // namespace
}  // namespace lumetra
