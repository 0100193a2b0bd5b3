#include "src/ie/cabinet_extract.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <vector>

#include <mspack.h>

#include "src/core/app/utf.h"

namespace lumetra {
namespace {

// The entry attribute bit that means anything for a file here.
constexpr int kReadOnlyAttribute = 0x01;
// The cabinet's name for the decompressor: its bytes are in memory.
constexpr char kCabinetName[] = "cabinet in memory";

// A file as the decompressor sees it: the cabinet's bytes, or an output
// file already opened (safely) by the extraction loop.
struct CabFile {
  const std::string* bytes = nullptr;  // the cabinet
  size_t position = 0;
  int fd = -1;  // an output file
  uint64_t* written = nullptr;
};

// The decompressor's view of the system: no path is ever opened by it.
struct CabSystem {
  mspack_system base;
  const std::string* cabinet = nullptr;
  int next_output = -1;  // taken by the next open for writing
  uint64_t written = 0;
};

mspack_file* SysOpen(mspack_system* self, const char* name, int mode) {
  auto* system = reinterpret_cast<CabSystem*>(self);
  auto* file = new CabFile;
  if (mode == MSPACK_SYS_OPEN_READ && std::strcmp(name, kCabinetName) == 0) {
    file->bytes = system->cabinet;
  } else if (mode == MSPACK_SYS_OPEN_WRITE && system->next_output >= 0) {
    file->fd = dup(system->next_output);
    file->written = &system->written;
    system->next_output = -1;
    if (file->fd < 0) {
      delete file;
      return nullptr;
    }
  } else {
    delete file;
    return nullptr;
  }
  return reinterpret_cast<mspack_file*>(file);
}

void SysClose(mspack_file* handle) {
  auto* file = reinterpret_cast<CabFile*>(handle);
  if (file->fd >= 0)
    close(file->fd);
  delete file;
}

int SysRead(mspack_file* handle, void* buffer, int bytes) {
  auto* file = reinterpret_cast<CabFile*>(handle);
  if (!file->bytes || bytes < 0)
    return -1;
  const size_t left = file->bytes->size() - std::min(file->position, file->bytes->size());
  const size_t count = std::min(left, static_cast<size_t>(bytes));
  std::memcpy(buffer, file->bytes->data() + file->position, count);
  file->position += count;
  return static_cast<int>(count);
}

int SysWrite(mspack_file* handle, void* buffer, int bytes) {
  auto* file = reinterpret_cast<CabFile*>(handle);
  if (file->fd < 0 || bytes < 0)
    return -1;
  // A cabinet that unpacks to more than any package holds is refused.
  *file->written += static_cast<uint64_t>(bytes);
  if (*file->written > kMaxUnpackedBytes)
    return -1;
  const char* at = static_cast<const char*>(buffer);
  int left = bytes;
  while (left > 0) {
    const ssize_t n = write(file->fd, at, static_cast<size_t>(left));
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return -1;
    at += n;
    left -= static_cast<int>(n);
  }
  return bytes;
}

int SysSeek(mspack_file* handle, off_t offset, int mode) {
  auto* file = reinterpret_cast<CabFile*>(handle);
  if (!file->bytes)
    return -1;
  const off_t size = static_cast<off_t>(file->bytes->size());
  off_t base = 0;
  switch (mode) {
    case MSPACK_SYS_SEEK_START:
      base = 0;
      break;
    case MSPACK_SYS_SEEK_CUR:
      base = static_cast<off_t>(file->position);
      break;
    case MSPACK_SYS_SEEK_END:
      base = size;
      break;
    default:
      return -1;
  }
  const off_t target = base + offset;
  if (target < 0 || target > size)
    return -1;
  file->position = static_cast<size_t>(target);
  return 0;
}

off_t SysTell(mspack_file* handle) {
  auto* file = reinterpret_cast<CabFile*>(handle);
  return file->bytes ? static_cast<off_t>(file->position) : -1;
}

void SysMessage(mspack_file*, const char*, ...) {}
void* SysAlloc(mspack_system*, size_t bytes) {
  return std::malloc(bytes);
}
void SysFree(void* pointer) {
  std::free(pointer);
}
void SysCopy(void* from, void* to, size_t bytes) {
  std::memmove(to, from, bytes);
}

struct DecompressorDeleter {
  void operator()(mscab_decompressor* d) const { mspack_destroy_cab_decompressor(d); }
};

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0)
      close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  Fd(Fd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      if (fd_ >= 0)
        close(fd_);
      fd_ = other.fd_;
      other.fd_ = -1;
    }
    return *this;
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

// The entry's folders and file name below the destination, the cabinet's
// "\" separating them; empty when the name is absolute, names a drive, or
// has an empty, "." or ".." part.
std::vector<std::string> SafeEntryParts(const std::string& name) {
  if (name.empty() || name[0] == '\\' || name[0] == '/')
    return {};
  if (name.size() >= 2 && name[1] == ':')
    return {};
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find_first_of("\\/", start);
    if (end == std::string::npos)
      end = name.size();
    std::string part = name.substr(start, end - start);
    if (part.empty() || part == "." || part == ".." || part.find('\0') != std::string::npos)
      return {};
    parts.push_back(std::move(part));
    start = end + 1;
  }
  return parts;
}

