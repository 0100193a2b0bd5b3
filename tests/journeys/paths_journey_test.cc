// The paths a person takes through orvella-browser, each through the real
// program on a private X server of 1280 x 800 with input through XTest: a
// folder opened from the command line and from the side menu, the window
// fitting the screen's work area and following a resize, the help and
// preferences buttons and the ways back from where they lead, and a
// side-menu category whose service cannot be reached. What the screen
// shows is compared with goldens; the loopback server's log says what was
// asked of the web.

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/browser_on_display.h"
#include "tests/support/browser_visit.h"
#include "tests/support/image_files.h"
#include "tests/support/run_program.h"
#include "tests/support/screen_wait.h"
#include "tests/support/temp_home.h"
#include "tests/support/wall_on_screen.h"
#include "tests/support/test_http_server.h"
#include "tests/support/x_server.h"

// Xlib last: its macros (Status, None) would clash with the names above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace {

namespace fs = std::filesystem;
using ovtest::ScreenRect;
using ovtest::TestHttpServer;

constexpr char kBrowserWindow[] = "Orvella browser";
// The browser window's toolbar; the tab's content (the wall) lies below.
constexpr int kToolbarHeight = 36;
// Places in the wall, from its top left corner: the side menu's headers
// and the upper bar's back button.
constexpr int kMenuX = 30;
constexpr int kChannelsY = 23;
constexpr int kLocalY = 113;
constexpr int kBackButtonX = 16, kBackButtonY = 18;
// The lower bar's help and preferences buttons, from the wall's bottom
// right corner.
constexpr int kHelpFromRight = 99, kPrefsFromRight = 134, kLowerButtonFromBottom = 22;
// The browser toolbar's Back button, from the window's top left corner.
constexpr int kBrowserBackX = 57, kBrowserBackY = 17;
// A place outside the wall for the pointer to rest, so no tooltip shows.
constexpr int kRestX = 640, kRestY = 18;

const std::map<std::string, ovtest::Rgba>& WebPictures() {
  static const std::map<std::string, ovtest::Rgba> pictures = {
      {"amber", {230, 170, 30, 255}}, {"blue", {40, 80, 200, 255}},
      {"green", {40, 170, 60, 255}},  {"red", {200, 40, 40, 255}}};
  return pictures;
}

// Four pictures of the person's in |folder|.
void FillFolder(const fs::path& folder) {
  fs::create_directories(folder);
  const std::map<std::string, ovtest::Rgba> pictures = {
      {"olive", {130, 140, 30, 255}}, {"pink", {230, 100, 170, 255}},
      {"plum", {120, 50, 140, 255}},  {"teal", {20, 160, 160, 255}}};
  for (const auto& [name, colour] : pictures)
    ASSERT_TRUE(ovtest::WriteBytes((folder / (name + ".png")).string(),
                                   ovtest::SolidPng(320, 240, colour)));
}

