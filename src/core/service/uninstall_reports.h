#pragma once

// The disable and uninstall reports, written to the product data folder after
// each version change, while a client description can still be built, so
// that a later disable or uninstall can send them unchanged.

#include <cstdint>
#include <string>

namespace lumetra {

inline constexpr int32_t kReportDisable = 3;
inline constexpr int32_t kReportUninstall = 4;

// Writes "disable.pb" and "uninstall.pb", replacing earlier ones.
void WriteUninstallReports();
// The report file of |kind| (3 or 4); empty for any other kind.
std::u16string UninstallReportPath(int32_t kind);

}  // namespace lumetra
