/*
 * Checks gzip compression and its bounded inverse. The compressor's output is first inflated by
 * zlib itself, so a fault shared by both project functions could not hide. Then whole, damaged and
 * oversized members go to the decompressor, which takes one complete member within a byte limit
 * and otherwise fails with an empty result. Output strings start as "stale" to show that old
 * content is replaced, not appended to.
 */
#include "src/core/app/gzip.h"

#include <string>

#include <gtest/gtest.h>
#include <zlib.h>


namespace lumetra {
namespace {

TEST(StringUtils, GzipWritesOneMemberThatInflatesBack) {
  std::string input;
  for (int i = 0; i < 2000; ++i)
    input += "line " + std::to_string(i) + " of the log\n";
  for (const std::string& in : {input, std::string()}) {
    SCOPED_TRACE(in.size());
    std::string gz = "stale";
    GzipCompress(gz, in);
    // A gzip header takes 10 bytes and the trailer 8, so even empty input yields at least 18.
    ASSERT_GE(gz.size(), 18u);
    // Magic, deflate, no flags (no name or comment), modification time 0.
    EXPECT_EQ(gz.substr(0, 8), std::string("\x1F\x8B\x08\x00\x00\x00\x00\x00", 8));
    // Inflate with zlib itself, which checks the CRC and length trailer.
    z_stream z{};
    // Adding 16 to the window bits makes zlib expect a gzip wrapper; 15 is the largest window.
    ASSERT_EQ(inflateInit2(&z, 16 + 15), Z_OK);
    // The 16 spare bytes leave inflate room to write even when the input is empty.
    std::string back(in.size() + 16, '\0');
    z.next_in = reinterpret_cast<Bytef*>(gz.data());
    z.avail_in = static_cast<uInt>(gz.size());
    z.next_out = reinterpret_cast<Bytef*>(back.data());
    z.avail_out = static_cast<uInt>(back.size());
    EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END);
    EXPECT_EQ(z.avail_in, 0u);  // exactly one member, nothing after it
    back.resize(z.total_out);
    inflateEnd(&z);
    EXPECT_EQ(back, in);
  }
  std::string gz;
  GzipCompress(gz, input);
  EXPECT_LT(gz.size(), input.size() / 4);
}

TEST(Gzip, DecompressTakesExactlyOneWholeMember) {
  std::string input;
  for (int i = 0; i < 5000; ++i)
    input += "event " + std::to_string(i * 7919 % 10007) + "\n";
  std::string gz;
  GzipCompress(gz, input);
  std::string out = "stale";
  ASSERT_TRUE(GzipDecompress(out, gz, input.size()));
  EXPECT_EQ(out, input);
  std::string empty;
  GzipCompress(empty, "");
  // The limit is inclusive, so an empty member passes a limit of 0.
  ASSERT_TRUE(GzipDecompress(out, empty, 0));
  EXPECT_TRUE(out.empty());

  std::string flipped = gz;
  // The trailer holds four CRC bytes, then four length bytes, so size - 6 is the third CRC byte.
  flipped[gz.size() - 6] ^= 0x01;  // inside the CRC
  struct Case {
    const char* name;
    std::string bytes;
    size_t limit;
  };
  const Case cases[] = {
      {"nothing", "", input.size()},
      {"cut before the trailer", gz.substr(0, gz.size() - 8), input.size()},
      {"cut one byte short", gz.substr(0, gz.size() - 1), input.size()},
      {"CRC does not match", flipped, input.size()},
      {"a second member after it", gz + empty, input.size()},
      {"one byte over the limit", gz, input.size() - 1},
      {"not gzip at all", input.substr(0, 100), input.size()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    out = "stale";
    EXPECT_FALSE(GzipDecompress(out, c.bytes, c.limit));
    EXPECT_TRUE(out.empty());
  }
  // A small member that would inflate far beyond its limit stops there.
  std::string bomb;
  GzipCompress(bomb, std::string(size_t{16} << 20, '\0'));
  ASSERT_LT(bomb.size(), 64u * 1024);
  EXPECT_FALSE(GzipDecompress(out, bomb, 1 << 20));
}

}  // namespace
}  // namespace lumetra
