/*
 * Runs the built orvella-browser as a child process and judges it by its exit code, its output and
 * its error text. Most tests set up a temporary home, then put routes on a loopback server or
 * files in a temporary folder, and start the program on a page or with --list-items. A listing is
 * one tab-separated line for each item, while a failed one prints no items and explains itself in
 * the error text. Routes and files have to be in place before the program starts, since each run
 * is waited for. Later tests load pages whose scripts never finish, under a deadline.
 */
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/browser_visit.h"
#include "tests/support/run_program.h"
#include "tests/support/test_data.h"
#include "tests/support/temp_home.h"
#include "tests/support/test_http_server.h"

namespace {

TEST(OrvellaBrowserProgram, OpensATabOnTheUrlAndStopsWhenTold) {
  ovtest::InstalledHome home;  // the tab starts the plug-in's services
  ovtest::TestHttpServer server;
  server.Route("/start", ovtest::TestHttpServer::Response::Text(
                             "<html><body><p>start</p></body></html>", "text/html"));
  // Even with zero seconds to run, the tab is opened, sent to the page and closed in order, so all
  // three lines are expected below.
  ovtest::ProgramResult r =
      ovtest::RunProgram(ovtest::BrowserCommand({server.Url("/start"), "--exit-after", "0"}));
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("opened tab 1 on " + server.Url("/start")), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("journal: navigation 1 " + server.Url("/start")), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("journal: tab-closed 1"), std::string::npos) << r.out;
  // One visit makes one request: the page is not fetched a second time.
  EXPECT_EQ(server.RequestsFor("/start").size(), 1u);
}

TEST(OrvellaBrowserProgram, RefusesBadArguments) {
  // The first cases are a flag without its value, a value that is no number, an unknown flag, two
  // addresses, and a listing with no address or with two.
  struct Case {
    std::vector<std::string> args;
  };
  const Case cases[] = {{{"--exit-after"}}, {{"--exit-after", "soon"}}, {{"--no-such-flag"}},
                        {{"http://127.0.0.1/a", "http://127.0.0.1/b"}},
                        {{"--list-items"}},
                        {{"http://127.0.0.1/a", "--list-items", "http://127.0.0.1/b"}},
                        // A provider names a search; a mapping has four fields.
                        {{"--list-items", "http://127.0.0.1/b", "--provider", "Hulu"}},
                        {{"--connect-to", "example.com:80:127.0.0.1"}},
                        {{"--connect-to", "example.com:http:127.0.0.1:80"}}};
  for (const Case& c : cases) {
    // No home and no server are set up here, because the arguments are to be refused before either
    // is needed.
    std::vector<std::string> argv = {ovtest::BuiltProgram("orvella-browser")};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    // The trace shows the last argument only, which is enough to tell the cases apart.
    SCOPED_TRACE(c.args.back());
    ovtest::ProgramResult r = ovtest::RunProgram(argv);
    EXPECT_EQ(r.exit_code, 64);
    EXPECT_NE(r.err.find("usage: orvella-browser"), std::string::npos) << r.err;
  }
}

