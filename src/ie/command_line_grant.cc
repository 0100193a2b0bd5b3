/*
 * Keeps a process-wide list of local URLs, each good for one use. Granting and taking both resolve
 * the URL first, so different spellings match when they resolve to the same text.
 */
#include "src/ie/command_line_grant.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "src/core/app/file_utils.h"
#include "src/core/app/local_read_scope.h"
#include "src/core/app/string_utils.h"

namespace lumetra {

namespace {

// The lock and the list are allocated once and never freed, so they stay usable while static
// objects are destroyed at exit.
std::mutex& GrantLock() {
  static std::mutex* lock = new std::mutex;
  return *lock;
}

// Resolved file URLs, in the order they were named.
std::vector<std::u16string>& Grants() {
  static auto* grants = new std::vector<std::u16string>;
  return *grants;
}

}  // namespace

bool GrantCommandLineUrl(const std::u16string& file_url) {
  const std::u16string resolved = LocalReadScope::ResolveFileUrl(file_url);
  // The target must exist when the grant is made. These file checks run before the lock is taken.
  if (resolved.empty() ||
      !(IsFile(FileUrlToPath(resolved)) || IsDirectory(FileUrlToPath(resolved))))
    return false;
  std::lock_guard<std::mutex> hold(GrantLock());
  Grants().push_back(resolved);
  return true;
}

bool TakeCommandLineGrant(const std::u16string& page_url) {
  const std::u16string resolved = LocalReadScope::ResolveFileUrl(page_url);
  if (resolved.empty())
    return false;
  std::lock_guard<std::mutex> hold(GrantLock());
  std::vector<std::u16string>& grants = Grants();
  auto grant = std::find(grants.begin(), grants.end(), resolved);
  if (grant == grants.end())
    return false;
  // Only one entry is removed, so a URL granted twice can be taken twice.
  grants.erase(grant);
  return true;
}

}  // namespace lumetra

int OrvellaTrustCommandLineUrl(const char* file_url) {
  if (!file_url)
    return 1;
  return lumetra::GrantCommandLineUrl(lumetra::Utf8ToWideString(file_url)) ? 0 : 1;
}
