#include "src/win/font_files.h"

#include <filesystem>
#include <system_error>

#include "platform/win32/shell.h"
#include "platform/win32/text.h"
#include "src/core/app/string_utils.h"

namespace lumetra {
namespace {

namespace fs = std::filesystem;

constexpr const char* kFontFiles[] = {"arial.ttf", "ariali.ttf", "arialbd.ttf", "arialbi.ttf"};
constexpr char kUnicodeFont[] = "l_10646.ttf";
constexpr char kChineseFont[] = "mingliu.ttc";

// Font folders on Linux nest one folder per family or foundry, and file
// names vary in case, so the search looks a few levels down ignoring case.
fs::path FindFontFile(const char* name) {
  for (const fs::path& folder : ovp::FontFolders()) {
    std::error_code ec;
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
      if (it.depth() > 3) {
        it.disable_recursion_pending();
        continue;
      }
      if (it->is_regular_file(ec) && ovp::EqualsIgnoringAsciiCase(it->path().filename().string(), name))
        return it->path();
    }
  }
  return {};
}

}  // namespace

std::u16string GetFontFilePath(int kind, int style) {
  fs::path found;
  if (kind == 0) {
    found = FindFontFile(kUnicodeFont);
    if (found.empty() && style >= 0 && style < 4)
      found = FindFontFile(kFontFiles[style]);
  } else if (kind == 1) {
    found = FindFontFile(kChineseFont);
  }
  return found.empty() ? std::u16string() : Utf8ToWideString(found.string());
}

}  // namespace lumetra
