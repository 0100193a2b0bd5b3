#include "src/core/app/local_read_scope.h"

#include <filesystem>
#include <string_view>
#include <system_error>

#include "platform/win32/text.h"
#include "src/core/app/file_utils.h"
#include "src/core/app/string_utils.h"
#include "src/core/app/url.h"
#include "src/core/app/utf.h"

namespace lumetra {

namespace {

namespace fs = std::filesystem;

// The resolved native form of an absolute path (it need not exist), or empty.
std::string ResolvedPath(const std::u16string& path) {
  std::string native;
  // A relative path would be read against the working folder.
  if (path.empty() || !PathToNative(path, native) || native.empty() || native[0] != '/')
    return {};
  std::error_code error;
  fs::path resolved = fs::weakly_canonical(native, error);
  if (error)
    return {};
  // "…/data/" resolves with an empty last name.
  if (!resolved.has_filename() && resolved != resolved.root_path())
    resolved = resolved.parent_path();
  return resolved.string();
}

// The same for a file URL's file; empty for anything but a file URL.
std::string ResolvedPathOf(const std::u16string& url) {
  return StartsWithNoCase(url, u"file:") ? ResolvedPath(FileUrlToPath(url)) : std::string();
}

// A scope's folder: the resolved path, never the root.
std::string FolderOrEmpty(std::string resolved) {
  if (resolved.empty() || fs::path(resolved) == fs::path(resolved).root_path())
    return {};
  return resolved;
}

// True when |path| lies strictly below |folder| (both resolved).
bool IsBelow(const std::string& path, const std::string& folder) {
  const fs::path inside = fs::path(path).lexically_relative(folder);
  return !inside.empty() && *inside.begin() != ".." && inside != ".";
}

}  // namespace

LocalReadScope LocalReadScope::ForPersonsFile(const std::u16string& file_url) {
  LocalReadScope scope;
  const std::string resolved = ResolvedPathOf(file_url);
  if (resolved.empty())
    return scope;
  std::error_code error;
  if (fs::is_directory(resolved, error)) {
    scope.folder_ = FolderOrEmpty(resolved);
    return scope;
  }
  scope.folder_ = FolderOrEmpty(fs::path(resolved).parent_path().string());
  // A file in the root brings no folder with it.
  if (scope.folder_.empty())
    scope.file_ = resolved;
  return scope;
}

LocalReadScope LocalReadScope::ForFolder(const std::u16string& folder_url) {
  LocalReadScope scope;
  scope.folder_ = FolderOrEmpty(ResolvedPathOf(folder_url));
  return scope;
}

LocalReadScope LocalReadScope::ForInstallation() {
  LocalReadScope scope;
  scope.folder_ = FolderOrEmpty(ResolvedPath(GetResourceFolder()));
  return scope;
}

LocalReadScope LocalReadScope::ForInstallationPages() {
  LocalReadScope scope = ForInstallation();
  if (scope.AllowsAny())
    scope.pictures_ = FolderOrEmpty(ResolvedPath(Utf8ToWideString(kSamplePhotographsFolder)));
  return scope;
}

bool LocalReadScope::Allows(const std::u16string& url) const {
  return !ResolveAllowedFile(url).empty();
}

bool LocalReadScope::AllowsFolder(const std::u16string& url) const {
  const std::string resolved = ResolvedPathOf(url);
  if (resolved.empty())
    return false;
  for (const std::string* folder : {&folder_, &pictures_}) {
    if (!folder->empty() && (resolved == *folder || IsBelow(resolved, *folder)))
      return true;
  }
  return false;
}

bool LocalReadScope::MayFetch(const std::u16string& url) const {
  return IsWebUrl(url) || Allows(url);
}

std::u16string LocalReadScope::ResolveAllowedFile(const std::u16string& url) const {
  if (!AllowsAny())
    return {};
  const std::string resolved = ResolvedPathOf(url);
  if (resolved.empty())
    return {};
  const bool allowed = (folder_.empty() ? resolved == file_ : IsBelow(resolved, folder_)) ||
                       (!pictures_.empty() && IsBelow(resolved, pictures_));
  return allowed ? PathToFileUrl(NativeToPath(resolved)) : std::u16string();
}

std::u16string LocalReadScope::ResolveFileUrl(const std::u16string& file_url) {
  const std::string resolved = ResolvedPathOf(file_url);
  return resolved.empty() ? std::u16string() : PathToFileUrl(NativeToPath(resolved));
}

// Asked for every media URL a feed names, so it reads the text in place: the
// split is Url's (scheme up to the first of ":/?#", "//" and the authority
// up to the next of "/?#"), and the host is GetUrlHost's, what follows the
// authority's last "@" up to a ":".
bool IsWebUrl(const std::u16string& url) {
  const std::u16string_view text = url;
  const auto ends_part = [](char16_t c) { return c == u'/' || c == u'?' || c == u'#'; };
  size_t colon = 0;
  while (colon < text.size() && text[colon] != u':' && !ends_part(text[colon]))
    ++colon;
  if (colon == 0 || colon == text.size() || text[colon] != u':')
    return false;
  using namespace std::string_view_literals;
  const std::u16string_view scheme = text.substr(0, colon);
  if (!EqualsNoCase(scheme, u"http"sv) && !EqualsNoCase(scheme, u"https"sv))
    return false;
  if (text.substr(colon + 1, 2) != u"//"sv)
    return false;
  size_t end = colon + 3;
  size_t host = end;
  for (; end < text.size() && !ends_part(text[end]); ++end) {
    if (text[end] == u'@')
      host = end + 1;
  }
  if (host == end || text[host] == u':')
    return false;
  // Ill-formed text parses as the empty text.
  return ovp::IsWellFormedUtf16(text);
}

}  // namespace lumetra
