/*
 * Lists a folder one entry per Next call, opening the stream on the first call and closing it at
 * the end or on Close. Next reads a name under the lock, then works out the entry's kind without
 * it. handle_ and first_call_ together tell a listing not yet started from one that is over.
 */
#include "src/win/dir_contents_iterator_win.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "src/core/app/file_utils.h"

namespace lumetra {

std::shared_ptr<DirContentsIterator> DirContentsIterator::Create(
    const std::u16string& folder) {
  return std::make_shared<DirContentsIteratorWin>(folder);
}

DirContentsIteratorWin::DirContentsIteratorWin(const std::u16string& folder)
    : folder_(folder), native_folder_(PathToNativeString(folder)) {}

DirContentsIteratorWin::~DirContentsIteratorWin() { Close(); }

bool DirContentsIteratorWin::Next(Entry* entry) {
  if (!entry)
    return false;
  std::string name;
  unsigned char type = DT_UNKNOWN;
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (first_call_) {
      first_call_ = false;
      if (!native_folder_.empty())
        handle_ = ::opendir(native_folder_.c_str());
    }
    if (!handle_)
      return false;
    for (;;) {
      errno = 0;
      const dirent* d = ::readdir(handle_);
      if (!d) {
        ::closedir(handle_);
        handle_ = nullptr;
        return false;
      }
      if (std::strcmp(d->d_name, ".") == 0 || std::strcmp(d->d_name, "..") == 0)
        continue;
      // The name is copied before the lock is released, because a later readdir or closedir may
      // overwrite or free the entry.
      name = d->d_name;
      type = d->d_type;
      break;
    }
  }
  // Outside the lock: a slow stat must not hold up a Close.
  entry->path = JoinPath(folder_, NativeToPath(name));
  const std::string native = native_folder_.back() == '/'
                                 ? native_folder_ + name
                                 : native_folder_ + "/" + name;
  uint32_t kind = 0;
  uint32_t what = type == DT_DIR ? Entry::kFolder : type == DT_REG ? Entry::kFile : Entry::kSpecial;
  // Some file systems report no type, so lstat looks for a link first. A link to a folder ends up
  // as kSymlink | kFolder.
  if (type == DT_LNK || type == DT_UNKNOWN) {
    struct stat st;
    if (type == DT_UNKNOWN && ::lstat(native.c_str(), &st) == 0 &&
        S_ISLNK(st.st_mode)) {
      type = DT_LNK;
    }
    if (type == DT_LNK)
      kind |= Entry::kSymlink;
    // What a link points to decides; a broken one is a file.
    if (::stat(native.c_str(), &st) != 0)
      what = Entry::kFile;
    else
      what = S_ISDIR(st.st_mode) ? Entry::kFolder : S_ISREG(st.st_mode) ? Entry::kFile : Entry::kSpecial;
  }
  kind |= what;
  entry->kind = kind;
  return true;
}

void DirContentsIteratorWin::Close() {
  DIR* taken;
  {
    std::lock_guard<std::mutex> hold(lock_);
    // Taking the pointer and clearing it under the lock leaves one owner, so the stream is closed
    // once even if Next reaches the end at the same time.
    taken = handle_;
    handle_ = nullptr;
    first_call_ = false;  // a closed listing does not start again
  }
  if (taken)
    ::closedir(taken);
}

}  // namespace lumetra