TEST(OrvellaBrowserProgram, ListsTheItemsOfThePagesFeed) {
  ovtest::InstalledHome home;
  ovtest::TestHttpServer server;
  // The title prefix ends in a tab on purpose. A tab separates the fields of a listing, so one
  // inside a title has to be replaced or the columns after it would shift.
  const std::string feed = ovtest::MediaRssFeed(server, {"one", "two"}, "Picture\t");
  server.Route("/feed.xml", ovtest::TestHttpServer::Response::Text(feed, "application/rss+xml"));
  server.Route("/photos.html",
               ovtest::TestHttpServer::Response::Text(
                   "<html><head><link rel='alternate' type='application/rss+xml' href='/feed.xml'>"
                   "</head><body><img src='/thumbs/one.jpg'></body></html>",
                   "text/html"));
  // The fields are index, title, picture, thumbnail and the item's page. The title "Picture", tab,
  // "one" is expected as "Picture one", with a space in place of the tab.
  std::string want;
  int index = 0;
  for (const char* name : {"one", "two"}) {
    const std::string n = name;
    want += std::to_string(index++) + "\tPicture " + n + "\t" + server.Url("/media/" + n + ".jpg") +
            "\t" + server.Url("/thumbs/" + n + ".jpg") + "\t" + server.Url("/photo/" + n) + "\n";
  }
  // The page that links the feed, and the feed itself.
  for (const char* path : {"/photos.html", "/feed.xml"}) {
    SCOPED_TRACE(path);
    ovtest::ProgramResult r =
        ovtest::RunProgram(ovtest::BrowserCommand({"--list-items", server.Url(path)}));
    EXPECT_EQ(r.exit_code, 0) << r.err;
    // Both addresses must give the very same text: following the page's link adds nothing to the
    // listing and leaves nothing out.
    EXPECT_EQ(r.out, want);
  }
  // Titles beyond ASCII come out as UTF-8, their tabs blanked too.
  server.Route("/cafe.xml", ovtest::TestHttpServer::Response::Text(
                                ovtest::MediaRssFeed(server, {"one"}, "Caf\xC3\xA9\t"),
                                "application/rss+xml"));
  ovtest::ProgramResult r =
      ovtest::RunProgram(ovtest::BrowserCommand({"--list-items", server.Url("/cafe.xml")}));
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "0\tCaf\xC3\xA9 one\t" + server.Url("/media/one.jpg") + "\t" +
                       server.Url("/thumbs/one.jpg") + "\t" + server.Url("/photo/one") + "\n");
}

// A page that links a quick document lists the images the document maps.
TEST(OrvellaBrowserProgram, ListsTheImagesOfAQuickFeedPage) {
  ovtest::InstalledHome home;
  ovtest::TestHttpServer server;
  server.Route("/gallery.html", ovtest::TestHttpServer::Response::Text(
                                    ovtest::ReadTestData("feeds/quick_page.html"), "text/html"));
  server.Route("/quick.xml", ovtest::TestHttpServer::Response::Text(
                                 ovtest::ReadTestData("feeds/quick.xml"), "text/xml"));
  ovtest::ProgramResult r =
      ovtest::RunProgram(ovtest::BrowserCommand({"--list-items", server.Url("/gallery.html")}));
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // An empty field keeps its tab, so each line has four tabs whatever is missing. Neither item has
  // a title, and the second has no page either, so its line ends in a tab. The space in "b c.jpg"
  // is printed as it is, not as %20.
  EXPECT_EQ(r.out, "0\t\t" + server.Url("/g/full/a.jpg") + "\t" + server.Url("/g/thumbs/a.jpg") +
                       "\t" + server.Url("/photos/a.html") + "\n" + "1\t\t" +
                       server.Url("/g/full/b c.jpg") + "\t" + server.Url("/g/thumbs/b c.jpg") +
                       "\t\n");
}

// A search runs through a provider of the built-in configuration; the
// provider's own host is the loopback server, reached through --connect-to.
TEST(OrvellaBrowserProgram, ListsTheResultsOfASearch) {
  ovtest::InstalledHome home;
  ovtest::TestHttpServer server;
  server.Route("/hulu/hulu_search.php",
               ovtest::TestHttpServer::Response::Text(ovtest::MediaRssFeed(server, {"one", "two"}),
                                                      "application/rss+xml"));
  // The mapping reads host, port, address, port: a connection meant for port 80 of the first host
  // goes to the loopback server's port.
  const std::string connect_to = "search.orvella.com:80:127.0.0.1:" + std::to_string(server.port());
  // The provider is written HULU here and Hulu in other tests, so its name is matched without
  // regard to case. The text after "search:" holds a space and an ampersand to test the encoding.
  ovtest::ProgramResult r = ovtest::RunProgram(ovtest::BrowserCommand(
      {"--list-items", "search:red car&more", "--provider", "HULU", "--connect-to", connect_to}));
  EXPECT_EQ(r.exit_code, 0) << r.err;
  std::string want;
  int index = 0;
  for (const std::string n : {"one", "two"}) {
    want += std::to_string(index++) + "\tPicture " + n + "\t" + server.Url("/media/" + n + ".jpg") +
            "\t" + server.Url("/thumbs/" + n + ".jpg") + "\t" + server.Url("/photo/" + n) + "\n";
  }
  EXPECT_EQ(r.out, want);
  const auto requests = server.RequestsFor("/hulu/hulu_search.php");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  // The ampersand has to be sent as %26. Left as it is, it would end the value of q, and "more"
  // would become a parameter of its own.
  EXPECT_EQ(requests[0].query, "q=red%20car%26more");
  // The mapping changes only where the connection goes; the request still names the provider's
  // host.
  EXPECT_EQ(requests[0].Header("Host"), "search.orvella.com");
}

