// The local read scope a launch hands to the tab page it opens: taken once,
// only by that address with its own fragment.

#include "src/ie/launch_scope_grant.h"

#include <string>

#include <gtest/gtest.h>

#include "src/core/app/file_utils.h"
#include "src/core/app/utf.h"
#include "tests/support/temp_home.h"

namespace lumetra {
namespace {

constexpr char16_t kTabPage[] = u"file:///opt/orvella/data/tab.html";

// The refused takes run before the rightful one, so the test also shows that a failed attempt does
// not use up the grant.
TEST(LaunchScopeGrant, OnlyTheLaunchsOwnAddressTakesItsScopeAndOnlyOnce) {
  ovtest::TempDir dir;
  const std::u16string folder = PathToFileUrl(Utf8ToWideString(dir.path().string()));
  const LocalReadScope scope = LocalReadScope::ForPersonsFile(folder);
  // Refusals below are seen as a scope that allows nothing, so a scope that was empty from the
  // start would let them pass without proving anything.
  ASSERT_TRUE(scope.AllowsAny());
  const std::u16string fragment = u"url=" + folder + u"&guid=&cs=21";
  const std::u16string launch = std::u16string(kTabPage) + u"#" + fragment;

  GrantLaunchScope(launch, scope);
  const struct {
    const char* name;
    std::u16string page;
    std::u16string fragment;
  } refused[] = {
      {"another fragment on the page", launch, u"url=file:///etc/&cs=21"},
      {"the fragment on another page", u"http://pages.example/tab.html#" + fragment, fragment},
      {"the page without its fragment", kTabPage, fragment},
      {"no fragment handed in", launch, u""},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(TakeLaunchScope(c.page, c.fragment).AllowsAny());
  }
  // Succeeds only if the four refused takes left the grant in place. The same call right after it
  // gets nothing, because this one removed the grant.
  EXPECT_EQ(TakeLaunchScope(launch, fragment), scope);
  EXPECT_FALSE(TakeLaunchScope(launch, fragment).AllowsAny()) << "a grant serves one page";

  // A scope that allows nothing is no grant.
  GrantLaunchScope(launch, LocalReadScope());
  // The earlier grant for this address is already taken, so a scope found here could come only
  // from the empty one just handed in.
  EXPECT_FALSE(TakeLaunchScope(launch, fragment).AllowsAny());
}

TEST(LaunchScopeGrant, LaunchesWhosePagesNeverCameAreForgotten) {
  ovtest::TempDir dir;
  const LocalReadScope scope =
      LocalReadScope::ForPersonsFile(PathToFileUrl(Utf8ToWideString(dir.path().string())));
  auto fragment = [](int i) { return u"url=a" + Utf8ToWideString(std::to_string(i)); };
  auto launch = [&](int i) { return std::u16string(kTabPage) + u"#" + fragment(i); };
  // No page takes a grant while these are made, so they pile up. With 20 launches the grant for
  // "url=a0" must be gone and the one for "url=a19" still held; the exact limit in between is left
  // open.
  constexpr int kLaunches = 20;
  for (int i = 0; i < kLaunches; ++i)
    GrantLaunchScope(launch(i), scope);
  EXPECT_FALSE(TakeLaunchScope(launch(0), fragment(0)).AllowsAny()) << "the oldest went";
  EXPECT_EQ(TakeLaunchScope(launch(kLaunches - 1), fragment(kLaunches - 1)), scope);
}

}  // namespace
}  // namespace lumetra
