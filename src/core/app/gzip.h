#pragma once

// gzip compression of request bodies (Boost.Iostreams over zlib), and the
// checked decompression of what was stored that way. Any thread.

#include <cstddef>
#include <string>
#include <string_view>

namespace lumetra {

// `out` holds one complete gzip member of `in` (modification time 0).
void GzipCompress(std::string& out, std::string_view in);

// `in` must be exactly one gzip member whose CRC and length trailer match
// and whose content is at most `max_size` bytes. False, with `out` emptied,
// for anything else: a truncated or damaged member, bytes after it, or more
// content than allowed (a small file cannot inflate without bound).
bool GzipDecompress(std::string& out, std::string_view in, size_t max_size);

}  // namespace lumetra
