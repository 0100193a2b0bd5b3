/*
 * Checks how a command-line argument becomes an address: a path that exists on disk turns into a
 * percent-encoded file URL, and text that names nothing there passes through unchanged.
 */
#include "platform/browser/command_line_address.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/temp_home.h"

namespace ovp {
namespace {

TEST(CommandLineAddress, LocalPathsBecomeFileUrlsAndUrlsStay) {
  ovtest::TempDir dir;
  std::filesystem::create_directories(dir.path() / "a folder");
  // The two names together need three escapes: the space gives %20, the two UTF-8 bytes of the
  // accented letter give %C3%A9, and # gives %23, as a bare # would start a fragment.
  std::ofstream(dir.path() / "a folder" / "caf\xc3\xa9#1.xml") << "<rss/>";
  const std::string base = "file://" + dir.path().string();
  struct Case {
    std::string argument;
    std::string address;
  } cases[] = {
      {(dir.path() / "a folder" / "caf\xc3\xa9#1.xml").string(),
       base + "/a%20folder/caf%C3%A9%231.xml"},
      {(dir.path() / "a folder" / ".." / "a folder").string(), base + "/a%20folder"},
      {"http://example.test/a b", "http://example.test/a b"},
      {"file:///not/looked/at", "file:///not/looked/at"},
      // Nothing of that name here: left for the browser to make sense of.
      {"example.test/page.html", "example.test/page.html"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argument);
    EXPECT_EQ(CommandLineAddress(c.argument), c.address);
  }
  // A relative path is taken from the working folder.
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  EXPECT_EQ(CommandLineAddress("a folder"), base + "/a%20folder");
  // The working folder belongs to the whole process, so later tests would see the change if it
  // stayed.
  std::filesystem::current_path(before);
}

}  // namespace
}  // namespace ovp
