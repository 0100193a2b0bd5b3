#pragma once

// The client version the library reports to script and services.

namespace lumetra {

inline constexpr char16_t kClientVersionText[] = u"1.11.5.29501";

}  // namespace lumetra
