#include "src/core/app/gzip.h"

#include <iterator>

#include <boost/iostreams/filter/gzip.hpp>
#include <boost/iostreams/filtering_stream.hpp>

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

}  // namespace lumetra
