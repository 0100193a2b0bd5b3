/*
 * Deletes a fixed list of file names from the plug-in library's folder or from a folder the caller
 * gives.
 */
#include "src/win/obsolete_media_files.h"

#include <string>
#include <system_error>
#include <vector>

#include "platform/win32/module.h"
#include "src/core/app/plugin_module.h"
#include "src/core/app/startup_trace.h"
#include "src/core/app/string_utils.h"

namespace lumetra {
namespace {

namespace fs = std::filesystem;

constexpr const char* kObsoleteMediaFiles[] = {"avcodec-51.dll", "avformat-52.dll",
                                               "avutil-49.dll", "COPYING_LGPL.txt"};

fs::path PluginFolder() {
  std::vector<char16_t> name(4096);
  DWORD n = GetModuleFileNameW(GetPluginModuleHandle(), name.data(), static_cast<DWORD>(name.size()));
  // A result that fills the buffer is a cut path and could name the wrong folder. The empty path
  // returned instead stops the caller, as the names alone would be looked up in the current
  // directory.
  if (n == 0 || n >= name.size())
    return {};
  return fs::path(WideToUtf8String(std::u16string(name.data(), n))).parent_path();
}

}  // namespace

void RemoveObsoleteMediaFiles() {
  NoteStartupCall("RemoveObsoleteMediaFiles");
  fs::path folder = PluginFolder();
  if (!folder.empty())
    RemoveObsoleteMediaFilesIn(folder);
}

void RemoveObsoleteMediaFilesIn(const fs::path& folder) {
  for (const char* name : kObsoleteMediaFiles) {
    std::error_code ec;
    // With |ec| a failure does not throw, so the remaining names are still tried.
    fs::remove(folder / name, ec);
  }
}

}  // namespace lumetra
