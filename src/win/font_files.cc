#include "src/win/font_files.h"

#include <filesystem>
#include <system_error>

#include "platform/win32/shell.h"
#include "platform/win32/text.h"
#include "src/core/app/string_utils.h"

namespace lumetra {
namespace {

namespace fs = std::filesystem;

// The interface face is the pinned DejaVu Sans of fonts-dejavu-core, which
// has a regular and a bold file; the italic styles open those and slant them
// (the fonts' synthetic italic), so text looks the same wherever the pinned
// package is installed, whatever else is.
constexpr const char* kUiFontFiles[] = {"DejaVuSans.ttf", "DejaVuSans.ttf", "DejaVuSans-Bold.ttf",
                                        "DejaVuSans-Bold.ttf"};
constexpr char kUiRegularFile[] = "DejaVuSans.ttf";
// Collections covering the ideographs, the pinned one first.
constexpr const char* kFallbackFontFiles[] = {"wqy-microhei.ttc", "uming.ttc",
                                              "NotoSansCJK-Regular.ttc"};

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
  if (kind == 0 && style >= 0 && style < 4) {
    found = FindFontFile(kUiFontFiles[style]);
    // A missing bold file: the regular one, made bold by the font.
    if (found.empty())
      found = FindFontFile(kUiRegularFile);
  } else if (kind == 1) {
    for (const char* name : kFallbackFontFiles) {
      found = FindFontFile(name);
      if (!found.empty())
        break;
    }
  }
  return found.empty() ? std::u16string() : Utf8ToWideString(found.string());
}

}  // namespace lumetra
