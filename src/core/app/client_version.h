#pragma once

// This build's version, as the services, the HTTP header and the system
// properties report it.

#include <cstdint>

namespace lumetra {

inline constexpr char kClientVersion[] = "1.11.5.29501";
// 1.11.5 as one decimal number, and the revision.
inline constexpr int32_t kClientVersionNumber = 1011005;
inline constexpr int32_t kClientRevision = 29501;

}  // namespace lumetra
