// orvella-browser putting the wall in front of a person: the bundled sample
// gallery, its wall in the browser's window on a display, and the wall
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

#include "platform/browser/browser_window.h"
#include "tests/support/browser_on_display.h"
#include "tests/support/busy_machine.h"
#include "tests/support/golden_image.h"
#include "tests/support/image_files.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_home.h"
#include "tests/support/test_data.h"
#include "tests/support/test_http_server.h"
#include "tests/support/wall_on_screen.h"
#include "tests/support/x_server.h"

namespace {

namespace fs = std::filesystem;

// The window the wall opens in, and how many pictures the gallery holds:
// its own, and the system's shared photographs (by their own addresses).
constexpr int kWallWidth = 1024;
constexpr int kWallHeight = 640;
constexpr size_t kGalleryPictures = 40;
constexpr size_t kGalleryItems = 68;
constexpr char kPhotographs[] = "/usr/share/backgrounds/mate/";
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
  ovtest::InstalledHome home;
  const fs::path page = InstalledGallery() / "index.html";
  ASSERT_TRUE(fs::is_regular_file(page)) << page;
  ovtest::ProgramResult r =
      ovtest::RunProgram(ovtest::BrowserCommand({"--list-items", page.string()}));
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const auto lines = Lines(r.out);
  ASSERT_EQ(lines.size(), kGalleryItems) << r.out;
  std::set<std::string> titles;
  size_t own = 0, photographs = 0, scaled = 0;
  for (const auto& fields : lines) {
    ASSERT_EQ(fields.size(), 5u);
    SCOPED_TRACE(fields[1]);
    titles.insert(fields[1]);
    // Relative addresses resolve inside the installed gallery.
    const std::string picture = FileUrlPath(fields[2]);
    EXPECT_TRUE(fs::is_regular_file(picture)) << fields[2];
    own += picture.find("/data/gallery/pictures/") != std::string::npos;
    photographs += picture.rfind(kPhotographs, 0) == 0;
    // Every cell has a picture at the thumbnail size: its thumbnail, or the
    // picture itself scaled.
    ASSERT_FALSE(fields[3].empty());
    if (fields[3] == fields[2]) {
      ++scaled;
    } else {
      EXPECT_NE(fields[3].find("/data/gallery/thumbnails/"), std::string::npos) << fields[3];
      EXPECT_TRUE(fs::is_regular_file(FileUrlPath(fields[3]))) << fields[3];
    }
  }
  EXPECT_EQ(titles.size(), kGalleryItems) << "every picture has a title of its own";
  EXPECT_EQ(own, kGalleryPictures);
  EXPECT_EQ(photographs, kGalleryItems - kGalleryPictures);
  EXPECT_GT(scaled, photographs) << "some of its own pictures have no thumbnail either";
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
  EXPECT_EQ(kinds[".jpg"] + kinds[".png"], static_cast<int>(kGalleryPictures));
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
  EXPECT_NE(shot.result.out.find("the wall shows the 68 items"), std::string::npos)
      << shot.result.out;
  ASSERT_TRUE(shot.image) << "no PNG was written";
  EXPECT_EQ(shot.image->width, kWallWidth);
  EXPECT_EQ(shot.image->height, kWallHeight);
  EXPECT_TRUE(ovtest::MatchesGolden("wall_gallery", *shot.image));
}

// Pictures of every kind a person has, good and bad, with their names and
// content types.
struct Picture {
  std::string name;
  std::string type;
  std::string bytes;
};

// The formats of the second decoder path first, so that the wall's first
// cells show them; each picture its own turn of four colours.
std::vector<Picture> EveryKindOfPicture() {
  auto quadrants = [](int w, int h, int turn) {
    return [w, h, turn](int x, int y) {
      static const ovtest::Rgba kColours[] = {
          {220, 30, 30}, {30, 200, 40}, {240, 230, 40}, {30, 40, 220}};
      const int quadrant = (y < h / 2 ? 0 : 3) ^ (x < w / 2 ? 0 : 1);
      return kColours[(quadrant + turn) % 4];
    };
  };
  auto fixture = [](const std::string& name) { return ovtest::ReadTestData("images/" + name); };
  const std::string baseline = ovtest::EncodeJpeg(600, 400, quadrants(600, 400, 0), 90);
  return {
      {"photo.bmp", "image/bmp", ovtest::EncodeBmp(300, 200, quadrants(300, 200, 1))},
      {"photo.tif", "image/tiff", ovtest::EncodeTiff(300, 200, quadrants(300, 200, 2))},
      {"shot.dng", "image/x-adobe-dng",
       ovtest::EncodeDng(384, 256, ovtest::EncodeJpeg(320, 213, quadrants(320, 213, 3)), 320, 213)},
      {"icon.ico", "image/x-icon", ovtest::EncodeIco(48, quadrants(48, 48, 1))},
      {"truncated.jpg", "image/jpeg", baseline.substr(0, baseline.size() / 2)},
      {"baseline.jpg", "image/jpeg", baseline},
      {"notes.jpg", "image/jpeg", "just some words, no picture"},
      {"bomb.png", "image/png", fixture("bomb_60000.png")},
      {"progressive.jpg", "image/jpeg", fixture("jpeg_progressive.jpg")},
      {"cmyk.jpg", "image/jpeg", fixture("jpeg_cmyk.jpg")},
      {"gray.jpg", "image/jpeg", fixture("jpeg_gray.jpg")},
      {"gray16.png", "image/png", fixture("png_gray16.png")},
      {"interlaced.png", "image/png", fixture("png_interlaced.png")},
      {"alpha.png", "image/png", fixture("png_alpha.png")},
      {"animated.gif", "image/gif", fixture("gif_animated.gif")},
      {"lossy.webp", "image/webp", fixture("webp_lossy.webp")},
      {"alpha.webp", "image/webp", fixture("webp_alpha.webp")},
      {"panorama.png", "image/png", ovtest::EncodePng(6000, 100, quadrants(6000, 100, 2))},
      {"strip.png", "image/png", ovtest::EncodePng(100, 6000, quadrants(100, 6000, 3))},
  };
}