TEST(OrvellaBrowserProgram, SearchFailuresSayWhatHappened) {
  ovtest::InstalledHome home;
  ovtest::TestHttpServer server;
  // The provider's address answers 404, so the last case reaches the server and fails there, not
  // at the connection.
  server.Route("/hulu/hulu_search.php", ovtest::TestHttpServer::Response::Status(404));
  const std::string connect_to = "search.orvella.com:80:127.0.0.1:" + std::to_string(server.port());
  // The codes sort the failures by kind: an unknown provider is a bad argument (64), a provider
  // that shows its results elsewhere leaves no feed to list (4), and a feed that could not be had
  // is a load failure (3).
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    std::string says;
  } const cases[] = {
      {{"--provider", "Nobody"}, 64, "there is no search provider Nobody; offered: Google, Shopping"},
      {{"--provider", "shopping"}, 4, "shows its results in the side menu's category Shopping"},
      // The default provider of the built-in configuration searches through
      // page script, which no open page serves here.
      {{}, 3, "made no feed: the script feed http://images.google.com/images?"},
      {{"--provider", "Hulu", "--connect-to", connect_to}, 3,
       "could not load http://search.orvella.com/hulu/hulu_search.php?q=red%20car"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--list-items", "search:red car"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    SCOPED_TRACE(c.says);
    ovtest::ProgramResult r = ovtest::RunProgram(ovtest::BrowserCommand(args));
    EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
    // Nothing may be printed as output on failure, so that a caller reading the listing cannot
    // take a message for an item.
    EXPECT_TRUE(r.out.empty()) << r.out;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
}

// A feed on disk whose items show pictures beside it.
std::string LocalFeed(const std::filesystem::path& folder) {
  std::string feed =
      "<?xml version='1.0'?><rss version='2.0' xmlns:media='http://search.yahoo.com/mrss/'>"
      "<channel><title>Mine</title>";
  for (const char* n : {"one", "two"}) {
    // The path goes into the URL unescaped, spaces included, and the listing is expected to give
    // it back unchanged. Picture and thumbnail share this one address.
    const std::string media = "file://" + (folder / (std::string(n) + ".jpg")).string();
    feed += std::string("<item><title>Mine ") + n + "</title><guid>" + n +
            "</guid><media:content url='" + media + "'/><media:thumbnail url='" + media +
            "'/></item>";
  }
  return feed + "</channel></rss>";
}

TEST(OrvellaBrowserProgram, ListsTheItemsOfTheLocalFeedThePersonNames) {
  ovtest::InstalledHome home;
  ovtest::TempDir dir;
  // The space in the folder's name makes the path and its URL differ, so both spellings are put to
  // the test.
  const std::filesystem::path folder = dir.path() / "my pictures";
  std::filesystem::create_directories(folder);
  // The stream is a temporary that closes at the end of the statement, so the feed is complete on
  // disk before the program reads it.
  std::ofstream(folder / "feed.xml") << LocalFeed(folder);
  const std::string media = "file://" + folder.string() + "/";
  // The items carry a guid but no link. The guid is not used in its place: the last field stays
  // empty and the line ends in a tab.
  const std::string want = "0\tMine one\t" + media + "one.jpg\t" + media + "one.jpg\t\n" +
                           "1\tMine two\t" + media + "two.jpg\t" + media + "two.jpg\t\n";
  // As a path and as a file URL.
  for (const std::string& named : {(folder / "feed.xml").string(),
                                   "file://" + dir.path().string() + "/my%20pictures/feed.xml"}) {
    SCOPED_TRACE(named);
    ovtest::ProgramResult r = ovtest::RunProgram(ovtest::BrowserCommand({"--list-items", named}));
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, want);
  }
}

