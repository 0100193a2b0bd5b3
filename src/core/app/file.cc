/*
 * Reads, replaces and measures whole files by path, opening a File for the one operation and
 * closing it when the owning pointer goes out of scope. Failures come back as false, -1 or empty
 * text, and the size text builds on the size query.
 */
#include "src/core/app/file.h"

#include <sstream>

#include "src/core/app/string_utils.h"

namespace lumetra {

namespace {

// Exclusive limit: the largest accepted size, 4294967295 bytes, is just what one Read call can
// deliver, so no read loop is needed.
constexpr int64_t kMaxWholeFileSize = int64_t{1} << 32;

}  // namespace

bool ReadWholeFile(std::vector<uint8_t>& out, const std::u16string& path) {
  out.clear();
  std::unique_ptr<File> file =
      File::Open(path, File::kRead, File::kOpenExisting);
  if (!file)
    return false;
  const int64_t size = file->GetSize();
  if (size < 0 || size >= kMaxWholeFileSize)
    return false;
  out.resize(static_cast<size_t>(size));
  if (size == 0)
    return true;
  if (file->Read(out.data(), size) != size) {
    out.clear();
    return false;
  }
  return true;
}

bool WriteWholeFile(const std::u16string& path, const void* bytes,
                    size_t count) {
  std::unique_ptr<File> file =
      File::Open(path, File::kWrite, File::kOpenOrCreate);
  // Opening does not empty an existing file, so the old tail would outlive shorter new content.
  // Once this has succeeded the old content is gone, even if the write then fails.
  if (!file || !file->Truncate(0))
    return false;
  if (count == 0)
    return true;
  return file->Write(bytes, static_cast<int64_t>(count)) ==
         static_cast<int64_t>(count);
}

int64_t GetFileSizeAt(const std::u16string& path) {
  std::unique_ptr<File> file =
      File::Open(path, File::kRead, File::kOpenExisting);
  return file ? file->GetSize() : -1;
}

std::u16string FormatFileSize(const std::u16string& path) {
  constexpr double kKilo = 1024.0;
  constexpr double kMega = 1048576.0;
  // 943717 bytes show as "922 KB", 943719 bytes as "0.9 MB".
  constexpr double kMegaFrom = 0.9 * kMega;  // 943718.4 bytes
  const int64_t size = GetFileSizeAt(path);
  if (size < 0)
    return {};
  const double bytes = static_cast<double>(size);
  std::ostringstream text;
  text.precision(3);  // general notation: 0.977, 488, 1.5, 1e+03
  if (bytes < kMegaFrom)
    text << bytes / kKilo << " KB";
  else
    text << bytes / kMega << " MB";
  return Utf8ToWideString(text.str());
}

}  // namespace lumetra
