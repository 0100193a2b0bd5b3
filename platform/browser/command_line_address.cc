/*
 * Turns a command-line argument into an address: an existing local path becomes a percent-encoded
 * file URL, and anything else passes through as typed.
 */
#include "platform/browser/command_line_address.h"

#include <filesystem>
#include <system_error>

#include "platform/browser/page_fetcher.h"

namespace ovp {

namespace {

// Letters, digits and the marks a path keeps in a URL; every other byte is
// written as "%XX".
bool KeptInUrl(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
         c == '-' || c == '_' || c == '.' || c == '~';
}

}  // namespace

std::string CommandLineAddress(const std::string& argument) {
  if (argument.empty() || !PageFetcher::SchemeOf(argument).empty())
    return argument;
  std::error_code error;
  if (!std::filesystem::exists(argument, error))
    return argument;
  // Resolved against the working folder; the result starts with "/", which gives the URL its third
  // slash.
  const std::filesystem::path absolute = std::filesystem::absolute(argument, error);
  if (error)
    return argument;
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string url = "file://";
  for (char ch : absolute.lexically_normal().string()) {
    // Unsigned, so that bytes from 0x80 up don't give a negative index into kHex. A space (0x20)
    // becomes "%20".
    const unsigned char c = static_cast<unsigned char>(ch);
    if (KeptInUrl(c)) {
      url += ch;
    } else {
      url += '%';
      url += kHex[c >> 4];
      url += kHex[c & 0xF];
    }
  }
  return url;
}

}  // namespace ovp