class PathsJourney : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<std::string> names;
    for (const auto& [name, colour] : WebPictures()) {
      names.push_back(name);
      const std::string picture = ovtest::SolidPng(160, 120, colour);
      server_.Route("/thumbs/" + name + ".jpg", TestHttpServer::Response::Text(picture, "image/png"));
      server_.Route("/media/" + name + ".jpg", TestHttpServer::Response::Text(picture, "image/png"));
    }
    server_.Route("/feed.xml", TestHttpServer::Response::Text(ovtest::MediaRssFeed(server_, names),
                                                              "application/rss+xml"));
    server_.Route("/photos.html", TestHttpServer::Response::Text(
                                      ovtest::PageLinkingFeed("/feed.xml"), "text/html"));
  }

  // orvella-browser on the web page with the feed, launched once the feed
  // is found; the maker's client pages (the help) go to the loopback.
  std::vector<std::string> PageArgs() const {
    return {"--connect-to", "client.orvella.com:80:127.0.0.1:" + std::to_string(server_.port()),
            "--launch", server_.Url("/photos.html")};
  }

  // The browser's window with the wall shown in it, and where they are.
  struct Shown {
    unsigned long top = 0;
    ovtest::XClient::Placement place;
    ScreenRect wall_place;
    // The wall's window, as far as the screen shows it.
    const ScreenRect& wall() const { return wall_place; }
  };
  Shown WaitForBrowser(ovtest::BrowserOnDisplay& browser) {
    Shown shown;
    shown.top = browser.client().WaitForShownTopLevel(kBrowserWindow);
    if (!shown.top)
      return shown;
    shown.place = browser.client().Where(shown.top);
    const ovtest::WallOnScreen wall(browser.client());
    if (!wall.ok()) {
      shown.top = 0;
      return shown;
    }
    shown.wall_place = {wall.x(), wall.y(), wall.width(), wall.height()};
    return shown;
  }
  // The browser's window once its wall shows the web page's pictures, with
  // the pointer resting outside the wall; top 0 (and the test failed) when
  // it does not come to that.
  Shown ShownOnPage(ovtest::BrowserOnDisplay& browser) {
    Shown shown = WaitForBrowser(browser);
    if (!shown.top) {
      ADD_FAILURE() << "no browser window with a wall appeared";
      return shown;
    }
    browser.client().MoveTo(shown.place.x + kRestX, shown.place.y + kRestY);
    if (const ::testing::AssertionResult page = ovtest::ShowsGolden(
            browser.client(), shown.wall(), "journey_page_wall");
        !page) {
      ADD_FAILURE() << page.message();
      shown.top = 0;
    }
    return shown;
  }
  // A click in the wall at (x, y) from its top left corner; the pointer then
  // rests outside the wall.
  static void ClickWall(ovtest::XClient& client, const ScreenRect& wall, int x, int y) {
    client.Click(wall.x + x, wall.y + y);
    client.MoveTo(wall.x + kRestX, wall.y - kToolbarHeight + kRestY);
  }
  static void Press(ovtest::XClient& client, unsigned long keysym, unsigned long held = 0) {
    if (held)
      client.Key(held, true);
    client.Key(keysym, true);
    client.Key(keysym, false);
    if (held)
      client.Key(held, false);
  }
  // The preferences button opens the maker's page in the wall's tab (it
  // cannot be had here); |back| then brings the wall again.
  static ::testing::AssertionResult PreferencesAndBack(ovtest::XClient& client,
                                                       const Shown& shown,
                                                       const std::function<void()>& back) {
    const ScreenRect wall = shown.wall();
    ClickWall(client, wall, wall.width - kPrefsFromRight, wall.height - kLowerButtonFromBottom);
    if (::testing::AssertionResult page =
            ovtest::ShowsGolden(client, wall, "journey_preferences_page");
        !page)
      return page;
    back();
    return ::testing::AssertionSuccess();
  }
  static void BrowserBack(ovtest::XClient& client, const Shown& shown) {
    client.Click(shown.place.x + kBrowserBackX, shown.place.y + kBrowserBackY);
    client.MoveTo(shown.place.x + kRestX, shown.place.y + kRestY);
  }
  size_t HelpRequests() const {
    size_t n = 0;
    for (const TestHttpServer::Request& request : server_.Requests())
      n += request.path.rfind("/help/", 0) == 0;
    return n;
  }
  static void Close(ovtest::BrowserOnDisplay& browser, const Shown& shown) {
    const std::optional<ovtest::ProgramResult> run = browser.Close(shown.top);
    ASSERT_TRUE(run) << "closing the window did not end the run";
    EXPECT_EQ(run->exit_code, 0) << run->out << run->err;
  }

  TestHttpServer server_;
};

TEST_F(PathsJourney, AFolderNamedOnTheCommandLineOpensInTheTabPagesWall) {
  ovtest::TempDir dir;
  const fs::path folder = dir.path() / "Pictures";
  FillFolder(folder);
  // The launch button pressed once the folder's feed is found, as a person
  // presses it.
  ovtest::BrowserOnDisplay browser({"--launch", folder.string()});
  ASSERT_TRUE(browser.ok());
  const Shown shown = WaitForBrowser(browser);
  ASSERT_NE(shown.top, 0u) << "no browser window with a wall appeared";
  browser.client().MoveTo(shown.place.x + kRestX, shown.place.y + kRestY);
  ASSERT_TRUE(
      ovtest::ShowsGolden(browser.client(), shown.wall(), "journey_folder_wall"));
  // The maker's preferences page replaces the wall in its tab; the
  // browser's Back brings the folder's wall again, read from the disk as
  // before.
  ASSERT_TRUE(PreferencesAndBack(browser.client(), shown,
                                 [&] { BrowserBack(browser.client(), shown); }));
  EXPECT_TRUE(
      ovtest::ShowsGolden(browser.client(), shown.wall(), "journey_folder_wall"));
  Close(browser, shown);
}

