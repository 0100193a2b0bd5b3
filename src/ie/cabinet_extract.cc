#include "src/ie/cabinet_extract.h"

#include <sys/stat.h>
#include <sys/time.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <system_error>

#include <mspack.h>

#include "src/core/app/utf.h"

namespace lumetra {
namespace {

namespace fs = std::filesystem;

// The entry attribute bits that mean anything for a file here.
constexpr int kReadOnlyAttribute = 0x01;

struct DecompressorDeleter {
  void operator()(mscab_decompressor* d) const { mspack_destroy_cab_decompressor(d); }
};

// The entry's path below the destination, with the cabinet's "\" turned
// into folders; empty when the name is absolute, names a drive, or has an
// empty, "." or ".." part.
fs::path SafeEntryPath(const std::string& name) {
  if (name.empty() || name[0] == '\\' || name[0] == '/')
    return {};
  if (name.size() >= 2 && name[1] == ':')
    return {};
  fs::path relative;
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find_first_of("\\/", start);
    if (end == std::string::npos)
      end = name.size();
    std::string part = name.substr(start, end - start);
    if (part.empty() || part == "." || part == ".." || part.find('\0') != std::string::npos)
      return {};
    relative /= part;
    start = end + 1;
  }
  return relative;
}

// The DOS date and time of the entry, read as local time.
void SetEntryTime(const fs::path& target, const mscabd_file& entry) {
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
  timeval times[2] = {{when, 0}, {when, 0}};
  utimes(target.c_str(), times);
}

}  // namespace

HRESULT CabinetExtract(const std::u16string& cabinet, const std::u16string& destination,
                       int* extracted) {
  int count = 0;
  if (extracted)
    *extracted = 0;
  if (destination.size() > kMaxUpdatePath || cabinet.size() > kMaxUpdatePath)
    return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
  std::unique_ptr<mscab_decompressor, DecompressorDeleter> cabd(
      mspack_create_cab_decompressor(nullptr));
  if (!cabd)
    return E_OUTOFMEMORY;
  const std::string cab_path = WideToUtf8String(cabinet);
  if (FILE* probe = std::fopen(cab_path.c_str(), "rb"))
    std::fclose(probe);
  else
    return E_ACCESSDENIED;
  mscabd_cabinet* cab = cabd->open(cabd.get(), cab_path.c_str());
  if (!cab)
    return E_FAIL;

  const fs::path folder = fs::path(WideToUtf8String(destination));
  bool ok = true;
  for (mscabd_file* entry = cab->files; entry; entry = entry->next) {
    const fs::path relative = SafeEntryPath(entry->filename ? entry->filename : "");
    if (relative.empty())
      continue;
    const fs::path target = folder / relative;
    std::error_code error;
    if (target.native().size() > kMaxUpdatePath || fs::is_symlink(target, error) ||
        fs::is_symlink(target.parent_path(), error))
      continue;
    fs::create_directories(target.parent_path(), error);
    // A read-only file left by an earlier update is replaced, not refused.
    fs::remove(target, error);
    if (cabd->extract(cabd.get(), entry, target.c_str()) != MSPACK_ERR_OK) {
      fs::remove(target, error);
      ok = false;
      break;
    }
    ++count;
    SetEntryTime(target, *entry);
    if (entry->attribs & kReadOnlyAttribute)
      chmod(target.c_str(), 0444);
  }
  cabd->close(cabd.get(), cab);
  if (extracted)
    *extracted = count;
  return ok ? S_OK : E_FAIL;
}

}  // namespace lumetra
