// orvella-browser --launch: once the page's feed has been found, the wall is
// launched as a press of the toolbar's launch button launches it, with the
// browser's window on a display and without one.

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/browser_on_display.h"
#include "tests/support/browser_visit.h"
#include "tests/support/golden_image.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_home.h"
#include "tests/support/test_http_server.h"
#include "tests/support/wall_on_screen.h"
#include "tests/support/x_server.h"

namespace {

using ovtest::TestHttpServer;

// How long a run may take to find the feed and launch; the program then
// stops on its own.
constexpr char kRunSeconds[] = "15";
constexpr char kLaunched[] = "the page's feed was found; launching the wall";

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
    ++n;
  return n;
}

std::string Encoded(const std::string& url) {
  std::string out;
  for (char c : url) {
    if (c == ':')
      out += "%3A";
    else if (c == '/')
      out += "%2F";
    else
      out += c;
  }
  return out;
}

class OrvellaBrowserLaunch : public ::testing::Test {
 protected:
  void SetUp() override {
    server_.Route("/feed.xml", TestHttpServer::Response::Text(
                                   ovtest::MediaRssFeed(server_, {"one", "two"}),
                                   "application/rss+xml"));
    server_.Route("/photos.html", TestHttpServer::Response::Text(
                                      ovtest::PageLinkingFeed("/feed.xml"), "text/html"));
  }
  ovtest::ProgramResult Run(std::vector<std::string> flags, const std::string& display) {
    // The maker's launch page is sent to the loopback server, which speaks
    // no TLS: its load fails, after the launch asked for it.
    flags.insert(flags.end(),
                 {"--connect-to", "www.orvella.com:443:127.0.0.1:" + std::to_string(server_.port()),
                  server_.Url("/photos.html")});
    return ovtest::RunProgram(ovtest::BrowserCommand(flags), {{"DISPLAY", display}}, 90);
  }
  // The launch page's address for the page's feed, as the toolbar asks.
  std::string LaunchAddress() {
    return "#url=" + Encoded(server_.Url("/feed.xml")) + "&guid=&cs=";
  }

  ovtest::InstalledHome home_;
  TestHttpServer server_;
};

TEST_F(OrvellaBrowserLaunch, LaunchesOnceThePagesFeedIsFound) {
  ovtest::XServer x_server;
  ASSERT_TRUE(x_server.ok());
  struct Case {
    const char* name;
    std::string display;
  };
  const Case cases[] = {{"without a display", "\x01unset"},
                        {"with the browser's window", x_server.display()}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ovtest::ProgramResult r = Run({"--launch", "--exit-after", kRunSeconds}, c.display);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(Count(r.out, kLaunched), 1u) << r.out;
    EXPECT_GE(Count(r.out, LaunchAddress()), 1u) << r.out;
    // The feed was found before the launch.
    EXPECT_FALSE(server_.RequestsFor("/feed.xml").empty());
    server_.ClearRequests();
  }
}

TEST_F(OrvellaBrowserLaunch, WithoutTheFlagThePersonPressesTheButton) {
  const ovtest::ProgramResult r = Run({"--exit-after", "2"}, "\x01unset");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(Count(r.out, kLaunched), 0u) << r.out;
  EXPECT_EQ(Count(r.out, LaunchAddress()), 0u) << r.out;
}

// Pixels of the screen that are clearly coloured (the gallery's pictures),
// not the greys of the toolbar, the page lines or the wall's background.
size_t ColouredPixels(const ovtest::RgbaImage& shot) {
  size_t n = 0;
  for (int y = 0; y < shot.height; ++y) {
    for (int x = 0; x < shot.width; ++x) {
      const uint8_t* p = shot.At(x, y);
      const int high = std::max({p[0], p[1], p[2]});
      const int low = std::min({p[0], p[1], p[2]});
      n += high - low > 80;
    }
  }
  return n;
}

// The whole road a person takes: a gallery page on a web server, the
// browser's window, the launch once the feed is found, the tab page with the
// control, and the wall drawn inside the window's content area.
TEST(OrvellaBrowserLaunchedWall, TheGallerysWallShowsInTheBrowsersWindow) {
  TestHttpServer server;
  server.ServeFolder("/gallery/", std::string(OV_SOURCE_DIR) + "/data/gallery");
  ovtest::BrowserOnDisplay browser({"--launch", server.Url("/gallery/index.html")});
  ASSERT_TRUE(browser.ok());
  const unsigned long top = browser.WaitForWall();
  ASSERT_NE(top, 0u) << "no wall in the browser's window";
  ovtest::WallOnScreen on_screen(browser.client());
  // A fifth of the wall's area shows pictures once they have come.
  const ovtest::RgbaImage shot = on_screen.SteadyShot([&](const ovtest::RgbaImage& s) {
    return ColouredPixels(s) > static_cast<size_t>(s.width) * s.height / 5;
  });
  if (shot.pixels.empty())
    ovtest::WritePng(std::string(OV_BUILD_DIR) + "/launched-wall.png", on_screen.Shot());
  EXPECT_FALSE(shot.pixels.empty()) << "no pictures on the wall; its last shot is in launched-wall.png";
  const std::optional<ovtest::ProgramResult> run = browser.Close(top);
  ASSERT_TRUE(run) << "closing the window did not end the run";
  EXPECT_EQ(run->exit_code, 0) << run->err;
  EXPECT_EQ(Count(run->out, kLaunched), 1u) << run->out;
}

}  // namespace
