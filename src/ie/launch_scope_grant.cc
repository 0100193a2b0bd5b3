/*
 * Keeps a short in-process list that pairs a launch address with the read scope granted to it: one
 * call appends under the lock, the other finds the exact address, removes the entry and returns
 * its scope.
 */
#include "src/ie/launch_scope_grant.h"

#include <deque>
#include <mutex>
#include <utility>

#include "src/core/app/url.h"

namespace lumetra {

namespace {

// A launch whose tab page never came leaves its grant behind; only the
// latest few are kept.
constexpr size_t kMaxGrants = 8;

struct Grant {
  std::u16string url;
  LocalReadScope scope;
};

std::mutex& GrantLock() {
  // Allocated and not freed, so the lock outlives static destruction and a late caller on another
  // thread can still take it.
  static auto* lock = new std::mutex;
  return *lock;
}

std::deque<Grant>& Grants() {
  static auto* grants = new std::deque<Grant>;
  return *grants;
}

}  // namespace

void GrantLaunchScope(const std::u16string& launch_url, const LocalReadScope& scope) {
  if (launch_url.empty() || !scope.AllowsAny())
    return;
  std::lock_guard<std::mutex> hold(GrantLock());
  std::deque<Grant>& grants = Grants();
  grants.push_back({launch_url, scope});
  // A ninth grant drops the oldest.
  while (grants.size() > kMaxGrants)
    grants.pop_front();
}

LocalReadScope TakeLaunchScope(const std::u16string& page_url, const std::u16string& fragment) {
  if (page_url.empty() || fragment.empty() || Url(page_url).fragment() != fragment)
    return LocalReadScope();
  std::lock_guard<std::mutex> hold(GrantLock());
  std::deque<Grant>& grants = Grants();
  for (auto it = grants.begin(); it != grants.end(); ++it) {
    if (it->url == page_url) {
      // Moved out first, because erase destroys the entry.
      LocalReadScope scope = std::move(it->scope);
      grants.erase(it);
      return scope;
    }
  }
  return LocalReadScope();
}

}  // namespace lumetra
