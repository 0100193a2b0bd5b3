// scripts/run on a fresh clone builds only what a run needs: the program
// and the libraries it loads, not the tests and benchmarks.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/run_program.h"
#include "tests/support/temp_home.h"

namespace ovtest {
namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteScript(const fs::path& path, const std::string& body) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << "#!/bin/sh\n" << body;
  fs::permissions(path, fs::perms::owner_all);
}

TEST(RunScript, BuildsTheProgramAloneAndRunsItOnTheArgument) {
  // The script in a tree of its own, with a set-up, a build and a program
  // that only note what they were asked.
  TempDir dir;
  const fs::path root = dir.path();
  fs::create_directories(root / "scripts");
  fs::copy_file(fs::path(OV_SOURCE_DIR) / "scripts" / "run", root / "scripts" / "run");
  WriteScript(root / "scripts" / "setup", "echo setup >> \"$0.log\"\n");
  WriteScript(root / "scripts" / "build", "echo \"$*\" >> \"$0.log\"\n");
  WriteScript(root / "build" / "release" / "bin" / "orvella-browser",
              "echo \"$*\" >> \"$0.log\"\n");
  struct Case {
    std::vector<std::string> args;
    std::string program_args;
  } cases[] = {
      {{}, ""},
      {{"http://photos.example/page.html"}, "--launch http://photos.example/page.html"},
      // The person's own folder launches too; options and what is not there
      // go to the program as they are.
      {{root.string()}, "--launch " + root.string()},
      {{"--screenshot", "wall.png", root.string()}, "--screenshot wall.png " + root.string()},
      {{(root / "missing").string()}, (root / "missing").string()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program_args);
    for (const char* log :
         {"scripts/setup.log", "scripts/build.log", "build/release/bin/orvella-browser.log"})
      fs::remove(root / log);
    std::vector<std::string> argv = {(root / "scripts" / "run").string()};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const ProgramResult r = RunProgram(argv);
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_EQ(ReadFile(root / "scripts" / "setup.log"), "setup\n");
    EXPECT_EQ(ReadFile(root / "scripts" / "build.log"), "release orvella-browser\n");
    EXPECT_EQ(ReadFile(root / "build" / "release" / "bin" / "orvella-browser.log"),
              c.program_args + "\n");
  }
}

TEST(RunScript, TheProgramsTargetBringsWhatItLoadsAndNoTests) {
  // What building the one target runs, from the build's own graph.
  const ProgramResult r = RunProgram(
      {"/usr/bin/env", "ninja", "-C", OV_BUILD_DIR, "-t", "commands", "orvella-browser"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  for (const char* made : {"lib/liborvella.so", "lib/libovplatform.so", "lib/libovcrypto.so",
                           "lib/libpixomatic.so", "bin/orvella-browser"}) {
    SCOPED_TRACE(made);
    EXPECT_NE(r.out.find(std::string("-o ") + made), std::string::npos);
  }
  std::istringstream commands(r.out);
  for (std::string line; std::getline(commands, line);) {
    SCOPED_TRACE(line.substr(0, 200));
    for (const char* folder : {"/tests/", "/bench/", "/fuzz/", "gtest", "benchmark"})
      EXPECT_EQ(line.find(folder), std::string::npos);
  }
}

}  // namespace
}  // namespace ovtest