Fd OpenFolder(int at, const char* name) {
  return Fd(openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// An entry's file being written, with the folder it is in.
struct EntryFile {
  Fd folder;
  Fd file;
};

// Creates the entry's file for writing below |destination|, each folder on
// the way made when missing and opened without following a link, so no
// link anywhere from the destination down leads the write elsewhere. An
// earlier regular file of that name is replaced (also a read-only one); a
// link, folder or anything else of that name is left, and no file opened.
EntryFile CreateEntryFile(int destination, const std::vector<std::string>& parts) {
  EntryFile entry;
  entry.folder = Fd(dup(destination));
  for (size_t i = 0; i + 1 < parts.size() && entry.folder.get() >= 0; ++i) {
    if (mkdirat(entry.folder.get(), parts[i].c_str(), 0700) != 0 && errno != EEXIST)
      return EntryFile();
    entry.folder = OpenFolder(entry.folder.get(), parts[i].c_str());
  }
  if (entry.folder.get() < 0)
    return EntryFile();
  const char* name = parts.back().c_str();
  struct stat existing {};
  if (fstatat(entry.folder.get(), name, &existing, AT_SYMLINK_NOFOLLOW) == 0) {
    if (!S_ISREG(existing.st_mode) || unlinkat(entry.folder.get(), name, 0) != 0)
      return EntryFile();
  }
  entry.file = Fd(openat(entry.folder.get(), name,
                         O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
  return entry;
}

// The entry's DOS date and time, read as local time.
void SetEntryTime(int fd, const mscabd_file& entry) {
  std::tm local{};
  local.tm_year = entry.date_y - 1900;
  local.tm_mon = entry.date_m - 1;
  local.tm_mday = entry.date_d;
  local.tm_hour = entry.time_h;
  local.tm_min = entry.time_m;
  local.tm_sec = entry.time_s;
  local.tm_isdst = -1;
  const time_t when = std::mktime(&local);
  if (when == static_cast<time_t>(-1))
    return;
  const timespec times[2] = {{when, 0}, {when, 0}};
  futimens(fd, times);
}

}  // namespace

HRESULT CabinetExtract(const std::u16string& cabinet, const std::u16string& destination,
                       int* extracted) {
  if (extracted)
    *extracted = 0;
  if (destination.size() > kMaxUpdatePath || cabinet.size() > kMaxUpdatePath)
    return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
  std::string bytes;
  if (!ReadCabinetFile(cabinet, &bytes))
    return E_ACCESSDENIED;
  return CabinetExtractBytes(bytes, destination, extracted);
}

bool ReadCabinetFile(const std::u16string& path, std::string* bytes) {
  const std::string native = WideToUtf8String(path);
  Fd fd(open(native.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat info {};
  if (fd.get() < 0 || fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
      static_cast<uintmax_t>(info.st_size) > kMaxCabinetBytes)
    return false;
  bytes->assign(static_cast<size_t>(info.st_size), '\0');
  size_t done = 0;
  while (done < bytes->size()) {
    const ssize_t n = read(fd.get(), bytes->data() + done, bytes->size() - done);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

HRESULT CabinetExtractBytes(const std::string& cabinet, const std::u16string& destination,
                            int* extracted) {
  int count = 0;
  if (extracted)
    *extracted = 0;
  if (destination.size() > kMaxUpdatePath)
    return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
  CabSystem system{};
  system.base.open = SysOpen;
  system.base.close = SysClose;
  system.base.read = SysRead;
  system.base.write = SysWrite;
  system.base.seek = SysSeek;
  system.base.tell = SysTell;
  system.base.message = SysMessage;
  system.base.alloc = SysAlloc;
  system.base.free = SysFree;
  system.base.copy = SysCopy;
  system.cabinet = &cabinet;
  std::unique_ptr<mscab_decompressor, DecompressorDeleter> cabd(
      mspack_create_cab_decompressor(&system.base));
  if (!cabd)
    return E_OUTOFMEMORY;
  // Without its trailing "/", which would have the link followed.
  std::string folder = WideToUtf8String(destination);
  while (folder.size() > 1 && folder.back() == '/')
    folder.pop_back();
  Fd root(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (root.get() < 0)
    return E_ACCESSDENIED;
  mscabd_cabinet* cab = cabd->open(cabd.get(), kCabinetName);
  if (!cab)
    return E_FAIL;

  const size_t folder_length = destination.size() + (destination.empty() ||
                                                      destination.back() != u'/');
  bool ok = true;
  for (mscabd_file* entry = cab->files; entry && ok; entry = entry->next) {
    const std::vector<std::string> parts = SafeEntryParts(entry->filename ? entry->filename : "");
    if (parts.empty())
      continue;
    size_t target_length = folder_length;
    for (const std::string& part : parts)
      target_length += Utf8ToWideString(part).size() + 1;
    if (target_length - 1 > kMaxUpdatePath)
      continue;
    EntryFile out = CreateEntryFile(root.get(), parts);
    if (out.file.get() < 0)
      continue;
    system.next_output = out.file.get();
    if (cabd->extract(cabd.get(), entry, "entry") != MSPACK_ERR_OK) {
      // What was written of it is no file of the package.
      unlinkat(out.folder.get(), parts.back().c_str(), 0);
      ok = false;
      break;
    }
    ++count;
    SetEntryTime(out.file.get(), *entry);
    if (entry->attribs & kReadOnlyAttribute)
      fchmod(out.file.get(), 0444);
  }
  system.next_output = -1;
  cabd->close(cabd.get(), cab);
  if (extracted)
    *extracted = count;
  return ok ? S_OK : E_FAIL;
}

}  // namespace lumetra
