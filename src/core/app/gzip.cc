#include "src/core/app/gzip.h"

#include <iterator>

#include <boost/iostreams/filter/gzip.hpp>
#include <boost/iostreams/filtering_stream.hpp>
#include <zlib.h>

namespace lumetra {

void GzipCompress(std::string& out, std::string_view in) {
  namespace io = boost::iostreams;
  out.clear();
  io::gzip_params params;  // default level, deflate, 15-bit window, mtime 0
  io::filtering_ostream stream;
  stream.push(io::gzip_compressor(params));
  stream.push(std::back_inserter(out));
  stream.write(in.data(), static_cast<std::streamsize>(in.size()));
  stream.reset();  // closes the chain, which writes the gzip trailer
}

bool GzipDecompress(std::string& out, std::string_view in, size_t max_size) {
  constexpr int kGzipOnlyWindow = 16 + MAX_WBITS;  // gzip header, no zlib one
  constexpr size_t kChunk = 64 * 1024;
  out.clear();
  z_stream z{};
  if (inflateInit2(&z, kGzipOnlyWindow) != Z_OK)
    return false;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  if (in.size() > z.avail_in) {  // beyond what one zlib call takes
    inflateEnd(&z);
    return false;
  }
  int status = Z_OK;
  while (status == Z_OK) {
    // One byte past the limit is enough to tell that the content is larger.
    const size_t left = max_size - out.size();
    const size_t room = left >= kChunk ? kChunk : left + 1;
    const size_t had = out.size();
    out.resize(had + room);
    z.next_out = reinterpret_cast<Bytef*>(out.data() + had);
    z.avail_out = static_cast<uInt>(room);
    status = inflate(&z, Z_NO_FLUSH);
    out.resize(had + room - z.avail_out);
    if (out.size() > max_size)
      break;
    // No progress with input left means the member is cut short.
    if (status == Z_BUF_ERROR || (status == Z_OK && z.avail_in == 0 && z.avail_out != 0))
      break;
  }
  // Z_STREAM_END checks the CRC and length; nothing may follow the member.
  const bool whole = status == Z_STREAM_END && z.avail_in == 0 && out.size() <= max_size;
  inflateEnd(&z);
  if (!whole)
    out.clear();
  return whole;
}

}  // namespace lumetra
