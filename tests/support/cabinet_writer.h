#pragma once

// Builds cabinet files for tests: one folder, stored without compression,
// each member with its name, DOS date and time and attributes. Data blocks
// carry real checksums, so a reader checks them as it would a shipped
// package.

#include <cstdint>
#include <string>
#include <vector>

namespace ovtest {

struct CabinetMember {
  std::string name;  // as stored, "\" between folders
  std::string data;
  uint16_t attributes = 0x20;  // archive
  // 2019-06-15 10:20:30 local time.
  uint16_t dos_date = ((2019 - 1980) << 9) | (6 << 5) | 15;
  uint16_t dos_time = (10 << 11) | (20 << 5) | (30 / 2);
};

std::string BuildCabinet(const std::vector<CabinetMember>& members);

}  // namespace ovtest
