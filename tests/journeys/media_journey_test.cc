// What a person sees of a web page's pictures, through the built program on
// a private display: the wall of its feed, the full picture of a cell in the
// detail view, the next one, the slideshow, and the way back to the wall;
// and a feed whose items carry a picture but no thumbnail. The pictures come
// from the loopback server, whose log says what was fetched.

#include <X11/keysym.h>

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/browser_on_display.h"
#include "tests/support/golden_image.h"
#include "tests/support/image_files.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_home.h"
#include "tests/support/test_http_server.h"
#include "tests/support/wall_on_screen.h"

namespace {

using ovtest::RgbaImage;
using ovtest::TestHttpServer;
using ovtest::WallOnScreen;

constexpr int kItems = 6;
constexpr int kSquare = 40;

// Each item's full picture is a chequerboard of its colour and white; its
// thumbnail is one flat colour of its own, so that what a cell or the view
// shows tells which picture it is and whether it is the full one.
struct Colours {
  ovtest::Rgba full, thumb;
};
constexpr Colours kColours[kItems] = {
    {{200, 40, 40}, {70, 20, 20}},  {{40, 160, 60}, {20, 70, 30}},  {{40, 80, 200}, {20, 30, 80}},
    {{210, 160, 30}, {80, 60, 10}}, {{150, 50, 170}, {60, 20, 70}}, {{30, 160, 160}, {10, 60, 60}},
};

std::string FullPicture(int item, int width, int height) {
  const ovtest::Rgba colour = kColours[item].full;
  return ovtest::EncodeJpeg(width, height, [colour](int x, int y) {
    return (x / kSquare + y / kSquare) % 2 ? ovtest::Rgba{255, 255, 255} : colour;
  });
}

std::string Thumbnail(int item) {
  const ovtest::Rgba colour = kColours[item].thumb;
  return ovtest::EncodeJpeg(160, 120, [colour](int, int) { return colour; });
}

std::string Path(const char* folder, int item) {
  return std::string("/") + folder + "/" + std::to_string(item + 1) + ".jpg";
}

// How each item names its picture.
enum class Kind { kContentAndThumbnail, kContentOnly, kEnclosure };

// A page whose feed lists the items; the full pictures are |width| by
// |height|.
void ServeFeed(TestHttpServer& server, const std::vector<Kind>& kinds, int width, int height) {
  std::string feed =
      "<?xml version='1.0'?><rss version='2.0' xmlns:media='http://search.yahoo.com/mrss/'>"
      "<channel><title>Harbour</title>";
  for (int i = 0; i < static_cast<int>(kinds.size()); ++i) {
    const std::string full = Path("full", i).substr(1);
    feed += "<item><title>Picture " + std::to_string(i + 1) + "</title><guid>p" +
            std::to_string(i + 1) + "</guid>";
    if (kinds[i] == Kind::kEnclosure) {
      feed += "<enclosure url='" + full + "' type='image/jpeg' length='1'/>";
    } else {
      feed += "<media:content url='" + full + "' type='image/jpeg' width='" +
              std::to_string(width) + "' height='" + std::to_string(height) + "'/>";
    }
    if (kinds[i] == Kind::kContentAndThumbnail)
      feed +=
          "<media:thumbnail url='" + Path("thumb", i).substr(1) + "' width='160' height='120'/>";
    feed += "</item>";
    server.Route(Path("full", i),
                 TestHttpServer::Response::Text(FullPicture(i, width, height), "image/jpeg"));
    server.Route(Path("thumb", i), TestHttpServer::Response::Text(Thumbnail(i), "image/jpeg"));
  }
  feed += "</channel></rss>";
  server.Route("/feed.xml", TestHttpServer::Response::Text(feed, "application/rss+xml"));
  server.Route("/photos.html",
               TestHttpServer::Response::Text(
                   "<html><head><title>Harbour</title><link rel='alternate' "
                   "type='application/rss+xml' href='feed.xml'></head><body></body></html>",
                   "text/html"));
}

// The middle of the view, clear of the bars and the side menu: where the
// detail view's picture and the wall's selected cell lie (in the window's
// coordinates, whatever part of it the screen shows).
RgbaImage Middle(const WallOnScreen& wall, const RgbaImage& shot) {
  return ovtest::Crop(shot, wall.window_width() / 2 - 320, wall.window_height() / 2 - 220, 640,
                      400);
}

// The wall between the side menu, the search field and the lower bar, in
// the part of the window the screen shows however the window lies.
RgbaImage WallArea(const RgbaImage& shot) {
  return ovtest::Crop(shot, 130, 150, 1100, 540);
}

// Pixels of the item's full picture (its colour) in |image|.
int FullPixels(const RgbaImage& image, int item) {
  const ovtest::Rgba c = kColours[item].full;
  return ovtest::FindColour(image, c.r, c.g, c.b).count;
}

// Another item's cell is in view (its thumbnail or its picture), larger
// than the detail view's thumbstrip shows one: the wall.
bool OtherCellsShown(const RgbaImage& shot, int item) {
  constexpr int kCell = 15000;
  for (int i = 0; i < kItems; ++i) {
    const ovtest::Rgba t = kColours[i].thumb;
    if (i != item &&
        (FullPixels(shot, i) > kCell || ovtest::FindColour(shot, t.r, t.g, t.b, 8).count > kCell))
      return true;
  }
  return false;
}

// The detail view with the full picture of |item|: its colour and white,
// both in large parts of the middle, and no other cell.
bool ShowsInDetail(const WallOnScreen& wall, const RgbaImage& shot, int item) {
  const RgbaImage middle = Middle(wall, shot);
  const int area = middle.width * middle.height;
  return FullPixels(middle, item) > area / 4 &&
         ovtest::FindColour(middle, 255, 255, 255).count > area / 4 && !OtherCellsShown(shot, item);
}

// The item whose full picture the detail view shows, or -1.
int ShownItem(const WallOnScreen& wall, const RgbaImage& shot) {
  for (int i = 0; i < kItems; ++i) {
    if (ShowsInDetail(wall, shot, i))
      return i;
  }
  return -1;
}

// Escape from the detail view of |item|: every picture of the way back
// shows the item's picture large (never a blank cell), up to the wall at
// rest, which is returned; empty when a shot lacked the picture or the
// wall did not come to rest.
RgbaImage BackToTheWall(WallOnScreen& wall, int item) {
  wall.Press(XK_Escape);
  int shots = 0;
  const RgbaImage back =
      wall.SteadyShot([item](const RgbaImage& shot) { return OtherCellsShown(shot, item); },
                      std::chrono::seconds(60),
                      [&](const RgbaImage& shot) {
                        ++shots;
                        const bool shown = FullPixels(shot, item) > 20000;
                        EXPECT_TRUE(shown) << "shot " << shots << " after Escape lacks the picture";
                        return shown;
                      });
  return back;
}

TEST(MediaJourney, AWebPagesFullPicturesInTheDetailViewTheSlideshowAndBack) {
  TestHttpServer server;
  ServeFeed(server, std::vector<Kind>(kItems, Kind::kContentAndThumbnail), 800, 600);
  ovtest::BrowserOnDisplay browser({"--launch", server.Url("/photos.html")});
  ASSERT_TRUE(browser.ok());
  WallOnScreen wall(browser.client());
  ASSERT_TRUE(wall.ok()) << "no wall was shown";

  // The wall of the feed's thumbnails; no full picture is fetched for it.
  for (int i = 0; i < kItems; ++i)
    ASSERT_TRUE(server.WaitForRequests(Path("thumb", i))) << "thumbnail " << i + 1;
  const auto thumbnails_shown = [](const RgbaImage& shot) {
    for (int i : {0, 1, 2}) {
      const ovtest::Rgba c = kColours[i].thumb;
      if (ovtest::FindColour(shot, c.r, c.g, c.b, 8).count < 5000)
        return false;
    }
    return true;
  };
  const RgbaImage thumbnails = wall.SteadyShot(thumbnails_shown);
  ASSERT_FALSE(thumbnails.pixels.empty()) << "the wall never showed its thumbnails";
  for (int i = 0; i < kItems; ++i)
    EXPECT_TRUE(server.RequestsFor(Path("full", i)).empty()) << "full picture " << i + 1;

  // A click selects the second cell: it zooms and loads its full picture.
  const ovtest::ColourSpot second = ovtest::FindColour(thumbnails, kColours[1].thumb.r,
                                                       kColours[1].thumb.g, kColours[1].thumb.b, 8);
  wall.Click(second.x, second.y);
  ASSERT_TRUE(server.WaitForRequests(Path("full", 1))) << "the selected cell loaded nothing";

  // Enter: the full picture fills the view, sharp (the chequerboard the
  // thumbnail does not have).
  wall.Press(XK_Return);
  const RgbaImage detail =
      wall.SteadyShot([&](const RgbaImage& shot) { return ShowsInDetail(wall, shot, 1); });
  ASSERT_FALSE(detail.pixels.empty()) << "the detail view did not show the full picture";
  EXPECT_TRUE(ovtest::MatchesGolden("journey_detail_full_picture", Middle(wall, detail)));

  // Right: the next item's full picture.
  wall.Press(XK_Right);
  ASSERT_TRUE(server.WaitForRequests(Path("full", 2))) << "Right fetched no next picture";
  const RgbaImage next =
      wall.SteadyShot([&](const RgbaImage& shot) { return ShowsInDetail(wall, shot, 2); });
  ASSERT_FALSE(next.pixels.empty()) << "Right did not show the next full picture";
  EXPECT_TRUE(ovtest::MatchesGolden("journey_detail_next_picture", Middle(wall, next)));

  // Space: the slideshow moves on by itself; space again stops it.
  wall.Press(XK_space);
  ASSERT_TRUE(server.WaitForRequests(Path("full", 3))) << "the slideshow did not move on";
  wall.Press(XK_space);
  RgbaImage stopped =
      wall.SteadyShot([&](const RgbaImage& shot) { return ShownItem(wall, shot) >= 3; });
  ASSERT_FALSE(stopped.pixels.empty()) << "the slideshow's picture never came";
  // Back to the fourth item, wherever the slideshow stopped.
  for (int shown = ShownItem(wall, stopped); shown > 3; --shown) {
    wall.Press(XK_Left);
    stopped =
        wall.SteadyShot([&](const RgbaImage& shot) { return ShownItem(wall, shot) == shown - 1; });
    ASSERT_FALSE(stopped.pixels.empty()) << "Left did not go back to " << shown;
  }

  // Escape: back on the wall, the cell showing its picture all the way.
  const RgbaImage back = BackToTheWall(wall, 3);
  ASSERT_FALSE(back.pixels.empty()) << "Escape did not bring the wall back with the picture";
  EXPECT_TRUE(ovtest::MatchesWallGolden("journey_wall_after_detail", WallArea(back)));

  const std::vector<unsigned long> top = browser.client().Named("Orvella browser");
  ASSERT_FALSE(top.empty());
  const std::optional<ovtest::ProgramResult> run = browser.Close(top.front());
  ASSERT_TRUE(run) << "closing the window did not end the run";
  EXPECT_EQ(run->exit_code, 0) << run->out << run->err;
}

TEST(MediaJourney, ItemsWithAPictureButNoThumbnailShowItOnTheWall) {
  TestHttpServer server;
  const std::vector<Kind> kinds = {Kind::kContentOnly, Kind::kEnclosure,   Kind::kContentOnly,
                                   Kind::kEnclosure,   Kind::kContentOnly, Kind::kEnclosure};
  // Camera-sized pictures: the wall shows them at its thumbnail size.
  ServeFeed(server, kinds, 1600, 1200);

  // The listing names each picture in the thumbnail column.
  {
    ovtest::TempHome home;
    const ovtest::ProgramResult listed = ovtest::RunProgram(
        {ovtest::BuiltProgram("orvella-browser"), "--list-items", server.Url("/photos.html")});
    ASSERT_EQ(listed.exit_code, 0) << listed.err;
    for (int i = 0; i < kItems; ++i) {
      SCOPED_TRACE(i + 1);
      const std::string picture = server.Url(Path("full", i));
      EXPECT_NE(listed.out.find("\t" + picture + "\t" + picture + "\t"), std::string::npos)
          << listed.out;
    }
  }
  server.ClearRequests();

  ovtest::BrowserOnDisplay browser({"--launch", server.Url("/photos.html")});
  ASSERT_TRUE(browser.ok());
  WallOnScreen wall(browser.client());
  ASSERT_TRUE(wall.ok()) << "no wall was shown";
  for (int i = 0; i < kItems; ++i)
    ASSERT_TRUE(server.WaitForRequests(Path("full", i))) << "picture " << i + 1;
  const auto pictures_shown = [](const RgbaImage& shot) {
    for (int i : {0, 1, 2, 3}) {
      if (FullPixels(shot, i) < 3000)
        return false;
    }
    return true;
  };
  const RgbaImage pictures = wall.SteadyShot(pictures_shown);
  ASSERT_FALSE(pictures.pixels.empty()) << "the wall never showed the pictures";
  EXPECT_TRUE(ovtest::MatchesWallGolden("journey_pictures_without_thumbnails", WallArea(pictures)));
  // One fetch each, at the thumbnail size.
  for (int i = 0; i < kItems; ++i)
    EXPECT_EQ(server.RequestsFor(Path("full", i)).size(), 1u) << "picture " << i + 1;

  // The selected cell loads its picture anew, at full size, and only it.
  const ovtest::ColourSpot second =
      ovtest::FindColour(pictures, kColours[1].full.r, kColours[1].full.g, kColours[1].full.b);
  wall.Click(second.x, second.y);
  ASSERT_TRUE(server.WaitForRequests(Path("full", 1), 2)) << "the selected cell loaded nothing";
  wall.Press(XK_Return);
  const RgbaImage detail =
      wall.SteadyShot([&](const RgbaImage& shot) { return ShowsInDetail(wall, shot, 1); });
  ASSERT_FALSE(detail.pixels.empty()) << "the detail view did not show the picture";
  for (int i = 0; i < kItems; ++i)
    EXPECT_EQ(server.RequestsFor(Path("full", i)).size(), i == 1 ? 2u : 1u) << i + 1;

  const RgbaImage back = BackToTheWall(wall, 1);
  ASSERT_FALSE(back.pixels.empty()) << "Escape did not bring the wall back with the picture";
  EXPECT_TRUE(
      ovtest::MatchesWallGolden("journey_pictures_without_thumbnails_back", WallArea(back)));

  const std::vector<unsigned long> top = browser.client().Named("Orvella browser");
  ASSERT_FALSE(top.empty());
  const std::optional<ovtest::ProgramResult> run = browser.Close(top.front());
  ASSERT_TRUE(run) << "closing the window did not end the run";
  EXPECT_EQ(run->exit_code, 0) << run->out << run->err;
}

}  // namespace
