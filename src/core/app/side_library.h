#pragma once

// Libraries the plug-in loads at run time from its own folder.

#include <string>

namespace lumetra {

// |file_name| in the folder of the library (or program) this code is linked
// into; the bare name when that folder is unknown.
std::string PathBesideThisLibrary(const char* file_name);

// Looks |name| up in a loaded library into a function pointer; false when
// the library lacks it.
void* LibrarySymbol(void* library, const char* name);
template <typename F>
bool BindSymbol(void* library, const char* name, F* out) {
  *out = reinterpret_cast<F>(LibrarySymbol(library, name));
  return *out != nullptr;
}

}  // namespace lumetra
