#pragma once

// Showing a file to the user in the file manager. Declared here for the
// interface, defined with the platform forms (src/win/show_in_explorer.cc).
// Application thread only.

#include <string>

namespace lumetra {

// Opens the folder of |path| in the file manager (the file itself cannot be
// selected there). False when the path does not exist or has no folder.
bool ShowInExplorer(const std::u16string& path);

}  // namespace lumetra
