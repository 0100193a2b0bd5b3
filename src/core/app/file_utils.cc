/*
 * Handles paths as UTF-16 text on a system whose file names are plain bytes, and offers file
 * tests, folder creation, image-name checks, time text and file URLs on top. Bytes that are not
 * valid UTF-8 are carried as lone low surrogates, so a name read from the system can be turned
 * back into the same bytes. The functions here that reach the file system convert through
 * PathToNative first and treat a failed or empty conversion as failure. The name and folder
 * functions work on the text alone and do not look at the disk.
 */
#include "src/core/app/file_utils.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "src/core/app/string_utils.h"

namespace lumetra {

namespace {

// Byte 0xE9 becomes 0xDCE9. Valid UTF-8 cannot encode a surrogate, so these values do not collide
// with decoded text.
constexpr char16_t kEscapeBase = 0xDC00;  // + byte value 0x80..0xFF

bool IsEscapedByte(char16_t c) { return c >= 0xDC80 && c <= 0xDCFF; }

}  // namespace

std::u16string NativeToPath(const std::string& native) {
  std::u16string out;
  out.reserve(native.size());
  for (size_t i = 0; i < native.size();) {
    uint32_t cp = 0;
    // A length of 0 marks a byte that starts no valid sequence. Stepping over that one byte lets
    // decoding resume at the next, which may begin a valid sequence.
    const size_t len = DecodeUtf8Sequence(native, i, cp);
    if (len == 0) {
      // Only bytes 0x80..0xFF can be outside a well-formed sequence.
      out.push_back(static_cast<char16_t>(
          kEscapeBase + static_cast<unsigned char>(native[i])));
      ++i;
      continue;
    }
    AppendUtf16(out, cp);
    i += len;
  }
  return out;
}

// Reverses NativeToPath. Ordinary characters gather in a run that is converted as a whole, so
// surrogate pairs stay together; an escaped byte first flushes the run to keep the order. On
// failure the output is empty.
bool PathToNative(const std::u16string& path, std::string& out) {
  out.clear();
  std::u16string run;  // well-formed stretch between escaped bytes
  std::string utf8;
  const auto flush = [&] {
    if (run.empty())
      return true;
    if (!WideToUtf8(run, utf8))
      return false;
    out += utf8;
    run.clear();
    return true;
  };
  for (size_t i = 0; i < path.size(); ++i) {
    const char16_t c = path[i];
    // The system calls take zero-terminated strings, so an embedded zero would silently cut the
    // path and name a different file.
    if (c == 0) {
      out.clear();
      return false;
    }
    // A low surrogate right after a high one is half of a pair, not a byte.
    const bool after_high =
        !run.empty() && run.back() >= 0xD800 && run.back() <= 0xDBFF;
    // The pair D83D DCC1 is one character, although DCC1 alone would stand for byte 0xC1. Without
    // the test on the preceding high surrogate such names would be torn apart.
    if (IsEscapedByte(c) && !after_high) {
      if (!flush()) {
        out.clear();
        return false;
      }
      out.push_back(static_cast<char>(c - kEscapeBase));
    } else {
      run.push_back(c);
    }
  }
  if (!flush()) {
    out.clear();
    return false;
  }
  return true;
}

// Failure and an empty path both give an empty string; use PathToNative where the difference
// matters.
std::string PathToNativeString(const std::u16string& path) {
  std::string out;
  PathToNative(path, out);
  return out;
}

// Swaps escaped bytes for the replacement character. The original byte is lost, so the result is
// for showing and cannot be used to open the file.
std::u16string PathForDisplay(const std::u16string& path) {
  std::u16string out = path;
  for (size_t i = 0; i < out.size(); ++i) {
    const bool after_high = i > 0 && out[i - 1] >= 0xD800 && out[i - 1] <= 0xDBFF;
    if (IsEscapedByte(out[i]) && !after_high)
      out[i] = 0xFFFD;
  }
  return out;
}

std::u16string AddLongPathPrefix(const std::u16string& path) { return path; }

bool HasLongPathPrefix(const std::u16string&) { return false; }

// Trailing slashes are ignored: "/a/b//" gives "b". A path made of slashes alone gives "/", and an
// empty path gives an empty name.
bool GetFileName(const std::u16string& path, std::u16string& name) {
  if (path.size() <= 1) {
    name = path;
    return true;
  }
  size_t end = path.size();
  while (end > 0 && path[end - 1] == u'/')
    --end;
  if (end == 0) {
    name = u"/";
    return true;
  }
  const size_t slash = path.rfind(u'/', end - 1);
  const size_t start = slash == std::u16string::npos ? 0 : slash + 1;
  name = path.substr(start, end - start);
  return true;
}

std::u16string GetFileNameOf(const std::u16string& path) {
  std::u16string name;
  if (!GetFileName(path, name))
    name.clear();
  return name;
}

// Drops trailing slashes, the last name and the slashes before it: "/a/b//" becomes "/a". A bare
// name such as "x" and the root have no parent; the call then returns false and leaves the output
// as it was.
bool GetParentFolder(const std::u16string& path, std::u16string& parent) {
  std::u16string name;
  if (path.empty() || !GetFileName(path, name))
    return false;
  size_t end = path.size();
  while (end > 0 && path[end - 1] == u'/')
    --end;
  if (end < name.size() || end == 0)
    return false;
  end -= name.size();
  if (end == 0)
    return false;
  // Keep one character so that the parent of "/x" is "/".
  while (end > 1 && path[end - 1] == u'/')
    --end;
  parent = path.substr(0, end);
  return true;
}

// Empty components are dropped, so "/a//b/" gives "a" and "b". Whether the path was absolute is
// lost here, and a caller that rebuilds it must check the first character itself.
void SplitPath(const std::u16string& path, std::vector<std::u16string>& out) {
  out.clear();
  std::u16string component;
  for (char16_t c : path) {
    if (c == u'/') {
      if (!component.empty())
        out.push_back(std::move(component));
      // A moved-from string has an unspecified value, so it is cleared before it collects the next
      // component.
      component.clear();
    } else {
      component.push_back(c);
    }
  }
  if (!component.empty())
    out.push_back(std::move(component));
}

// An empty folder gives "/name", an absolute path; callers that build a relative path must treat
// the first component apart.
std::u16string JoinPath(const std::u16string& folder,
                        const std::u16string& name) {
  if (!folder.empty() && folder.back() == u'/')
    return folder + name;
  return folder + u"/" + name;
}

namespace {

// Follows symbolic links, so a link to a folder counts as a folder and a dangling link as nothing.
bool StatPath(const std::u16string& path, struct stat& st) {
  std::string native;
  return PathToNative(path, native) && !native.empty() &&
         ::stat(native.c_str(), &st) == 0;
}

}  // namespace

bool IsFile(const std::u16string& path) {
  // A named pipe, a device or a socket is no file: reading one blocks or
  // never ends.
  struct stat st;
  return StatPath(path, st) && S_ISREG(st.st_mode);
}

bool IsDirectory(const std::u16string& path) {
  struct stat st;
  return StatPath(path, st) && S_ISDIR(st.st_mode);
}

// Removes a symbolic link itself, not the file it points to.
bool DeleteFileAt(const std::u16string& path) {
  std::string native;
  return PathToNative(path, native) && !native.empty() &&
         ::unlink(native.c_str()) == 0;
}

// Creates missing parents from the top down: "/a/b" tries "/a", then "/a/b". After a failure the
// folders made so far remain. The mode 0777 is narrowed by the process's umask.
bool CreateDirectoryRecursive(const std::u16string& path) {
  if (IsDirectory(path))
    return true;
  std::string native;
  if (!PathToNative(path, native) || native.empty())
    return false;
  std::vector<std::u16string> components;
  SplitPath(path, components);
  std::u16string running = path.front() == u'/' ? u"/" : u"";
  for (const std::u16string& component : components) {
    running = running.empty() ? component : JoinPath(running, component);
    const std::string step = PathToNativeString(running);
    if (::mkdir(step.c_str(), 0777) == 0)
      continue;
    // An existing folder is fine, also when another process made it in the meantime, but an
    // existing file of that name ends the attempt. The error number is tested first because the
    // folder check may overwrite it.
    if (errno == EEXIST && IsDirectory(running))
      continue;
    return false;
  }
  return true;
}

bool GetLogicalDriveRoots(std::vector<std::u16string>& roots) {
  roots.assign(1, u"/");
  return true;
}

// The comparison is exact, so "/" matches while "//" does not.
bool IsDriveRoot(const std::u16string& path) {
  std::vector<std::u16string> roots;
  GetLogicalDriveRoots(roots);
  for (const std::u16string& root : roots) {
    if (root == path)
      return true;
  }
  return false;
}

namespace {

// Entries must be lower case and without a dot, because they are compared with the lowered text
// after the last dot.
constexpr const char16_t* kSupportedImageExtensions[] = {
    u"jpg", u"tif", u"tiff", u"jpeg", u"png", u"bmp", u"gif", u"crw",
    u"cr2", u"nef", u"pef", u"dng", u"orw", u"mrw", u"orf", u"sr2",
    u"x3f", u"raf", u"erf", u"jps", u"pns", u"srf", u"arw", u"mef",
    u"raw", u"dcr", u"kdc", u"rw2", u"jp2"};
constexpr const char16_t* kImageExtensions[] = {u"jpg", u"tif", u"tiff",
                                                u"jpeg", u"png", u"bmp",
                                                u"gif"};
// These two are also in the supported list but not in the plain image list, so "a.jps" is
// supported and stereo, yet IsImageFileName says false.
constexpr const char16_t* kStereoImageExtensions[] = {u"jps", u"pns"};

// "Photo.JPG" is looked up as "jpg". A name without a dot has no extension, so plain "jpg" does
// not match.
template <size_t N>
bool HasExtensionIn(const std::u16string& name,
                    const char16_t* const (&table)[N]) {
  const size_t dot = name.rfind(u'.');
  if (dot == std::u16string::npos)
    return false;
  std::u16string extension = name.substr(dot + 1);
  ToLowerWide(extension);
  for (const char16_t* entry : table) {
    if (extension == entry)
      return true;
  }
  return false;
}

}  // namespace

bool IsSupportedImageFileName(const std::u16string& name) {
  return HasExtensionIn(name, kSupportedImageExtensions);
}

bool IsImageFileName(const std::u16string& name) {
  return HasExtensionIn(name, kImageExtensions);
}

bool IsStereoImageFileName(const std::u16string& name) {
  return HasExtensionIn(name, kStereoImageExtensions);
}

std::u16string GetFileTimeText(const std::u16string& path,
                               const std::string& format) {
  constexpr size_t kBufferSize = 256;
  std::string native;
  if (!PathToNative(path, native) || native.empty())
    return {};
  struct statx stx;
  if (::statx(AT_FDCWD, native.c_str(), 0, STATX_BTIME | STATX_MTIME, &stx) !=
      0) {
    return {};
  }
  // Not every file system records a creation time; the mask tells whether the field was filled,
  // and otherwise the modification time stands in.
  const time_t seconds = (stx.stx_mask & STATX_BTIME)
                             ? static_cast<time_t>(stx.stx_btime.tv_sec)
                             : static_cast<time_t>(stx.stx_mtime.tv_sec);
  struct tm local;
  if (!::localtime_r(&seconds, &local))
    return {};
  char buffer[kBufferSize];
  const size_t n = ::strftime(buffer, sizeof(buffer), format.c_str(), &local);
  // Zero means that the text and its terminator did not fit the 256 bytes, or that the format
  // produced nothing; the buffer must not be read then.
  if (n == 0)
    return {};
  return Utf8ToWideString(std::string(buffer, n));
}

namespace {

// "%", "?" and "#" are left out on purpose of the syntax: unescaped they would start an escape, a
// query or a fragment, and FileUrlToPath cuts at the last two.
bool KeptInFileUrl(unsigned char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
    return true;
  switch (c) {
    case '-': case '.': case '_': case '~': case '/': case '!': case '$':
    case '&': case '\'': case '(': case ')': case '*': case '+': case ',':
    case ';': case '=': case ':': case '@':
      return true;
    default:
      return false;
  }
}

}  // namespace

std::u16string PathToFileUrl(const std::u16string& path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string native;
  if (!PathToNative(path, native) || native.empty() || native[0] != '/')
    return {};
  std::string url = "file://";
  for (char ch : native) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (KeptInFileUrl(c)) {
      url.push_back(ch);
    } else {
      url.push_back('%');
      url.push_back(kHex[c >> 4]);
      url.push_back(kHex[c & 0xF]);
    }
  }
  return Utf8ToWideString(url);
}

std::u16string FileUrlToPath(const std::u16string& url) {
  if (!StartsWithNoCase(url, u"file:"))
    return {};
  std::u16string rest = url.substr(5);
  if (StartsWith(rest, u"//")) {
    rest.erase(0, 2);
    const size_t slash = rest.find(u'/');
    const std::u16string host =
        rest.substr(0, slash == std::u16string::npos ? rest.size() : slash);
    // A file on another machine has no local path.
    if (!host.empty() && !EqualsNoCase(host, u"localhost"))
      return {};
    rest.erase(0, host.size());
  }
  // Cut before decoding, so that an escaped "%3F" or "%23" stays part of the file name.
  const size_t end = rest.find_first_of(u"?#");
  if (end != std::u16string::npos)
    rest.erase(end);
  if (rest.empty() || rest[0] != u'/')
    return {};
  std::string ascii;
  if (!WideToUtf8(rest, ascii))
    return {};
  const std::string native = UrlDecodeUtf8(ascii);
  // Checked after decoding, since an escaped zero is not visible in the URL text and would end the
  // path early in a system call.
  if (native.find('\0') != std::string::npos)
    return {};
  return NativeToPath(native);
}

}  // namespace lumetra