TEST_F(PathsJourney, TheSideMenusLocalFolderOpensOverAWebPagesWall) {
  // The person's home, with their pictures in its Pictures folder.
  ovtest::TempDir dir;
  const fs::path home = dir.path() / "home";
  FillFolder(home / "Pictures");
  ovtest::BrowserOnDisplay browser(PageArgs(), {{"HOME", home.string()}});
  ASSERT_TRUE(browser.ok());
  ovtest::XClient& client = browser.client();
  const Shown shown = ShownOnPage(browser);
  ASSERT_NE(shown.top, 0u);
  const ScreenRect wall = shown.wall();
  const size_t asked = server_.Requests().size();

  // Local lists the Pictures folder with its count, chosen; choosing it
  // shows its pictures.
  ClickWall(client, wall, kMenuX, kLocalY);
  ASSERT_TRUE(ovtest::ShowsGolden(client, wall, "journey_local_listing"));
  constexpr int kPicturesRowX = 70, kPicturesRowY = 239;
  ClickWall(client, wall, kPicturesRowX, kPicturesRowY);
  EXPECT_TRUE(ovtest::ShowsGolden(client, wall, "journey_folder_from_menu"));
  // Read from the disk: the web was asked nothing more.
  EXPECT_EQ(server_.Requests().size(), asked);
  Close(browser, shown);
}

TEST_F(PathsJourney, TheWindowFitsTheWorkAreaAndFollowsAResize) {
  // A desktop whose panel takes the top 24 rows of the screen.
  constexpr long kWorkArea[] = {0, 24, 1280, 776};
  ovtest::BrowserOnDisplay browser(PageArgs(), {}, [&](ovtest::XClient& client) {
    Display* display = client.display();
    XChangeProperty(display, client.Root(), XInternAtom(display, "_NET_WORKAREA", False),
                    XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(kWorkArea), 4);
    XSync(display, False);
  });
  ASSERT_TRUE(browser.ok());
  ovtest::XClient& client = browser.client();
  const Shown shown = WaitForBrowser(browser);
  ASSERT_NE(shown.top, 0u) << "no browser window with a wall appeared";
  EXPECT_EQ(shown.place.x, kWorkArea[0]);
  EXPECT_EQ(shown.place.y, kWorkArea[1]);
  EXPECT_EQ(shown.place.width, kWorkArea[2]);
  EXPECT_EQ(shown.place.height, kWorkArea[3]);
  client.MoveTo(shown.place.x + kRestX, shown.place.y + kRestY);
  // The wall's lower bar, at the bottom of the screen in full.
  constexpr int kBarHeight = 43;
  auto lower_bar = [&](int width, int height) {
    return ScreenRect{shown.place.x, shown.place.y + height - kBarHeight, width, kBarHeight};
  };
  EXPECT_TRUE(ovtest::ShowsGolden(client, lower_bar(shown.place.width, shown.place.height),
                                  "journey_lower_bar_wide"));

  // The person makes the window smaller, as a window manager does: the
  // tab, the control and the wall follow.
  constexpr int kWidth = 1000, kHeight = 650;
  XResizeWindow(client.display(), shown.top, kWidth, kHeight);
  XSync(client.display(), False);
  EXPECT_TRUE(ovtest::ShowsGolden(client, lower_bar(kWidth, kHeight), "journey_lower_bar_narrow"));
  const ovtest::XClient::Placement resized = client.Where(shown.top);
  EXPECT_EQ(resized.width, kWidth);
  EXPECT_EQ(resized.height, kHeight);
  Close(browser, shown);
}

TEST_F(PathsJourney, WhereverHelpLeadsTheWayBackIsThere) {
  ovtest::BrowserOnDisplay browser(PageArgs());
  ASSERT_TRUE(browser.ok());
  ovtest::XClient& client = browser.client();
  const Shown shown = ShownOnPage(browser);
  ASSERT_NE(shown.top, 0u);
  const ScreenRect wall = shown.wall();

  // The help feed cannot be had here: the wall says so, and the back
  // button shows beside the side menu. Each way back brings the page's
  // wall again.
  struct Way {
    const char* name;
    std::function<void()> take;
  } ways[] = {
      {"Backspace", [&] { Press(client, XK_BackSpace); }},
      {"Alt+Left", [&] { Press(client, XK_Left, XK_Alt_L); }},
      {"the back button", [&] { ClickWall(client, wall, kBackButtonX, kBackButtonY); }},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    const size_t asked = HelpRequests();
    ClickWall(client, wall, wall.width - kHelpFromRight, wall.height - kLowerButtonFromBottom);
    ASSERT_TRUE(ovtest::ShowsGolden(client, wall, "journey_help_failed"));
    EXPECT_EQ(HelpRequests(), asked + 1) << "the help feed was asked for at the maker's site";
    way.take();
    ASSERT_TRUE(ovtest::ShowsGolden(client, wall, "journey_page_wall"));
  }
  Close(browser, shown);
}

