// orvella-browser putting the wall in front of a person: the bundled sample
// gallery, the wall in a window of its own on a display, and the wall
// rendered off screen into a PNG (on a display, and with none at all).

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/browser_on_display.h"
#include "tests/support/busy_machine.h"
#include "tests/support/golden_image.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_home.h"
#include "tests/support/x_server.h"

namespace {

namespace fs = std::filesystem;

// The window the wall opens in, and how many pictures the gallery holds.
constexpr int kWallWidth = 1024;
constexpr int kWallHeight = 640;
constexpr size_t kGalleryItems = 40;
constexpr char kUnset[] = "\x01unset";

// The installed copy of the gallery beside the built program.
fs::path InstalledGallery() {
  return fs::path(ovtest::BuiltProgram("orvella-browser")).parent_path().parent_path() / "data" /
         "gallery";
}

std::vector<std::vector<std::string>> Lines(const std::string& out) {
  std::vector<std::vector<std::string>> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> fields(1);
    for (char c : line) {
      if (c == '\t')
        fields.emplace_back();
      else
        fields.back() += c;
    }
    lines.push_back(fields);
  }
  return lines;
}

std::string FileUrlPath(const std::string& url) {
  constexpr char kScheme[] = "file://";
  return url.rfind(kScheme, 0) == 0 ? url.substr(sizeof kScheme - 1) : std::string();
}

TEST(SampleGallery, ListsItsPicturesFromTheInstallation) {
  ovtest::TempHome home;
  const fs::path page = InstalledGallery() / "index.html";
  ASSERT_TRUE(fs::is_regular_file(page)) << page;
  ovtest::ProgramResult r =
      ovtest::RunProgram(ovtest::BrowserCommand({"--list-items", page.string()}));
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const auto lines = Lines(r.out);
  ASSERT_EQ(lines.size(), kGalleryItems) << r.out;
  std::set<std::string> titles;
  size_t thumbnails = 0;
  for (const auto& fields : lines) {
    ASSERT_EQ(fields.size(), 5u);
    SCOPED_TRACE(fields[1]);
    titles.insert(fields[1]);
    // Relative addresses resolve inside the installed gallery.
    const std::string picture = FileUrlPath(fields[2]);
    EXPECT_TRUE(fs::is_regular_file(picture)) << fields[2];
    EXPECT_NE(picture.find("/data/gallery/pictures/"), std::string::npos) << picture;
    if (!fields[3].empty()) {
      ++thumbnails;
      EXPECT_TRUE(fs::is_regular_file(FileUrlPath(fields[3]))) << fields[3];
    }
  }
  EXPECT_EQ(titles.size(), kGalleryItems) << "every picture has a title of its own";
  EXPECT_GT(thumbnails, kGalleryItems / 2);
  EXPECT_LT(thumbnails, kGalleryItems) << "some items leave the wall to scale the picture";
}

TEST(SampleGallery, PicturesAreRealImagesOfBothKindsWithinTheirBudget) {
  const fs::path pictures = InstalledGallery() / "pictures";
  uintmax_t bytes = 0;
  std::map<std::string, int> kinds;
  for (const auto& entry : fs::recursive_directory_iterator(InstalledGallery())) {
    if (entry.is_regular_file())
      bytes += entry.file_size();
  }
  for (const auto& entry : fs::directory_iterator(pictures)) {
    const std::string ext = entry.path().extension().string();
    ++kinds[ext];
    if (ext != ".png")
      continue;
    std::string error;
    auto image = ovtest::ReadPng(entry.path().string(), &error);
    ASSERT_TRUE(image) << entry.path() << ": " << error;
  }
  EXPECT_EQ(kinds[".jpg"] + kinds[".png"], static_cast<int>(kGalleryItems));
  EXPECT_GT(kinds[".jpg"], 0);
  EXPECT_GT(kinds[".png"], 0);
  EXPECT_LE(bytes, 1536u * 1024) << "the gallery stays small in the installation";
}

// orvella-browser's run on a private server (or with none): the exit code,
// what it said and the picture it wrote.
struct Shot {
  ovtest::ProgramResult result;
  std::optional<ovtest::RgbaImage> image;
  std::string bytes;  // the PNG file as written
};

