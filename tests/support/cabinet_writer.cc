/*
 * Builds a cabinet in memory, little-endian throughout. File entries and the joined member data
 * are collected first, the data is then cut into checksummed blocks, and the header is written
 * last because it holds the total size and the offsets of the other parts.
 */
#include "tests/support/cabinet_writer.h"

#include <algorithm>

namespace ovtest {
namespace {

// These must match the bytes BuildCabinet writes: 36 up to the second zero after 0x1234, then 8
// for the folder entry. The file entries thus start at 44.
constexpr size_t kHeaderSize = 36;
constexpr size_t kFolderSize = 8;
constexpr size_t kMaxBlock = 32768;

void Put16(std::string& out, uint16_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>(v >> 8));
}
void Put32(std::string& out, uint32_t v) {
  Put16(out, static_cast<uint16_t>(v & 0xFFFF));
  Put16(out, static_cast<uint16_t>(v >> 16));
}

// The cabinet checksum: little-endian 32-bit words XORed, the tail bytes
// taken most significant first.
uint32_t Checksum(const unsigned char* data, size_t size, uint32_t seed) {
  // The seed lets one sum continue over a second buffer.
  uint32_t sum = seed;
  size_t i = 0;
  for (; i + 4 <= size; i += 4)
    sum ^= uint32_t(data[i]) | uint32_t(data[i + 1]) << 8 | uint32_t(data[i + 2]) << 16 |
           uint32_t(data[i + 3]) << 24;
  uint32_t tail = 0;
  // Three bytes 01 02 03 left over give 0x010203, not the 0x030201 of the word order above.
  switch (size - i) {
    case 3:
      tail |= uint32_t(data[i++]) << 16;
      [[fallthrough]];
    case 2:
      tail |= uint32_t(data[i++]) << 8;
      [[fallthrough]];
    case 1:
      tail |= uint32_t(data[i]);
  }
  return sum ^ tail;
}

}  // namespace

std::string BuildCabinet(const std::vector<CabinetMember>& members) {
  std::string stream;
  std::string files;
  for (const CabinetMember& member : members) {
    Put32(files, static_cast<uint32_t>(member.data.size()));
    // The member's offset in the joined data, so it is taken before the data is appended: members
    // of 5 and 7 bytes get 0 and 5.
    Put32(files, static_cast<uint32_t>(stream.size()));
    Put16(files, 0);  // folder
    Put16(files, member.dos_date);
    Put16(files, member.dos_time);
    Put16(files, member.attributes);
    files += member.name;
    files.push_back('\0');
    stream += member.data;
  }
  std::string blocks;
  uint16_t block_count = 0;
  // 70000 bytes give blocks of 32768, 32768 and 4464. The second condition makes one empty block
  // when there is no data at all.
  for (size_t at = 0; at < stream.size() || block_count == 0; at += kMaxBlock) {
    const size_t size = std::min(kMaxBlock, stream.size() - std::min(at, stream.size()));
    const auto* data = reinterpret_cast<const unsigned char*>(stream.data() + at);
    std::string sizes;
    // Packed and unpacked size, equal because the data is stored.
    Put16(sizes, static_cast<uint16_t>(size));
    Put16(sizes, static_cast<uint16_t>(size));
    // The sum covers the data first and then the four size bytes, seeded with the data's sum.
    uint32_t sum = Checksum(data, size, 0);
    sum = Checksum(reinterpret_cast<const unsigned char*>(sizes.data()), sizes.size(), sum);
    Put32(blocks, sum);
    blocks += sizes;
    blocks.append(stream, std::min(at, stream.size()), size);
    ++block_count;
    if (size == 0)
      break;
  }
  const size_t files_at = kHeaderSize + kFolderSize;
  const size_t data_at = files_at + files.size();
  const size_t total = data_at + blocks.size();
  std::string cab = "MSCF";
  Put32(cab, 0);
  Put32(cab, static_cast<uint32_t>(total));
  Put32(cab, 0);
  Put32(cab, static_cast<uint32_t>(files_at));
  Put32(cab, 0);
  cab.push_back(3);  // minor version
  cab.push_back(1);  // major version
  Put16(cab, 1);     // folders
  Put16(cab, static_cast<uint16_t>(members.size()));
  Put16(cab, 0);  // flags
  Put16(cab, 0x1234);
  Put16(cab, 0);
  Put32(cab, static_cast<uint32_t>(data_at));
  Put16(cab, block_count);
  Put16(cab, 0);  // stored
  return cab + files + blocks;
}

}  // namespace ovtest