TEST(OrvellaBrowserProgram, AWebPageThatNamesALocalFeedListsNothingAndSaysWhy) {
  ovtest::InstalledHome home;
  ovtest::TempDir dir;
  // The feed is a good one and exists, so the listing can fail only because a web page named it.
  // The same kind of feed is listed when it is named on the command line.
  std::ofstream(dir.path() / "feed.xml") << LocalFeed(dir.path());
  const std::string local = "file://" + (dir.path() / "feed.xml").string();
  ovtest::TestHttpServer server;
  server.Route("/page.html",
               ovtest::TestHttpServer::Response::Text(
                   "<html><head><link rel='alternate' type='application/rss+xml' href='" + local +
                       "'></head><body></body></html>",
                   "text/html"));
  ovtest::ProgramResult r =
      ovtest::RunProgram(ovtest::BrowserCommand({"--list-items", server.Url("/page.html")}));
  EXPECT_NE(r.exit_code, 0);
  EXPECT_TRUE(r.out.empty()) << r.out;
  // The message has to name both the local feed and the page that advertised it, so the person can
  // tell where the address came from.
  EXPECT_NE(r.err.find(local + " advertised by " + server.Url("/page.html") + " is not opened"),
            std::string::npos)
      << r.err;
}

// Every way a listing can fail has its own message and exit code.
TEST(OrvellaBrowserProgram, ListingFailuresSayWhatHappened) {
  ovtest::InstalledHome home;
  ovtest::TestHttpServer server;
  using Response = ovtest::TestHttpServer::Response;
  const auto page_linking = [](const std::string& href) {
    return Response::Text("<html><head><link rel='alternate' type='application/rss+xml' href='" +
                              href + "'></head><body></body></html>",
                          "text/html");
  };
  server.Route("/plain.html", Response::Text("<html><body><p>words only</p></body></html>",
                                             "text/html"));
  // No route is set for /gone.xml, so the page itself loads and its feed answers 404. The message
  // must therefore name the feed, not the page.
  server.Route("/broken.html", page_linking("/gone.xml"));
  // The link promises a feed but leads to an HTML page. That counts as no feed found (4), not as a
  // failed load, because the address did answer.
  server.Route("/wrong.html", page_linking("/plain.html"));
  server.Route("/words.xml",
               Response::Text("<rss><channel><item><title>no picture</title></item></channel></rss>",
                              "application/rss+xml"));
  server.Route("/missing", Response::Status(404));
  // The two addresses redirect to each other, so following them would never end without a check
  // for loops.
  server.Route("/loop", Response::Redirect("/loop-back"));
  server.Route("/loop-back", Response::Redirect("/loop"));
  // The answer comes after 3000 ms, six times the 0.5 s that each run below is allowed.
  server.Route("/slow", Response::Delayed(Response::Text("<html></html>", "text/html"), 3000));
  // Nothing listens at this address, so the connection itself is refused and no HTTP status is
  // involved.
  const std::string refused = ovtest::TestHttpServer::ClosedUrl("/feed.xml");

  // Code 3 stands for a page or feed that could not be loaded, 4 for no feed, and 5 for a feed
  // that was read but shows no media.
  struct Case {
    std::string url;
    int exit_code;
    std::string says;
  } const cases[] = {
      {server.Url("/plain.html"), 4, "no feed found on " + server.Url("/plain.html")},
      {server.Url("/wrong.html"), 4, server.Url("/plain.html") + " is no RSS or Atom feed"},
      {server.Url("/broken.html"), 3,
       "could not load the feed " + server.Url("/gone.xml") + ": HTTP status 404"},
      {server.Url("/words.xml"), 5,
       "the feed " + server.Url("/words.xml") + " has no items that show media"},
      {server.Url("/missing"), 3, "could not load " + server.Url("/missing") + ": HTTP status 404"},
      {server.Url("/loop"), 3, "redirect loop"},
      {refused, 3, "could not load " + refused + ": connection refused"},
      {server.Url("/slow"), 3, "timed out after 0.5 s"},
      {"file:///no/such/feed.xml", 3, "no such file: /no/such/feed.xml"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    ovtest::ProgramResult r =
        ovtest::RunProgram(ovtest::BrowserCommand({"--list-items", c.url, "--timeout", "0.5"}));
    EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
    EXPECT_TRUE(r.out.empty()) << r.out;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
}

// What the suite runs never leaves this machine: an outside address (a
// documentation range, so no name is looked up) is refused, not fetched.
TEST(OrvellaBrowserProgram, ProgramsTheSuiteRunsReachOnlyLoopback) {
  ovtest::InstalledHome home;
  const std::string outside = "http://192.0.2.1/feed.xml";
  ovtest::ProgramResult r =
      ovtest::RunProgram(ovtest::BrowserCommand({"--list-items", outside, "--timeout", "5"}));
  EXPECT_EQ(r.exit_code, 3) << r.err;
  // The error must be the refusal, not a time-out: running out of the 5 s would mean that a
  // connection had been tried.
  EXPECT_NE(r.err.find("a connection to 192.0.2.1:80 was refused (loopback only)"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("could not load " + outside), std::string::npos) << r.err;
}

// A feed file named by its file URL is the person's own: it is listed, and
// its failures are said as those of a web address are.
TEST(OrvellaBrowserProgram, ListsALocalFeedFile) {
  ovtest::InstalledHome home;
  ovtest::TempDir dir;
  const std::string folder = "file://" + dir.path().string();
  {
    // The first item has a link but no thumbnail, the second a thumbnail but no link. The
    // addresses one.html, two.jpg and two-small.jpg are relative and have to be resolved against
    // the feed's own file URL, which gives the folder followed by the name.
    std::ofstream(dir.path() / "feed.xml")
        << "<?xml version=\"1.0\"?><rss version=\"2.0\" "
           "xmlns:media=\"http://search.yahoo.com/mrss/\"><channel><title>Local</title>"
           "<item><title>One</title><link>one.html</link>"
           "<media:content url=\"http://127.0.0.1:9/1.jpg\"/></item>"
           "<item><title>Two</title><media:content url=\"two.jpg\"/>"
           "<media:thumbnail url=\"two-small.jpg\"/></item></channel></rss>";
    std::ofstream(dir.path() / "words.xml")
        << "<rss><channel><item><title>no picture</title></item></channel></rss>";
    std::ofstream(dir.path() / "page.html") << "<html><body><p>no feed here</p></body></html>";
  }
  ovtest::ProgramResult listed =
      ovtest::RunProgram(ovtest::BrowserCommand({"--list-items", folder + "/feed.xml"}));
  EXPECT_EQ(listed.exit_code, 0) << listed.err;
  // An item with a picture and no thumbnail element lists its picture as its thumbnail.
  EXPECT_EQ(listed.out, "0\tOne\thttp://127.0.0.1:9/1.jpg\thttp://127.0.0.1:9/1.jpg\t" + folder +
                            "/one.html\n" +
                            "1\tTwo\t" + folder + "/two.jpg\t" + folder + "/two-small.jpg\t\n");

  // The codes match those for web addresses: 5 for a feed without media and 4 for a page without a
  // feed.
  struct Case {
    std::string name;
    int exit_code;
    std::string says;
  } const cases[] = {
      {"words.xml", 5, "the feed " + folder + "/words.xml has no items that show media"},
      {"page.html", 4, "no feed found on " + folder + "/page.html"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ovtest::ProgramResult r =
        ovtest::RunProgram(ovtest::BrowserCommand({"--list-items", folder + "/" + c.name}));
    EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
}

// A folder named on the command line shows its pictures, in the order the
// file system lists them; what is no picture is passed over.
TEST(OrvellaBrowserProgram, ListsThePicturesOfAFolderThePersonNames) {
  ovtest::InstalledHome home;
  ovtest::TempDir dir;
  const std::filesystem::path folder = dir.path() / "my pictures";
  std::filesystem::create_directories(folder / "inner");
  for (const char* name : {"b.png", "a.jpg", "c.GIF"})
    std::ofstream(folder / name) << "picture";
  std::ofstream(folder / "notes.txt") << "words";
  // A picture in a folder below is not expected in the listing: only the named folder itself is
  // shown.
  std::ofstream(folder / "inner" / "d.jpg") << "picture";
  // This entry has the name of a picture but leads back to the folder that holds it. Going by the
  // ending alone would list it, and following it would arrive at the same place again.
  std::filesystem::create_directory_symlink(".", folder / "loop.jpg");
  std::string want;
  int index = 0;
  // The order of a directory_iterator is unspecified, so the expected text is built by walking the
  // same folder instead of sorting the names.
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    // The upper-case ending of c.GIF counts as a picture like the others. The text file, the inner
    // folder and the link are passed over without using up an index.
    if (name != "b.png" && name != "a.jpg" && name != "c.GIF")
      continue;
    const std::string url = "file://" + dir.path().string() + "/my%20pictures/" + name;
    // The title is the file's name, the item's page is the picture itself, and the thumbnail is
    // the picture's URL behind the prefix "thumbnail:".
    want += std::to_string(index++) + "\t" + name + "\t" + url + "\tthumbnail:" + url + "\t" +
            url + "\n";
  }
  // Had the walk missed a picture, the expected text would be too short, so the count is checked
  // before the program is run.
  ASSERT_EQ(index, 3);
  ovtest::ProgramResult r =
      ovtest::RunProgram(ovtest::BrowserCommand({"--list-items", folder.string()}));
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, want);
  // Opened in a tab, the folder is a page as any other.
  ovtest::ProgramResult opened =
      ovtest::RunProgram(ovtest::BrowserCommand({folder.string(), "--exit-after", "0"}));
  EXPECT_EQ(opened.exit_code, 0) << opened.err;
}

TEST(OrvellaBrowserProgram, HelpListsEveryExitCode) {
  ovtest::ProgramResult r =
      ovtest::RunProgram({ovtest::BuiltProgram("orvella-browser"), "--help"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // Help that was asked for goes to the output with exit code 0, while bad arguments put the same
  // usage line in the error text with 64.
  EXPECT_NE(r.out.find("usage: orvella-browser"), std::string::npos) << r.out;
  // The leading spaces belong to the match, so the indentation and the column of the texts are
  // pinned along with the words.
  for (const char* line : {"  3   the page or its feed could not be loaded",
                           "  4   no feed found on the page",
                           "  5   the feed has no items that show media",
                           "  64  bad arguments"}) {
    EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
  }
}

}  // namespace

namespace {

// Pages that would keep a tab's thread, and with it the program, for ever.
struct HostilePage {
  // The name becomes part of the test's name, so it may hold only letters, digits and underscores,
  // and no two pages may share one.
  const char* name;
  std::string markup;
};

// Test names and messages show the kind, not the bytes.
void PrintTo(const HostilePage& page, std::ostream* out) {
  *out << page.name;
}

std::string Repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i)
    out += text;
  return out;
}

// Each page wears the program down in its own way. Stopping one of the twenty scripts is not
// enough, since the next one starts; the joined string costs more memory with each push; and in
// the last page each timeout sets two more, so 1 call leads to 2, then 4, then 8. The interval
// pages keep coming back after their script has ended.
const HostilePage kHostilePages[] = {
    {"TwentyEndlessScripts", "<html><body>" + Repeat("<script>while (1);</script>", 20) +
                                 "</body></html>"},
    {"StringPushLoop",
     "<html><body><script>var parts = [];"
     "for (;;) { parts.push('xxxxxxxxxxxxxxxx'); parts.join(''); }</script></body></html>"},
    {"TwoHundredThousandIntervals",
     "<html><body><script>for (var i = 0; i < 200000; ++i) setInterval(function () {}, 0);"
     "</script></body></html>"},
    {"EndlessInterval",
     "<html><body><script>setInterval(function () { while (1); }, 0);</script></body></html>"},
    {"TimeoutForkBomb",
     "<html><body><script>function f() { setTimeout(f, 0); setTimeout(f, 0); } f();"
     "</script></body></html>"},
};

class OrvellaBrowserHostilePage : public ::testing::TestWithParam<HostilePage> {
 protected:
  void SetUp() override {
    server_.Route("/hostile.html",
                  ovtest::TestHttpServer::Response::Text(GetParam().markup, "text/html"));
  }
  ovtest::InstalledHome home_;
  ovtest::TestHttpServer server_;
};

// The deadlines are hang guards: the program is killed past them. A loaded
// machine can take longer than the page's ten seconds just to start a
// sanitizer build, so the guard leaves room for that and still ends a hang.
TEST_P(OrvellaBrowserHostilePage, EndsWhenToldAndListsWithinItsTimeOut) {
  const std::string url = server_.Url("/hostile.html");
  // The page never comes to rest, yet the run must end by itself with code 0 after its ten seconds
  // and record the closing of the tab. The 120 is the deadline past which the program is killed.
  ovtest::ProgramResult run =
      ovtest::RunProgram(ovtest::BrowserCommand({url, "--exit-after", "10"}), {}, 120);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_NE(run.out.find("journal: tab-closed 1 " + url), std::string::npos) << run.out;

  // No --exit-after is given, so the listing has to stop waiting for the page's scripts on its
  // own.
  ovtest::ProgramResult list =
      ovtest::RunProgram(ovtest::BrowserCommand({"--list-items", url}), {}, 120);
  // The code is 4, not 3: the page did load, and scripts that had to be cut short do not turn that
  // into a failed load. What is reported is that it has no feed.
  EXPECT_EQ(list.exit_code, 4) << list.err;
  EXPECT_NE(list.err.find("no feed found on " + url), std::string::npos) << list.err;
}

// The array above has to be initialised before this line takes its pages, which the order within
// one source file ensures.
INSTANTIATE_TEST_SUITE_P(Kinds, OrvellaBrowserHostilePage, ::testing::ValuesIn(kHostilePages),
                         [](const ::testing::TestParamInfo<HostilePage>& info) {
                           return std::string(info.param.name);
                         });

TEST(OrvellaBrowserProgram, ExitAfterCountsFromTheStart) {
  ovtest::InstalledHome home;
  ovtest::TestHttpServer server;
  // The page takes longer to come than the program may run; had the time
  // counted from its load, its timer would fetch the script a second later.
  ovtest::TestHttpServer::Response slow = ovtest::TestHttpServer::Response::Text(
      "<html><body><script>setTimeout(function () {"
      "  var s = document.createElement('script'); s.src = '/fired.js';"
      "  document.body.appendChild(s); }, 1000);</script></body></html>",
      "text/html");
  // The program is told to stop at 2 s and the page arrives at 3 s. Counted from the load, the run
  // would last until about 5 s, and the timer would ask for /fired.js at about 4 s.
  slow.delay_ms = 3000;
  server.Route("/slow.html", slow);
  server.Route("/fired.js", ovtest::TestHttpServer::Response::Text("var fired = 1;"));
  ovtest::ProgramResult r =
      ovtest::RunProgram(ovtest::BrowserCommand({server.Url("/slow.html"), "--exit-after", "2"}));
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // The tab is closed in the ordinary way even though its page is still on the way.
  EXPECT_NE(r.out.find("journal: tab-closed 1"), std::string::npos) << r.out;
  EXPECT_EQ(server.RequestsFor("/slow.html").size(), 1u);
  // This rules out a run that counted from the load: it would have lasted long enough for the
  // timer to make this request.
  EXPECT_TRUE(server.RequestsFor("/fired.js").empty());
}

}  // namespace