Shot Screenshot(const std::map<std::string, std::string>& env, const std::string& frames) {
  ovtest::TempDir dir;
  const std::string file = (dir.path() / "wall.png").string();
  Shot shot;
  shot.result = ovtest::RunProgram(
      ovtest::BrowserCommand({"--screenshot", file, "--frames", frames}), env, 120);
  std::string error;
  if (fs::exists(file)) {
    shot.image = ovtest::ReadPng(file, &error);
    std::ifstream in(file, std::ios::binary);
    shot.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return shot;
}

void ExpectGalleryWall(const Shot& shot) {
  ASSERT_EQ(shot.result.exit_code, 0) << shot.result.out << shot.result.err;
  EXPECT_NE(shot.result.out.find("the wall shows the 40 items"), std::string::npos)
      << shot.result.out;
  ASSERT_TRUE(shot.image) << "no PNG was written";
  EXPECT_EQ(shot.image->width, kWallWidth);
  EXPECT_EQ(shot.image->height, kWallHeight);
  EXPECT_TRUE(ovtest::MatchesGolden("wall_gallery", *shot.image));
}

TEST(WallScreenshot, RendersTheGalleryOffScreenOnADisplay) {
  ovtest::TempHome home;
  ovtest::XServer server(1280, 800);
  ASSERT_TRUE(server.ok());
  ExpectGalleryWall(Screenshot({{"DISPLAY", server.display()}}, "60"));
}

TEST(WallScreenshot, RendersTheGalleryWithoutADisplay) {
  ovtest::TempHome home;
  ExpectGalleryWall(Screenshot({{"DISPLAY", kUnset}, {"WAYLAND_DISPLAY", kUnset}}, "60"));
}

TEST(WallScreenshot, WithoutADisplayAPlainRunWritesTheWallIntoTheWorkingFolder) {
  ovtest::TempHome home;
  ovtest::TempDir dir;
  std::vector<std::string> argv = {"/bin/sh", "-c", "cd \"$0\" && exec \"$@\"",
                                   dir.path().string()};
  for (const std::string& arg : ovtest::BrowserCommand({}))
    argv.push_back(arg);
  ovtest::ProgramResult r = ovtest::RunProgram(argv, {{"DISPLAY", kUnset}}, 120);
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("no display: the wall renders off screen into orvella-wall.png"),
            std::string::npos)
      << r.out;
  const auto image = ovtest::ReadPng((dir.path() / "orvella-wall.png").string());
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width, kWallWidth);
  EXPECT_EQ(image->height, kWallHeight);
}

TEST(WallScreenshot, DrawsTheSamePictureWhateverTheFrameClockTook) {
  // The frame clock is stepped, not read, and the picture waits for what it
  // shows: two runs on a machine kept busy, where pictures, layouts and
  // frames come at other moments each time, write the same file.
  ovtest::TempHome home;
  ovtest::BusyMachine load(std::chrono::seconds(240));
  const Shot first = Screenshot({{"DISPLAY", kUnset}}, "12");
  const Shot second = Screenshot({{"DISPLAY", kUnset}}, "12");
  ASSERT_GT(load.rounds(), 0u) << "the load never ran";
  ASSERT_EQ(first.result.exit_code, 0) << first.result.out << first.result.err;
  ASSERT_EQ(second.result.exit_code, 0) << second.result.out << second.result.err;
  ASSERT_TRUE(first.image && second.image) << "a run wrote no picture";
  EXPECT_TRUE(ovtest::MatchesImage("wall_twice", *first.image, *second.image));
  EXPECT_TRUE(first.bytes == second.bytes) << "the two runs wrote different files";
}

TEST(WallScreenshot, RefusesFramesWithoutAScreenshotAndBadCounts) {
  const std::vector<std::vector<std::string>> cases = {
      {"--frames", "10"}, {"--screenshot", "a.png", "--frames", "0"},
      {"--screenshot", "a.png", "--frames", "many"}, {"--screenshot"},
      {"--screenshot", "a.png", "--list-items", "http://127.0.0.1/feed"}};
  for (const auto& args : cases) {
    std::vector<std::string> argv = {ovtest::BuiltProgram("orvella-browser")};
    argv.insert(argv.end(), args.begin(), args.end());
    SCOPED_TRACE(args.back());
    ovtest::ProgramResult r = ovtest::RunProgram(argv);
    EXPECT_EQ(r.exit_code, 64);
    EXPECT_NE(r.err.find("--screenshot VALUE"), std::string::npos) << r.err;
  }
}

TEST(WallScreenshot, SaysWhenThePictureCannotBeWritten) {
  ovtest::TempHome home;
  ovtest::ProgramResult r = ovtest::RunProgram(
      ovtest::BrowserCommand({"--screenshot", "/nonexistent-folder/wall.png", "--frames", "1"}),
      {{"DISPLAY", kUnset}}, 120);
  EXPECT_EQ(r.exit_code, 8) << r.out << r.err;
  EXPECT_NE(r.err.find("cannot write /nonexistent-folder/wall.png"), std::string::npos) << r.err;
}

TEST(WallWindow, OpensTheGalleryWallInAWindowThatEndsTheRunWhenClosed) {
  ovtest::BrowserOnDisplay browser;
  ASSERT_TRUE(browser.ok());
  ovtest::XClient& client = browser.client();
  // The browser's window, shown, with the wall's window filling it.
  const unsigned long top = browser.WaitForWall();
  ASSERT_NE(top, 0u) << "no wall window appeared";
  const ovtest::XClient::Placement placed = client.Where(top);
  EXPECT_EQ(placed.width, kWallWidth);
  EXPECT_EQ(placed.height, kWallHeight);
  const std::vector<unsigned long> children = client.Children(top);
  ASSERT_FALSE(children.empty());
  const ovtest::XClient::Placement wall = client.Where(children.back());
  EXPECT_EQ(wall.width, kWallWidth);
  EXPECT_EQ(wall.height, kWallHeight);

  const std::optional<ovtest::ProgramResult> run = browser.Close(top);
  ASSERT_TRUE(run) << "closing the window did not end the run";
  const ovtest::ProgramResult& r = *run;
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("the wall shows the 40 items"), std::string::npos) << r.out;
  EXPECT_TRUE(client.TopLevelNamed("Orvella").empty());
}

}  // namespace
