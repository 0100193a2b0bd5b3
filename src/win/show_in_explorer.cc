/*
 * Opens the folder that holds an item, and answers false when the item or its folder can't be
 * determined.
 */
#include "src/core/app/show_in_explorer.h"

#include <filesystem>
#include <system_error>

#include "platform/win32/shell.h"
#include "src/core/app/string_utils.h"

namespace lumetra {
namespace {

namespace fs = std::filesystem;

}  // namespace

bool ShowInExplorer(const std::u16string& path) {
  fs::path item(WideToUtf8String(path));
  std::error_code ec;
  if (path.empty() || !fs::exists(item, ec))
    return false;
  fs::path folder = fs::absolute(item, ec).parent_path();
  // A root is its own parent, so "/" stops here.
  if (ec || folder.empty() || folder == item)
    return false;
  return ovp::OpenFolderInFileManager(folder);
}

}  // namespace lumetra
