#pragma once

// What the person typed on the browser's command line, as an address: a URL
// stays as written; the path of a local file or folder becomes its file URL,
// made absolute against the working folder.

#include <string>

namespace ovp {

// |argument| unchanged when it has a scheme or names nothing on the local
// disk; otherwise "file://" and the absolute path, percent-encoded.
std::string CommandLineAddress(const std::string& argument);

}  // namespace ovp