// The wall orvella-browser renders off screen for |target| (a folder or a
// feed's address) matches its golden |golden|.
void ExpectWallOf(const std::string& target, const std::string& golden) {
  ovtest::TempDir out;
  const std::string file = (out.path() / "wall.png").string();
  ovtest::ProgramResult r = ovtest::RunProgram(
      ovtest::BrowserCommand({"--screenshot", file, "--frames", "60", target}),
      {{"DISPLAY", kUnset}}, 120);
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  const auto image = ovtest::ReadPng(file);
  ASSERT_TRUE(image);
  EXPECT_TRUE(ovtest::MatchesGolden(golden, *image));
}

// Every picture of a local folder that the folder lists (the common image
// and camera raw types) shows on its wall; those that are no picture stay
// empty cells, and an icon is not listed.
TEST(WallScreenshot, ShowsEveryKindOfPictureOfALocalFolder) {
  ovtest::InstalledHome home;
  ovtest::TempDir folder;
  // The pictures of the second path, a good and a cut-short JPEG, and a
  // file that is no picture: as many as the wall shows at once.
  const std::vector<Picture> pictures = EveryKindOfPicture();
  for (size_t i : {0, 1, 2, 3, 4, 5, 7})
    ASSERT_TRUE(ovtest::WriteBytes((folder.path() / pictures[i].name).string(), pictures[i].bytes));
  ExpectWallOf(folder.path().string(), "wall_local_folder_formats");
}

// The same pictures from a feed, each served with its content type.
TEST(WallScreenshot, ShowsEveryKindOfPictureOfAFeed) {
  ovtest::InstalledHome home;
  ovtest::TestHttpServer server;
  std::string feed =
      "<?xml version='1.0'?><rss version='2.0' xmlns:media='http://search.yahoo.com/mrss/'>"
      "<channel><title>Pictures</title>";
  for (const Picture& p : EveryKindOfPicture()) {
    server.Route("/p/" + p.name, ovtest::TestHttpServer::Response::Text(p.bytes, p.type));
    const std::string url = server.Url("/p/" + p.name);
    feed += "<item><title>" + p.name + "</title><guid>" + p.name + "</guid><media:content url='" +
            url + "' type='" + p.type + "'/><media:thumbnail url='" + url + "'/></item>";
  }
  feed += "</channel></rss>";
  server.Route("/feed.xml", ovtest::TestHttpServer::Response::Text(feed, "application/rss+xml"));
  ExpectWallOf(server.Url("/feed.xml"), "wall_feed_formats");
}

TEST(WallScreenshot, RendersTheGalleryOffScreenOnADisplay) {
  ovtest::InstalledHome home;
  ovtest::XServer server(1280, 800);
  ASSERT_TRUE(server.ok());
  ExpectGalleryWall(Screenshot({{"DISPLAY", server.display()}}, "60"));
}

TEST(WallScreenshot, RendersTheGalleryWithoutADisplay) {
  ovtest::InstalledHome home;
  ExpectGalleryWall(Screenshot({{"DISPLAY", kUnset}, {"WAYLAND_DISPLAY", kUnset}}, "60"));
}

TEST(WallScreenshot, WithoutADisplayAPlainRunWritesTheWallIntoTheWorkingFolder) {
  ovtest::InstalledHome home;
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
  ovtest::InstalledHome home;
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
  ovtest::InstalledHome home;
  ovtest::ProgramResult r = ovtest::RunProgram(
      ovtest::BrowserCommand({"--screenshot", "/nonexistent-folder/wall.png", "--frames", "1"}),
      {{"DISPLAY", kUnset}}, 120);
  EXPECT_EQ(r.exit_code, 8) << r.out << r.err;
  EXPECT_NE(r.err.find("cannot write /nonexistent-folder/wall.png"), std::string::npos) << r.err;
}

TEST(WallWindow, TheGallerysWallFillsTheBrowsersContentAndClosingTheWindowEndsTheRun) {
  ovtest::BrowserOnDisplay browser;
  ASSERT_TRUE(browser.ok());
  ovtest::XClient& client = browser.client();
  // The browser's window, shown, with the gallery's wall filling all of it
  // below the toolbar.
  const unsigned long top = browser.WaitForWall();
  ASSERT_NE(top, 0u) << "no browser window with a wall appeared";
  const ovtest::XClient::Placement placed = client.Where(top);
  const ovtest::WallOnScreen wall(client);
  ASSERT_TRUE(wall.ok());
  EXPECT_EQ(wall.window_width(), placed.width);
  EXPECT_EQ(wall.window_height(), placed.height - ovp::BrowserWindow::kToolbarHeight);
  // Nothing else of the program's lies on the screen.
  for (unsigned long other : client.Children(client.Root()))
    EXPECT_TRUE(other == top || !client.Where(other).viewable) << "a window beside the browser's";

  const std::optional<ovtest::ProgramResult> run = browser.Close(top);
  ASSERT_TRUE(run) << "closing the window did not end the run";
  const ovtest::ProgramResult& r = *run;
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("launching the wall"), std::string::npos) << r.out;
  EXPECT_TRUE(client.TopLevelNamed("Orvella browser").empty());
}

}  // namespace
