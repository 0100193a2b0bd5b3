/*
 * Checks the UIParts singleton against two kinds of description: the installed data folder, where
 * the names the interface uses must resolve to rectangles inside the atlas, and small texts
 * written to a temporary file and selected by a setting override. Both fixtures load by calling
 * ResetPath and then Load on the application thread. The singleton outlives a test, so the second
 * fixture loads the installed description again when it is destroyed. The names to look up are a
 * fixed table joined with literals scanned from the source tree at run time.
 */
#include "src/core/toolkit/uiparts/ui_parts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "src/core/app/settings_override.h"
#include "src/core/app/utf.h"
#include "tests/support/app_thread.h"
#include "tests/support/temp_home.h"
#include "tests/support/test_resource_folder.h"

namespace lumetra {
namespace {

using ovtest::RunOnAppThread;
using ovtest::RunOnAppThreadAndFlush;

// The names the interface asks the atlas for by literal, beside those the
// source passes to GetPart or names as an atlas icon.
constexpr const char* kInterfaceParts[] = {
    "ab.clicktoexit", "ab.enable", "ab.enable.dn", "ab.feedback", "ab.feedback.dn", "ab.share",
    "ab.share.dn", "ab.website", "ab.website.dn", "button.down", "button.up", "cell.glow",
    "cell.shadow", "checkbox", "checkbox.checked", "field.innershadow", "focus.border",
    "icon.close", "icon.close.dn", "icon.discover", "icon.loading", "icon.loggedin",
    "icon.notfound", "icon.search", "icon.sentmail", "icon.servererr", "listview.sel.bg",
    "ln.bg", "ln.detail.bg", "ln.detail.fs", "ln.detail.fs.dn", "ln.detail.tab",
    "ln.detail.tab.dn", "ln.help", "ln.help.dn", "ln.login", "ln.login.dn", "ln.logo",
    "ln.logo.dn", "ln.logout", "ln.logout.dn", "ln.mode.wall", "ln.mode.wall.dn", "ln.next",
    "ln.next.dn", "ln.pageskip", "ln.pageskip.dn", "ln.pause", "ln.pause.dn", "ln.play",
    "ln.play.dn", "ln.prefs", "ln.prefs.dn", "ln.prev", "ln.prev.dn", "ln.scroll.left",
    "ln.scroll.left.dn", "ln.scroll.nub", "ln.sep", "ln.shadow", "ln.slideshow",
    "ln.slideshow.dn", "ln.wall.fs", "ln.wall.fs.dn", "ln.wall.tab", "ln.wall.tab.dn",
    "login.orvellalogo", "login.textfield.bg", "mail.thread.preview.border", "media.remove.x",
    "msg.recipient.bg", "msg.recipient.bg.hover", "msg.recipient.x", "panel.bg.popup",
    "panel.bg.window", "panel.divider", "panel.resize", "panel.scroll.bar", "panel.scroll.up",
    "panel.scroll.up.dn", "pb.mini.l", "pb.mini.l.on", "pb.mini.m", "pb.mini.m.on",
    "pb.mini.r", "pb.mini.r.on", "progress.glow", "progress.left", "progress.mid", "sa.arrow",
    "sa.arrow.16", "sa.bg", "sa.orvella", "search.bg", "search.lcap", "search.lcap.dn",
    "search.menu.bg", "search.rcap", "sidebar.arrow.down", "sidebar.arrow.r",
    "sidebar.arrow.up", "sidebar.arrow.up.dn", "sidebar.bg", "sidebar.capsule.bg",
    "sidebar.discover", "sidebar.item.folder", "sidebar.local", "sidebar.places",
    "sidebar.sel.bottom", "sidebar.sel.mid", "sidebar.sel.top", "sidebar.shopping",
    "sidebar.submenu.sel", "status.panel.bg", "tt.back", "un.back", "un.back.dn", "un.bg",
    "un.search.live", "un.search.sel", "un.search.shopping", "un.search.smugmug",
};

// Every literal the source hands to GetPart("…") or SearchProviderIcon::UiPart(u"…").
std::set<std::string> PartNamesInSource() {
  // Group 1 is the name between the quotes. The closing bracket must follow the literal, so
  // GetPart("tt.back") yields tt.back, while GetPart(name) or a literal joined to something else
  // is passed over. Such names have to be listed in kInterfaceParts to be checked.
  const std::regex use(R"((?:GetPart|UiPart)\(\s*u?"([^"]+)\"\s*\))");
  std::set<std::string> names;
  const std::filesystem::path src = std::filesystem::path(OV_SOURCE_DIR) / "src";
  // The scan reads the source tree while the test runs. A missing src folder makes this iterator
  // throw, so it cannot pass for an empty result.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(src)) {
    const auto ext = entry.path().extension();
    if (!entry.is_regular_file() || (ext != ".cc" && ext != ".h"))
      continue;
    std::ifstream in(entry.path());
    std::stringstream text;
    text << in.rdbuf();
    // The match iterators point into this string, so it needs a name and must live through the
    // loop. Holding the whole file in one string also lets a call that is broken over two lines
    // match, as \s accepts a line break.
    const std::string body = text.str();
    for (std::sregex_iterator it(body.begin(), body.end(), use), end; it != end; ++it)
      names.insert((*it)[1].str());
  }
  return names;
}

class InstalledAtlasTest : public testing::Test {
 protected:
  // The members are initialised before this body runs, so the resource folder is set up before
  // Load, and the result stored in loaded is not overwritten by its initialiser.
  InstalledAtlasTest() {
    RunOnAppThread([&] {
      UIParts::Instance().ResetPath();
      loaded = UIParts::Instance().Load();
    });
  }
  // The empty task is run for the flush that follows it. This happens while folder still exists,
  // because members are destroyed after the destructor's body.
  ~InstalledAtlasTest() override {
    RunOnAppThreadAndFlush([] {});
  }

  ovtest::TestResourceFolder folder{Utf8ToWideString(OV_SOURCE_DIR "/data/")};
  bool loaded = false;
};

TEST_F(InstalledAtlasTest, EveryNameTheInterfaceUsesHasAPartInsideTheAtlas) {
  // A failed load stops here with one failure, before the names are looked up.
  ASSERT_TRUE(loaded);
  std::set<std::string> names(std::begin(kInterfaceParts), std::end(kInterfaceParts));
  const std::set<std::string> in_source = PartNamesInSource();
  // A wrong path or a pattern that matches nothing would otherwise quietly shrink the test to the
  // fixed table.
  EXPECT_FALSE(in_source.empty());
  names.insert(in_source.begin(), in_source.end());
  RunOnAppThreadAndFlush([&] {
    for (const std::string& name : names) {
      SCOPED_TRACE(name);
      const BitmapImage image = UIParts::Instance().GetPart(name);
      // ASSERT leaves the lambda, so the first name without a loaded bitmap ends the loop. The
      // EXPECT lines below let the loop go on to the next name.
      ASSERT_TRUE(image.bitmap);
      ASSERT_EQ(image.bitmap->state(), Bitmap::kLoaded);
      EXPECT_GT(image.width, 0);
      EXPECT_GT(image.height, 0);
      // The array holds x and y pairs in pixels, with y growing downwards. A part 10 wide and 4
      // high whose upper left corner is at (20, 30) has 20,34, 30,34, 30,30, 20,30: uv[2] - uv[0]
      // is 10 and uv[1] - uv[7] is 4.
      const float* uv = image.quad.uv;
      // Upright parts: ll, lr, ur, ul span exactly the drawn size, inside
      // the atlas.
      EXPECT_FALSE(image.transposed);
      EXPECT_EQ(uv[2] - uv[0], image.width);
      EXPECT_EQ(uv[1] - uv[7], image.height);
      EXPECT_EQ(uv[4], uv[2]);
      EXPECT_EQ(uv[5], uv[7]);
      EXPECT_EQ(uv[6], uv[0]);
      EXPECT_EQ(uv[3], uv[1]);
      // The checks above tie the four corners to one upright rectangle, so its smallest x and y
      // and its largest x and y are enough to place the whole part inside the bitmap.
      EXPECT_GE(uv[0], 0);
      EXPECT_GE(uv[7], 0);
      EXPECT_LE(uv[2], image.bitmap->native_width());
      EXPECT_LE(uv[1], image.bitmap->native_height());
    }
  });
}

TEST_F(InstalledAtlasTest, PartsShareTheOneAtlasBitmap) {
  RunOnAppThreadAndFlush([&] {
    const BitmapImage a = UIParts::Instance().GetPart("tt.back");
    const BitmapImage b = UIParts::Instance().GetPart("ln.bg");
    // Two missing bitmaps would compare equal as well, so the first must be known to exist before
    // the comparison means anything.
    ASSERT_TRUE(a.bitmap);
    EXPECT_EQ(a.bitmap, b.bitmap);
    EXPECT_FALSE(UIParts::Instance().GetPart("no.such.part").bitmap);
  });
}

// A description of our own, read through the "UIParts"/"File" override.
class OwnDescriptionTest : public testing::Test {
 protected:
  // The override is cleared before the reload; otherwise Load would go by the temporary file again
  // and later tests would find this test's parts in the singleton.
  ~OwnDescriptionTest() override {
    RunOnAppThreadAndFlush([] {
      ClearSettingOverrides();
      UIParts::Instance().ResetPath();
      UIParts::Instance().Load();
    });
  }

  bool LoadText(const std::string& text) {
    const auto path = dir.path() / "parts.tpb";
    // The stream is a temporary that is closed at the end of this statement, so the text is on
    // disk before Load opens the file.
    std::ofstream(path) << text;
    SetSettingOverride(u"UIParts", u"File", Utf8ToWideString(path.string()));
    bool ok = false;
    RunOnAppThread([&] {
      UIParts::Instance().ResetPath();
      ok = UIParts::Instance().Load();
    });
    return ok;
  }

  BitmapImage Part(const std::string& name) {
    BitmapImage image;
    // The local is captured by reference, which relies on RunOnAppThread returning after the task
    // has run. An unknown name gives an image equal to BitmapImage{}.
    RunOnAppThread([&] { image = UIParts::Instance().GetPart(name); });
    return image;
  }

  // The atlas bitmap is kept by name once decoded, so every test finds the
  // same installed one.
  ovtest::TestResourceFolder folder{Utf8ToWideString(OV_SOURCE_DIR "/data/")};
  ovtest::TempDir dir;
};

TEST_F(OwnDescriptionTest, RecordsGiveCornersSizeAndTransposeInFileOrder) {
  ASSERT_TRUE(LoadText(R"(
    uiparts_records { name: "a" tc { llx: 1 lly: 2 lrx: 3 lry: 4 urx: 5 ury: 6 ulx: 7 uly: 8 }
                      size { w: 9 h: 10 } transpose: true }
    uiparts_records { name: "a" size { w: 99 h: 99 } }
    uiparts_records { name: "bare" }
    uiparts_records { name: "ln.bg" size { w: 4 h: 5 } }
  )"));
  // The name stands in two records and the first one wins: the size is 9 by 10, not 99 by 99. The
  // corners llx to uly fill the quad in the order they are written, 1 to 8.
  const BitmapImage a = Part("a");
  EXPECT_EQ(a.quad, (TextureQuad{{1, 2, 3, 4, 5, 6, 7, 8}}));
  EXPECT_EQ(a.width, 9);
  EXPECT_EQ(a.height, 10);
  EXPECT_TRUE(a.transposed);

  // A record with nothing but a name is accepted, and what it leaves out reads as zero or false.
  const BitmapImage bare = Part("bare");
  EXPECT_EQ(bare.quad, TextureQuad{});
  EXPECT_EQ(bare.width, 0);
  EXPECT_EQ(bare.height, 0);
  EXPECT_FALSE(bare.transposed);

  // The installed description has this name too, so a width of 4 shows that the loaded text
  // replaced it. The lookup respects case, hence no part for "Ln.bg".
  EXPECT_EQ(Part("ln.bg").width, 4);
  EXPECT_EQ(Part("Ln.bg"), BitmapImage{});
}

TEST_F(OwnDescriptionTest, UnreadableOrBrokenDescriptionLeavesNoParts) {
  struct Case {
    const char* what;
    const char* text;
  } cases[] = {
      {"not text format", "uiparts_records { size { w: oops } name: \"a\" }"},
      {"unknown field", "parts { name: \"a\" }"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // One text puts a word where a number belongs, the other uses a field name the format does not
    // have. Either error rejects the whole text, so the name "a" it contains is not found
    // afterwards.
    EXPECT_FALSE(LoadText(c.text));
    EXPECT_EQ(Part("a"), BitmapImage{});
  }
  SetSettingOverride(u"UIParts", u"File", Utf8ToWideString((dir.path() / "missing").string()));
  // Starting from true means the check at the end passes only if Load really ran and returned
  // false.
  bool ok = true;
  RunOnAppThread([&] {
    UIParts::Instance().ResetPath();
    ok = UIParts::Instance().Load();
    EXPECT_TRUE(UIParts::Instance().IsEmpty());
  });
  EXPECT_FALSE(ok);
}

}  // namespace
}  // namespace lumetra
