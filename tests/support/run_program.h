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

}  // namespace ovtest
