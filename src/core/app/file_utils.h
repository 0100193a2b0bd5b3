#pragma once

// Paths, file-name tests and file URLs. Paths are POSIX paths held as the
// program's wide text with "/" separators. File names on disk are bytes and
// need not be UTF-8, so the conversion at the file-system boundary is
// lossless: a byte that is not part of a well-formed UTF-8 sequence becomes
// one of the lone code units U+DC80..U+DCFF and turns back into the same byte.
// Such a name is not well-formed UTF-16 (WideToUtf8 refuses it); show it with
// PathForDisplay. All functions may be called from any thread.

#include <string>
#include <vector>

namespace lumetra {

// Wide path to the bytes the system calls take, and back. PathToNative fails
// (false, `out` emptied) only for a lone surrogate that NativeToPath never
// makes, or a zero code unit.
bool PathToNative(const std::u16string& path, std::string& out);
std::string PathToNativeString(const std::u16string& path);
std::u16string NativeToPath(const std::string& native);
// The path with every byte that is not UTF-8 shown as U+FFFD.
std::u16string PathForDisplay(const std::u16string& path);

// POSIX paths have no length limit to work around: the path is returned
// unchanged, and no path carries such a prefix.
std::u16string AddLongPathPrefix(const std::u16string& path);
bool HasLongPathPrefix(const std::u16string& path);

// The last component, trailing "/" ignored: "/dir/" gives "dir", "/" gives
// "/", a path of one character is its own name. Never fails on POSIX; the
// bool is kept for callers that test it.
bool GetFileName(const std::u16string& path, std::u16string& name);
std::u16string GetFileNameOf(const std::u16string& path);
// "/dir/file.jpg" gives "/dir", "/file.jpg" gives "/"; "/" and "file.jpg"
// have none (false).
bool GetParentFolder(const std::u16string& path, std::u16string& parent);
// The non-empty runs between "/".
void SplitPath(const std::u16string& path, std::vector<std::u16string>& out);
// folder "/" name, without doubling a "/" that ends the folder.
std::u16string JoinPath(const std::u16string& folder,
                        const std::u16string& name);

bool IsFile(const std::u16string& path);       // exists, a regular file
bool IsDirectory(const std::u16string& path);  // exists, a folder
bool DeleteFileAt(const std::u16string& path);
// Creates every missing folder of the path. Fails when a component exists
// and is not a folder. A relative path is taken from the working folder.
bool CreateDirectoryRecursive(const std::u16string& path);
// The roots a local-folder browser starts from; on POSIX only "/".
bool GetLogicalDriveRoots(std::vector<std::u16string>& roots);
bool IsDriveRoot(const std::u16string& path);

// By the ASCII-lower-cased text after the last ".".
bool IsSupportedImageFileName(const std::u16string& name);
bool IsImageFileName(const std::u16string& name);
bool IsStereoImageFileName(const std::u16string& name);

// Creation time (modification time where the file system keeps none) in
// local time, formatted with strftime; empty on failure.
std::u16string GetFileTimeText(const std::u16string& path,
                               const std::string& format);

// "file:///dir/a%20b.jpg" <-> "/dir/a b.jpg". Only absolute paths have a
// URL; only "file:" URLs of this machine (no host or "localhost") have a
// path. Empty on failure.
std::u16string FileUrlToPath(const std::u16string& url);
std::u16string PathToFileUrl(const std::u16string& path);

}  // namespace lumetra
