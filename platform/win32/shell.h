#pragma once

// Desktop services of the platform on Linux: the user's locale, the fonts,
// desktop and programs-menu folders, and opening a folder in the file manager (xdg-open started
// with an argument array, never a shell line).

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace ovp {

// The RFC 1766 name of the user's default locale ("de-de"), from LC_ALL,
// LC_MESSAGES or LANG; "en-us" for the C locale; empty when unreadable.
std::u16string UserDefaultLocaleRfc1766();

// Where font files live, most specific first.
std::vector<std::filesystem::path> FontFolders();

// The user's desktop folder: XDG_DESKTOP_DIR of user-dirs.dirs in the
// configuration home, else $HOME/Desktop. Empty without a home.
std::filesystem::path DesktopFolder();
// Where the user's programs menu takes its entries: the "applications"
// folder of the data home. Empty without a home.
std::filesystem::path ProgramsMenuFolder();

// Opens |folder| in the file manager. False when it is not a folder or the
// opener could not be started.
bool OpenFolderInFileManager(const std::filesystem::path& folder);

// Hands |url| to the desktop's default browser (xdg-open). False when the
// opener could not be started. Callers decide which schemes may go there.
bool OpenUrlWithDesktop(const std::string& url);

// Replaces the program that would be started (argument vector) with
// |opener| for the file manager and the desktop browser; null restores it.
// For tests, which must not start programs.
void SetFileManagerOpenerForTesting(std::function<bool(const std::vector<std::string>&)> opener);

}  // namespace ovp
