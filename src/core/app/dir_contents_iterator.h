#pragma once

// Lists the entries of one folder, "." and ".." left out, in the order the
// file system gives them. `Next` runs on one thread at a time; `Close` may be
// called from any thread, also while `Next` runs elsewhere (the local folder
// feed stops a listing on a pool thread this way): `Next` then returns false.

#include <cstdint>
#include <memory>
#include <string>

namespace lumetra {

class DirContentsIterator {
 public:
  struct Entry {
    enum Kind : uint32_t {
      kFolder = 1,
      kFile = 2,
      kSystem = 4,   // never set on POSIX
      kSymlink = 8,  // with kFolder, kFile or kSpecial for what it points to
      // A named pipe, device or socket: neither folder nor file, and never
      // to be read as one.
      kSpecial = 16,
    };
    std::u16string path;  // the folder as passed in, "/", the name
    uint32_t kind = 0;
  };

  // Never null; a folder that cannot be listed gives no entries.
  static std::shared_ptr<DirContentsIterator> Create(
      const std::u16string& folder);

  virtual ~DirContentsIterator() = default;
  // False at the end of the listing, after Close, or for a null entry.
  virtual bool Next(Entry* entry) = 0;
  // Ends the listing early; later calls of Next return false.
  virtual void Close() = 0;
};

}  // namespace lumetra
