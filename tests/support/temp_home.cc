#include "tests/support/temp_home.h"

#include <stdlib.h>

#include <stdexcept>
#include <string>

namespace ovtest {
namespace {

std::filesystem::path MakeTempFolder(const char* prefix) {
  std::error_code ec;
  std::filesystem::path base = std::filesystem::temp_directory_path(ec);
  if (ec)
    base = "/tmp";
  std::string pattern = (base / (std::string(prefix) + "XXXXXX")).string();
  if (!mkdtemp(pattern.data()))
    throw std::runtime_error("cannot make a temporary folder under " + base.string());
  return pattern;
}

}  // namespace

const char* const TempHome::kVariables[] = {"HOME",           "XDG_CONFIG_HOME",
                                            "XDG_DATA_HOME",  "XDG_CACHE_HOME",
                                            "XDG_STATE_HOME", nullptr};

TempHome::TempHome() : root_(MakeTempFolder("ovhome.")) {
  const std::filesystem::path dirs[] = {home(), config_home(), data_home(), cache_home(),
                                        state_home()};
  for (int i = 0; kVariables[i]; ++i) {
    const char* old = getenv(kVariables[i]);
    saved_[kVariables[i]] = old ? std::optional<std::string>(old) : std::nullopt;
    std::filesystem::create_directories(dirs[i]);
    setenv(kVariables[i], dirs[i].c_str(), 1);
  }
}

TempHome::~TempHome() {
  for (auto& [name, value] : saved_) {
    if (value)
      setenv(name.c_str(), value->c_str(), 1);
    else
      unsetenv(name.c_str());
  }
  std::error_code ec;
  std::filesystem::remove_all(root_, ec);
}

TempDir::TempDir() : path_(MakeTempFolder("ovtmp.")) {}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

}  // namespace ovtest
