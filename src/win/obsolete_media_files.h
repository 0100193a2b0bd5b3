#pragma once

// The media libraries older releases left beside the plug-in library, which
// start-up deletes after an upgrade. Any thread.

#include <filesystem>

namespace lumetra {

// Deletes them from the plug-in library's folder, ignoring failures.
void RemoveObsoleteMediaFiles();
// The same, in |folder|.
void RemoveObsoleteMediaFilesIn(const std::filesystem::path& folder);

}  // namespace lumetra
