#pragma once

// The platform form of DirContentsIterator over opendir/readdir. The lock
// guards the directory stream: closing takes it and marks it gone in one
// step, and reading holds it for one readdir() call, so a Close from another
// thread never frees the stream under a running read.

#include <dirent.h>

#include <mutex>

#include "src/core/app/dir_contents_iterator.h"

namespace lumetra {

class DirContentsIteratorWin : public DirContentsIterator {
 public:
  explicit DirContentsIteratorWin(const std::u16string& folder);
  ~DirContentsIteratorWin() override;
  DirContentsIteratorWin(const DirContentsIteratorWin&) = delete;
  DirContentsIteratorWin& operator=(const DirContentsIteratorWin&) = delete;

  bool Next(Entry* entry) override;
  void Close() override;

 private:
  const std::u16string folder_;
  const std::string native_folder_;
  DIR* handle_ = nullptr;   // guarded by lock_
  bool first_call_ = true;  // guarded by lock_
  std::mutex lock_;
};

}  // namespace lumetra
