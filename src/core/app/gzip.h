#pragma once

// gzip compression of request bodies (Boost.Iostreams over zlib). Any thread.

#include <string>
#include <string_view>

namespace lumetra {

// `out` holds one complete gzip member of `in` (modification time 0).
void GzipCompress(std::string& out, std::string_view in);

}  // namespace lumetra
