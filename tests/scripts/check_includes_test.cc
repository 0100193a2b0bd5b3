/*
 * Runs scripts/check-includes as a separate program and judges it by its exit code and printed
 * lines. Write turns a map of paths and contents into a real folder, and Check starts the script
 * on it. The table test begins with kLayeredTree, which must pass untouched, and changes one file
 * per case, so whatever the script prints comes from that change. The last test runs the script on
 * the real source tree.
 */
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/run_program.h"
#include "tests/support/temp_home.h"

namespace ovtest {
namespace {

namespace fs = std::filesystem;

// A small source tree: file path -> contents.
using Tree = std::map<std::string, std::string>;

// Keys must be relative: joining an absolute path with operator/ would drop the root and write
// outside the temporary folder.
void Write(const fs::path& root, const Tree& tree) {
  for (const auto& [path, text] : tree) {
    // An ofstream does not create folders, so the parent has to exist first; a folder made for an
    // earlier entry is simply kept.
    fs::create_directories((root / path).parent_path());
    // The stream is a temporary, closed at the end of the statement, so the text is on disk before
    // the script starts.
    std::ofstream(root / path) << text;
  }
}

// The script comes from the source tree, but the tree it judges is the one passed as its argument.
ProgramResult Check(const fs::path& root) {
  return RunProgram({std::string(OV_SOURCE_DIR) + "/scripts/check-includes", root.string()});
}

// Includes that point down or sideways, library headers, and tests, which
// may include anything.
const Tree kLayeredTree = {
    {"platform/win32/user.h", "#include \"platform/com/unknown.h\"\n"},
    {"platform/com/unknown.h", "#include \"platform/win32/win_types.h\"\n"},
    {"platform/browser/main.cc", "#include \"common/class_ids.h\"\n#include <duktape.h>\n"},
    {"common/class_ids.h", "#include \"platform/com/com_types.h\"\n"},
    {"src/core/app/url.cc", "#include \"src/core/app/url.h\"\n#include \"platform/win32/user.h\"\n"},
    {"src/core/feeds/feed.cc", "#include \"src/core/service/log.h\"\n#include \"duktape.h\"\n"},
    {"src/core/feeds/feed.h", "#pragma once\n"},
    {"src/core/service/log.cc", "#include \"src/core/feeds/feed.h\"\n"},
    {"src/core/render/window.cc", "#include \"src/core/toolkit/layer.h\"\n"},
    {"src/core/toolkit/layer.cc", "#include \"src/core/render/window.h\"\n"},
    {"src/core/layout/element.cc",
     "#include \"src/core/toolkit/layer_2d.h\"\n#include \"src/core/render/atlas_font.h\"\n"},
    {"src/core/views/sidebar/menu.cc",
     "#include \"src/core/layout/style.h\"\n#include \"src/core/toolkit/button.h\"\n"},
    {"src/win/timer_win.cc", "#include \"src/core/app/timer.h\"\n#include \"platform/browser/page.h\"\n"},
    {"src/ie/host.cc", "#include \"src/win/timer_win.h\"\n#include \"src/core/views/wall_layer.h\"\n"},
    {"launcher/launch.cc", "#include \"launcher/launch.h\"\n"},
    {"tests/src/core/app/url_test.cc", "#include \"src/ie/host.h\"\n"},
};

// Both checks matter: a clean tree must give exit code 0 and also print nothing.
TEST(CheckIncludes, AcceptsIncludesThatPointDownOrSideways) {
  TempDir dir;
  Write(dir.path(), kLayeredTree);
  ProgramResult result = Check(dir.path());
  EXPECT_EQ(result.exit_code, 0) << result.out << result.err;
  EXPECT_EQ(result.out, "");
}

TEST(CheckIncludes, NamesTheLineOfEachIncludeThatBreaksTheLayers) {
  struct Case {
    const char* what;
    // Relative to the tree's root; it may name a file of kLayeredTree or a new one.
    const char* file;
    // The whole contents of the file, not an addition to what kLayeredTree has there.
    const char* text;
    const char* named;  // what the check must print first
  } cases[] = {
      {"core calls the host", "src/core/app/storage.cc",
       "#include \"src/core/app/storage.h\"\n\n#include \"src/ie/storage_ie.h\"\n",
       "src/core/app/storage.cc:3: #include \"src/ie/storage_ie.h\""},
      {"a feed reaches the UI", "src/core/feeds/item.cc", "#include \"src/core/views/wall_layer.h\"\n",
       "src/core/feeds/item.cc:1: #include \"src/core/views/wall_layer.h\""},
      {"the toolkit reaches the layout engine", "src/core/toolkit/layer.cc",
       "#include \"src/core/layout/node.h\"\n",
       "src/core/toolkit/layer.cc:1: #include \"src/core/layout/node.h\""},
      {"the toolkit reaches a view", "src/core/toolkit/layer.cc",
       "#include \"src/core/views/sidebar/sidebar_menu.h\"\n",
       "src/core/toolkit/layer.cc:1: #include \"src/core/views/sidebar/sidebar_menu.h\""},
      {"the renderer reaches the layout engine", "src/core/render/window.cc",
       "#include \"src/core/layout/text_style.h\"\n",
       "src/core/render/window.cc:1: #include \"src/core/layout/text_style.h\""},
      {"the layout engine reaches a controller", "src/core/layout/element.cc",
       "#include \"src/core/views/ui_controller.h\"\n",
       "src/core/layout/element.cc:1: #include \"src/core/views/ui_controller.h\""},
      {"a platform form reaches the host", "src/win/timer_win.cc",
       "  #  include \"src/ie/thread_queue_ie.h\"\n",
       "src/win/timer_win.cc:1: #  include \"src/ie/thread_queue_ie.h\""},
      {"the platform reaches src", "platform/browser/main.cc", "#include \"src/ie/class_ids.h\"\n",
       "platform/browser/main.cc:1: #include \"src/ie/class_ids.h\""},
      {"the core sees the browser stand-in", "src/core/render/text.cc",
       "#include \"platform/browser/page.h\"\n",
       "src/core/render/text.cc:1: #include \"platform/browser/page.h\""},
      {"the launcher shares code", "launcher/launch.cc", "#include \"platform/win32/shell.h\"\n",
       "launcher/launch.cc:1: #include \"platform/win32/shell.h\""},
      {"a relative include up", "src/core/app/dom_loader.cc",
       "#include \"../feeds/feed.h\"\n", "src/core/app/dom_loader.cc:1: #include \"../feeds/feed.h\""},
      {"a folder the table does not know", "src/extra/tool.cc", "#include \"src/core/app/url.h\"\n",
       "src/extra/tool.cc:1: #include \"src/core/app/url.h\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    // A copy for each case, so one case's bad include cannot show up in the next.
    Tree tree = kLayeredTree;
    // Replaces the entry when the path is already there, as for src/core/toolkit/layer.cc, and
    // adds one otherwise, as for src/extra/tool.cc.
    tree[c.file] = c.text;
    Write(dir.path(), tree);
    ProgramResult result = Check(dir.path());
    EXPECT_EQ(result.exit_code, 1) << result.out << result.err;
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The added "  (" makes sure the include ends where expected; what follows the bracket is not
    // compared. It also rules out empty output, for which the newline check below would hold, as
    // both its sides wrap to npos.
    EXPECT_EQ(result.out.rfind(std::string(c.named) + "  (", 0), 0u) << result.out;
    // Only that line is named.
    EXPECT_EQ(result.out.find('\n'), result.out.size() - 1) << result.out;
  }
}

TEST(CheckIncludes, TheSourceTreeKeepsItsLayers) {
  // The whole tree: on a busy machine that takes more than the usual minute.
  ProgramResult result =
      RunProgram({std::string(OV_SOURCE_DIR) + "/scripts/check-includes"}, {}, 240);
  // The output goes into the failure message, so a broken layer in the real tree is named in the
  // test log.
  EXPECT_EQ(result.exit_code, 0) << result.out << result.err;
}

}  // namespace
}  // namespace ovtest