TEST_F(PathsJourney, APageOfTheMakersSiteOpensInTheTabAndTheBrowserGoesBack) {
  ovtest::BrowserOnDisplay browser(PageArgs());
  ASSERT_TRUE(browser.ok());
  ovtest::XClient& client = browser.client();
  const Shown shown = ShownOnPage(browser);
  ASSERT_NE(shown.top, 0u);
  // The preferences are a page, shown in the browser's tab in the wall's
  // place; each of the browser's ways back brings the wall of the page.
  struct Way {
    const char* name;
    std::function<void()> take;
  } ways[] = {
      {"the toolbar's Back", [&] { BrowserBack(client, shown); }},
      {"Alt+Left", [&] { Press(client, XK_Left, XK_Alt_L); }},
      {"Backspace", [&] { Press(client, XK_BackSpace); }},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    ASSERT_TRUE(PreferencesAndBack(client, shown, way.take));
    ASSERT_TRUE(ovtest::ShowsGolden(client, shown.wall(), "journey_page_wall"));
  }
  Close(browser, shown);
}

TEST_F(PathsJourney, TheGalleryOpensInTheBrowserSoWhatItsWallOpensShowsThere) {
  // No address: the sample gallery, its wall launched in the browser's tab,
  // where the preferences then show and from where Back returns. A home the
  // client has run in before: no welcome page takes the tab.
  ovtest::InstalledHome home;
  ovtest::BrowserOnDisplay browser(std::vector<std::string>{});
  ASSERT_TRUE(browser.ok());
  ovtest::XClient& client = browser.client();
  const Shown shown = WaitForBrowser(browser);
  ASSERT_NE(shown.top, 0u) << "no browser window with a wall appeared";
  client.MoveTo(shown.place.x + kRestX, shown.place.y + kRestY);
  // The photographs' thumbnails come out a little sharper or softer with
  // the window's first moments, so their pixels have no golden here (the
  // off-screen gallery has one): the wall counts as showing them while its
  // coloured pixels, which only pictures give (not the wall's greys, not a
  // white page), cover a good part of it.
  ovtest::WallOnScreen wall(client);
  ASSERT_TRUE(wall.ok());
  auto shows_pictures = [](const ovtest::RgbaImage& shot) {
    size_t coloured = 0;
    for (size_t i = 0; i + 3 < shot.pixels.size(); i += 4) {
      const auto [lo, hi] = std::minmax({shot.pixels[i], shot.pixels[i + 1], shot.pixels[i + 2]});
      coloured += hi - lo > 40;
    }
    return coloured > shot.pixels.size() / 4 / 8;
  };
  ASSERT_FALSE(wall.SteadyShot(shows_pictures).pixels.empty())
      << "the gallery's wall shows no pictures";
  ASSERT_TRUE(PreferencesAndBack(client, shown, [&] { BrowserBack(client, shown); }));
  EXPECT_FALSE(wall.SteadyShot(shows_pictures).pixels.empty())
      << "Back did not bring the gallery's wall";
  Close(browser, shown);
}

TEST_F(PathsJourney, ACategoryWhoseServiceIsDownSaysWhyAndLeavesTheWall) {
  ovtest::BrowserOnDisplay browser(PageArgs());
  ASSERT_TRUE(browser.ok());
  ovtest::XClient& client = browser.client();
  const Shown shown = ShownOnPage(browser);
  ASSERT_NE(shown.top, 0u);
  const ScreenRect wall = shown.wall();

  // Channels comes from the maker's layout service, which nothing reaches
  // here: the failure panel says so over the wall as it was.
  ClickWall(client, wall, kMenuX, kChannelsY);
  ASSERT_TRUE(ovtest::ShowsGolden(client, wall, "journey_service_down"));
  // Cancel closes the panel: the wall is the page's still.
  constexpr int kCancelX = 758, kCancelY = 252;
  ClickWall(client, wall, kCancelX, kCancelY);
  EXPECT_TRUE(ovtest::ShowsGolden(client, wall, "journey_page_wall"));
  Close(browser, shown);
}

}  // namespace
