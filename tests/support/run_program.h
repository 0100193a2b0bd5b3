#pragma once

// Runs a program to its end with a given environment and captures what it
// printed, for tests of the project's own programs.

#include <map>
#include <string>
#include <vector>

namespace ovtest {

struct ProgramResult {
  int exit_code = -1;  // -1 when it did not exit normally (err then names the signal)
  std::string out;
  std::string err;
  long peak_resident_kb = 0;  // the most memory it held at once
};

// |env| entries replace or add to the test's environment; a value of
// "\x01unset" removes the variable. Killed after |timeout_seconds|.
ProgramResult RunProgram(const std::vector<std::string>& argv,
                         const std::map<std::string, std::string>& env = {},
                         int timeout_seconds = 60);

// Path of a program built into the build tree's bin folder.
std::string BuiltProgram(const std::string& name);

// orvella-browser and |args|, then --connect-to entries that send the maker's
// service hosts to a closed port of the loopback, as the in-process tests
// send them: a run looks none of their names up. ORVELLA_LOOPBACK_ONLY only
// refuses the connection, after the lookup has left the machine, and a
// lookup still running when the run ends holds memory the leak checker
// counts as lost. Entries in |args| come first and so win for the hosts
// they name.
std::vector<std::string> BrowserCommand(const std::vector<std::string>& args);

}  // namespace ovtest
