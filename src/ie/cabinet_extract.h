#pragma once

// Unpacks every file of a cabinet into a folder. Entries whose names are
// absolute, name a drive, climb out with "..", or would make too long a
// path are skipped; an entry that already exists as a symbolic link is
// skipped too, so a cabinet never writes outside its folder. Each written
// file gets the entry's time and, when the entry is read-only, loses its
// write permission.
//
// Threading: any thread; each call has its own decompressor.

#include <string>

#include "platform/com/com_types.h"

namespace lumetra {

// The longest path a package, folder or entry target may have.
inline constexpr size_t kMaxUpdatePath = 259;

// S_OK when every kept entry was written; E_ACCESSDENIED when the file
// cannot be opened, E_FAIL when it is not a cabinet or an entry fails (its
// partial file is removed), E_OUTOFMEMORY without a decompressor, and the
// insufficient-buffer error for too long a path. |extracted| counts the
// files written.
HRESULT CabinetExtract(const std::u16string& cabinet, const std::u16string& destination,
                       int* extracted = nullptr);

}  // namespace lumetra
