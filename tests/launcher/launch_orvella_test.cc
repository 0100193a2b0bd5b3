/*
 * Runs the built LaunchOrvella program with PATH set to a temporary folder, so the xdg-open it
 * finds is the script a test wrote there, or none. The script records its arguments in the file
 * $OPENED names and ends with a chosen exit code. The tests judge by that record, the program's
 * exit code and its error output.
 */
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/run_program.h"
#include "tests/support/temp_home.h"

namespace ovtest {
namespace {

// A stand-in xdg-open that writes each argument on a line of $OPENED.
void WriteFakeOpener(const std::filesystem::path& dir, int exit_code) {
  auto path = dir / "xdg-open";
  // The unnamed stream closes as this statement ends, so the script is complete before it runs.
  std::ofstream(path) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$OPENED\"\n"
                      << "exit " << exit_code << "\n";
  chmod(path.c_str(), 0755);
}

std::string Read(const std::filesystem::path& p) {
  // A file that was never written reads as an empty string, so the comparison fails plainly.
  std::ifstream in(p);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(LaunchOrvella, OpensExactlyTheLaunchPage) {
  struct Case {
    const char* name;
    std::vector<std::string> extra_args;
  } cases[] = {
      {"no arguments", {}},
      {"arguments are ignored", {"--flag", "http://evil.example/", "; rm -rf /"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteFakeOpener(dir.path(), 0);
    std::vector<std::string> argv = {BuiltProgram("LaunchOrvella")};
    argv.insert(argv.end(), c.extra_args.begin(), c.extra_args.end());
    auto opened = dir.path() / "opened";
    ProgramResult r = RunProgram(argv, {{"PATH", dir.path().string()}, {"OPENED", opened}});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    // Comparing the whole file catches extras too: a forwarded "--flag" would add a second line.
    EXPECT_EQ(Read(opened), "http://www.orvella.com/launch/index.php\n");
  }
}

TEST(LaunchOrvella, FailsClearlyWithoutAnOpener) {
  TempDir empty;
  ProgramResult r = RunProgram({BuiltProgram("LaunchOrvella")}, {{"PATH", empty.path()}});
  EXPECT_NE(r.exit_code, 0);
  EXPECT_NE(r.err.find("cannot start xdg-open"), std::string::npos) << r.err;
}

TEST(LaunchOrvella, ReportsAnOpenerThatFails) {
  TempDir dir;
  // The opener starts and records normally; only its exit code 3 signals failure.
  WriteFakeOpener(dir.path(), 3);
  ProgramResult r = RunProgram({BuiltProgram("LaunchOrvella")},
                               {{"PATH", dir.path().string()},
                                {"OPENED", (dir.path() / "opened").string()}});
  EXPECT_NE(r.exit_code, 0);
  EXPECT_NE(r.err.find("could not open http://www.orvella.com/launch/index.php"),
            std::string::npos)
      << r.err;
}

}  // namespace
}  // namespace ovtest
