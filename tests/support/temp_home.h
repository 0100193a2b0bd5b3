#pragma once

// Points HOME and the XDG base folders at a fresh temporary folder for the
// life of one test, then puts every variable back as it was (unset ones stay
// unset) and removes the folder.

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace ovtest {

class TempHome {
 public:
  TempHome();
  ~TempHome();
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;

  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path home() const { return root_ / "home"; }
  std::filesystem::path config_home() const { return root_ / "config"; }
  std::filesystem::path data_home() const { return root_ / "data"; }
  std::filesystem::path cache_home() const { return root_ / "cache"; }
  std::filesystem::path state_home() const { return root_ / "state"; }

  // The variables TempHome sets.
  static const char* const kVariables[];

 private:
  std::filesystem::path root_;
  std::map<std::string, std::optional<std::string>> saved_;
};

// A TempHome in which the client has run before: its version is recorded in
// the browser storage, so the start-up of a program run in it (the browser
// with the plug-in) does none of a new installation's work, the welcome
// page among it. For tests of a person's everyday run.
class InstalledHome : public TempHome {
 public:
  InstalledHome();
};

// Records the client's version in the current home's browser storage, as a
// client that has run there before left it.
void RecordInstalledVersion();

// A temporary folder removed with everything in it at the end of its scope.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace ovtest
