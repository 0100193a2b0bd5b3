#pragma once

// Unpacks every file of a cabinet into a folder. The cabinet is read whole
// into memory first (so what was checked is what is unpacked), and the
// decompressor never opens a path itself: every output file is created by
// walking the folders from the destination down, each opened without
// following a symbolic link, the file itself made afresh without following
// one. Entries whose names are absolute, name a drive, climb out with "..",
// would make too long a path, or would pass through or replace a link or
// anything else that is not a plain file are skipped, so a cabinet never
// writes outside its folder. Each written file gets the entry's time and,
// when the entry is read-only, loses its write permission.
//
// Threading: any thread; each call has its own decompressor.

#include <cstdint>
#include <string>

#include "platform/com/com_types.h"

namespace lumetra {

// The longest path a package, folder or entry target may have.
inline constexpr size_t kMaxUpdatePath = 259;
// A cabinet is held in memory whole; a larger one is not read.
inline constexpr uintmax_t kMaxCabinetBytes = 256u << 20;
// All that one cabinet may unpack to; past it the extraction fails.
inline constexpr uint64_t kMaxUnpackedBytes = 1ull << 30;

// S_OK when every kept entry was written; E_ACCESSDENIED when the file
// cannot be read (or is no plain file, or too large) or the destination is
// no folder (or a link), E_FAIL when it is not a cabinet or an entry fails
// (its partial file is removed), E_OUTOFMEMORY without a decompressor, and
// the insufficient-buffer error for too long a path. |extracted| counts the
// files written.
HRESULT CabinetExtract(const std::u16string& cabinet, const std::u16string& destination,
                       int* extracted = nullptr);
// The same for a cabinet's bytes at hand.
HRESULT CabinetExtractBytes(const std::string& cabinet, const std::u16string& destination,
                            int* extracted = nullptr);
// The whole of a plain file of at most kMaxCabinetBytes; false otherwise.
bool ReadCabinetFile(const std::u16string& path, std::string* bytes);

}  // namespace lumetra
