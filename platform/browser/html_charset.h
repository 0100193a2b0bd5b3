#pragma once

// Turns the bytes of an HTML page into UTF-8 text the way browsers pick the
// encoding: a byte-order mark first, then the charset the HTTP response
// declared, then a <meta> charset in the first 1024 bytes, and without any
// of these UTF-8 when the bytes are well-formed UTF-8, else windows-1252.
// Bytes that are not valid in the chosen encoding become U+FFFD. The one
// charset reader of the program: the browser's pages and scripts and the
// plug-in's offline documents. Safe to call from any thread.

#include <string>
#include <string_view>

namespace ovp {

std::string DecodeHtmlBytes(std::string_view bytes, std::string_view declared_charset = {});

// The charset parameter of a Content-Type value ("text/html; charset=x"),
// lower-cased; empty when there is none.
std::string CharsetFromContentType(std::string_view content_type);

}  // namespace ovp
