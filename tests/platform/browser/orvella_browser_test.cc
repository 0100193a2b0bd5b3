#include <string>

#include <gtest/gtest.h>

#include "tests/support/run_program.h"
#include "tests/support/test_http_server.h"

namespace {

TEST(OrvellaBrowserProgram, OpensATabOnTheUrlAndStopsWhenTold) {
  ovtest::TestHttpServer server;
  server.Route("/start", ovtest::TestHttpServer::Response::Text(
                             "<html><body><p>start</p></body></html>", "text/html"));
  ovtest::ProgramResult r = ovtest::RunProgram(
      {ovtest::BuiltProgram("orvella-browser"), server.Url("/start"), "--exit-after", "0"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("opened tab 1 on " + server.Url("/start")), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("journal: navigation 1 " + server.Url("/start")), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("journal: tab-closed 1"), std::string::npos) << r.out;
  EXPECT_EQ(server.RequestsFor("/start").size(), 1u);
}

TEST(OrvellaBrowserProgram, RefusesBadArguments) {
  struct Case {
    std::vector<std::string> args;
  };
  const Case cases[] = {{{"--exit-after"}}, {{"--exit-after", "soon"}}, {{"--no-such-flag"}},
                        {{"http://127.0.0.1/a", "http://127.0.0.1/b"}}};
  for (const Case& c : cases) {
    std::vector<std::string> argv = {ovtest::BuiltProgram("orvella-browser")};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    SCOPED_TRACE(c.args.back());
    ovtest::ProgramResult r = ovtest::RunProgram(argv);
    EXPECT_EQ(r.exit_code, 64);
    EXPECT_NE(r.err.find("usage: orvella-browser"), std::string::npos) << r.err;
  }
}

}  // namespace
