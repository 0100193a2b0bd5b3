/*
 * Exercises the cookie jar that scripts of a page read and write: which domains a page may use,
 * how a lookup climbs to parent domains, when cookies expire and how many fit. An expiry of 0
 * keeps a cookie in the jar's memory; -1 or a future time files it in the store as two rows, a
 * value and an expiry. The fixture's Get goes through the jar, while Row looks at the store
 * directly, and comparing the two shows where a cookie lives. The jar is shared by the whole
 * process, so tests that touch it use the fixture, which empties it before and after.
 */
#include "src/core/feeds/cookie_jar.h"

#include <string>

#include <gtest/gtest.h>

#include "src/core/app/public_suffix.h"
#include "src/core/app/settings_override.h"
#include "src/core/app/storage.h"
#include "src/core/app/string_utils.h"
#include "src/core/feeds/site_hosts.h"
#include "tests/support/fresh_profile.h"
#include "tests/support/manual_clock.h"

namespace lumetra {
namespace {

// A page may use its own host and the parents of it, matched on whole labels, ignoring case and a
// leading "." or "*.". The name "shared" is compared exactly. One site may name other domains, but
// only over https and still no public suffix. A page address without a scheme has no host, so it
// is refused.
TEST(CookieJar, PagesUseTheirOwnDomainsAndTheSharedOne) {
  struct Case {
    const char16_t* page;
    const char16_t* domain;
    bool allowed;
  } cases[] = {
      {u"http://www.pics.test/a", u"www.pics.test", true},
      {u"http://www.pics.test/a", u"pics.test", true},
      {u"http://www.pics.test/a", u".pics.test", true},
      {u"http://www.pics.test/a", u"*.PICS.test", true},
      {u"http://www.pics.test/a", u"shared", true},
      {u"http://www.pics.test/a", u"Shared", false},
      {u"http://www.pics.test/a", u"cs.test", false},  // inside a label
      {u"http://www.pics.test/a", u"other.test", false},
      {u"http://www.pics.test/a", u"", false},
      {u"https://www.orvella.com/", u"other.test", true},
      {u"http://www.orvella.com/", u"other.test", false},
      {u"pics.test/a", u"pics.test", false},
      // Public suffixes reach every site below them: nobody files there.
      {u"http://www.evil.com/", u"com", false},
      {u"http://www.evil.com/", u".COM", false},
      {u"http://www.evil.com/", u"*.com", false},
      {u"http://www.evil.com/", u"evil.com", true},
      {u"http://evil.co.uk/", u"co.uk", false},
      {u"http://evil.co.uk/", u"evil.co.uk", true},
      {u"http://me.github.io/", u"github.io", false},
      {u"https://www.orvella.com/", u"com", false},
      {u"http://localhost/", u"localhost", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8String(c.page) + " " + WideToUtf8String(c.domain));
    EXPECT_EQ(c.allowed, CookieJar::MayUseDomain(c.page, c.domain));
  }
}

// The jar is one per process; each test starts it empty, with a settings
// store of its own, and leaves it so.
class CookieJarTest : public ::testing::Test {
 protected:
  CookieJarTest() : jar(CookieJar::Instance()) {
    // Clear empties the memory cookies and leaves stored rows alone; those are kept apart by the
    // settings opened from this test's own profile.
    jar.Clear();
    profile.OpenSettings();
  }
  ~CookieJarTest() override { jar.Clear(); }

  // As a new process: memory cookies gone, the store opened afresh.
  void Restart() {
    // The jar object outlives this pretended restart, so what it holds in memory has to be dropped
    // by hand.
    jar.Clear();
    profile.Restart();
    profile.OpenSettings();
  }
  // Does not go through the jar, so it has no effect on the rows and shows what is really filed,
  // even where the jar would answer that there is no cookie.
  std::u16string Row(const std::u16string& group, const std::u16string& key) {
    std::u16string value;
    return Storage::Instance().Get(Storage::kCookies, group, key, value) ? value : u"(none)";
  }

  // Takes the domain first, while GetCookie takes the name first. Reading is not passive: the jar
  // may drop an expired or malformed cookie on the way.
  std::u16string Get(const std::u16string& domain, const std::u16string& name) {
    std::u16string value;
    return jar.GetCookie(name, domain, value) ? value : u"(none)";
  }

  ovtest::FreshProfile profile;
  CookieJar& jar;
};

TEST_F(CookieJarTest, LooksUpParentDomainsAndForgetsExpiredCookies) {
  std::u16string value;
  jar.SetCookie(u"v1", u".pics.test", u"n", -1);
  EXPECT_TRUE(jar.GetCookie(u"n", u"www.pics.test", value));
  EXPECT_EQ(u"v1", value);
  EXPECT_TRUE(jar.GetCookie(u"N", u"www.pics.test", value)) << "stored names ignore case";
  jar.SetCookie(u"m", u"pics.test", u"memory", 0);
  EXPECT_FALSE(jar.GetCookie(u"Memory", u"pics.test", value)) << "memory names compare exactly";
  // An expiry of 1 is one millisecond after the start of 1970, so the cookie is already past when
  // it is set.
  jar.SetCookie(u"old", u"pics.test", u"gone", 1);
  EXPECT_FALSE(jar.GetCookie(u"gone", u"pics.test", value));
  // A failed lookup clears the output instead of leaving the "v1" read earlier.
  EXPECT_TRUE(value.empty());
  jar.SetCookie(u"kept", u"pics.test", u"memory", 0);
  EXPECT_TRUE(jar.GetCookie(u"memory", u"pics.test", value));
  EXPECT_EQ(u"kept", value);
}

TEST_F(CookieJarTest, TheParentWalkNeverReachesASingleLabel) {
  // "test" is no listed suffix, so it can be filed under; asked for itself
  // it is found, but no domain below it reaches it through the walk.
  ASSERT_TRUE(jar.SetCookie(u"top", u"test", u"n", -1));
  EXPECT_EQ(u"top", Get(u"test", u"n"));
  EXPECT_EQ(u"(none)", Get(u"victim.test", u"n"));
  EXPECT_EQ(u"(none)", Get(u"www.victim.test", u"n"));
  ASSERT_TRUE(jar.SetCookie(u"site", u"victim.test", u"n", -1));
  EXPECT_EQ(u"site", Get(u"a.b.www.victim.test", u"n"));
}

TEST_F(CookieJarTest, NothingIsFiledUnderAPublicSuffix) {
  const struct {
    const char16_t* attacker;
    const char16_t* suffix;
    const char16_t* victim;
  } cases[] = {
      {u"http://www.evil.com/", u"com", u"www.victim.com"},
      {u"http://www.evil.com/", u".com", u"www.victim.com"},
      {u"http://www.evil.com/", u"*.COM", u"www.victim.com"},
      {u"http://evil.co.uk/", u"co.uk", u"www.victim.co.uk"},
      {u"http://me.github.io/", u"github.io", u"you.github.io"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(WideToUtf8String(c.attacker) + " " + WideToUtf8String(c.suffix));
    EXPECT_FALSE(CookieJar::MayUseDomain(c.attacker, c.suffix));
    // SetCookie has to refuse a suffix by itself, since MayUseDomain is a separate call. Both
    // places are tried: -1 would go to the store and 0 to memory.
    for (int64_t expiry : {int64_t{-1}, int64_t{0}})
      EXPECT_FALSE(jar.SetCookie(u"gotcha", c.suffix, u"planted", expiry));
    EXPECT_EQ(u"(none)", Get(c.victim, u"planted"));
    EXPECT_EQ(u"(none)", Get(c.suffix, u"planted"));
  }
  // The shared domain is the jar's own, not a suffix.
  EXPECT_TRUE(jar.SetCookie(u"ok", u"shared", u"s", -1));
  EXPECT_EQ(u"ok", Get(u"shared", u"s"));
}

// Case and a trailing dot make no difference. The empty name counts as a suffix, while a single
// label or an IP address that is not on the list does not.
TEST(PublicSuffix, AsksTheListAndKnowsOnlyListedNames) {
  const struct {
    const char16_t* name;
    bool suffix;
  } cases[] = {
      {u"com", true},        {u"COM", true},       {u"com.", true},     {u"co.uk", true},
      {u"github.io", true},  {u"", true},          {u"evil.com", false}, {u"www.evil.co.uk", false},
      {u"shared", false},    {u"localhost", false}, {u"127.0.0.1", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(WideToUtf8String(c.name));
    EXPECT_EQ(c.suffix, IsPublicSuffix(c.name));
  }
}

TEST_F(CookieJarTest, ExpiriesAreMillisecondsSince1970) {
  ovtest::ManualClock clock(1.7e9);
  const int64_t now_ms = 1'700'000'000'000;
  // A cookie is readable while its expiry is later than the clock, so one equal to now is already
  // gone. Only -1 means no end; -5 is treated as a time in the past. The value in seconds lands
  // about twenty days after the start of 1970.
  const struct {
    const char* what;
    int64_t expiry;
    bool readable;
  } cases[] = {
      {"a second ago (a page deleting its cookie)", now_ms - 1000, false},
      {"this very millisecond", now_ms, false},
      {"a minute from now", now_ms + 60'000, true},
      {"in seconds, as if they were milliseconds: long past", 1'700'000'060, false},
      {"never", -1, true},
      {"negative", -5, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A live cookie is set first so that an expiry in the past must delete it. If the second call
    // were merely ignored, the read would give "before".
    jar.SetCookie(u"before", u"pics.test", u"n", -1);
    jar.SetCookie(u"v", u"pics.test", u"n", c.expiry);
    EXPECT_EQ(c.readable ? u"v" : u"(none)", Get(u"pics.test", u"n"));
  }
  jar.SetCookie(u"v", u"pics.test", u"later", now_ms + 60'000);
  clock.AdvanceSeconds(61);
  EXPECT_EQ(u"(none)", Get(u"pics.test", u"later")) << "it expired meanwhile";
}

TEST_F(CookieJarTest, CountersCountOnlyNumbers) {
  EXPECT_TRUE(jar.IncrementCounter(u"pics.test", u"launches"));
  EXPECT_EQ(u"1", Get(u"pics.test", u"launches"));
  jar.SetCookie(u"41", u"pics.test", u"launches", -1);
  EXPECT_TRUE(jar.IncrementCounter(u"pics.test", u"launches"));
  EXPECT_EQ(u"42", Get(u"pics.test", u"launches"));
  // The whole text has to be a number, so 12abc and 1e3 are refused. The long one is the largest
  // 64-bit signed value, which has no successor. A refusal returns false and does not start again
  // from 1.
  for (const char16_t* text : {u"many", u"12abc", u"-", u"9223372036854775807", u"1e3"}) {
    SCOPED_TRACE(WideToUtf8String(text));
    jar.SetCookie(text, u"pics.test", u"odd", -1);
    EXPECT_FALSE(jar.IncrementCounter(u"pics.test", u"odd"));
    EXPECT_EQ(text, Get(u"pics.test", u"odd")) << "left as it was";
  }
}

TEST_F(CookieJarTest, EachDomainHoldsABoundedNumberAndSizeOfCookies) {
  for (size_t i = 0; i < CookieJar::kMaxCookiesPerDomain; ++i)
    EXPECT_TRUE(jar.SetCookie(u"v", u"pics.test", u"c" + Utf8ToWideString(std::to_string(i)), -1));
  // Memory and stored cookies share one limit: the domain was filled with stored ones, and this
  // one would go to memory.
  EXPECT_FALSE(jar.SetCookie(u"v", u"pics.test", u"one-more", 0));
  EXPECT_EQ(u"(none)", Get(u"pics.test", u"one-more"));
  // Replacing one that is there still works, and other domains have room.
  EXPECT_TRUE(jar.SetCookie(u"new", u"pics.test", u"c0", -1));
  EXPECT_EQ(u"new", Get(u"pics.test", u"c0"));
  // The limit belongs to the exact domain, so a full parent takes no room from its subdomain.
  EXPECT_TRUE(jar.SetCookie(u"v", u"www.pics.test", u"one-more", -1));

  const std::u16string big(CookieJar::kMaxValueLength, u'x');
  size_t stored = 0;
  // Seven values take 114688 of the 131072 units, leaving exactly 16384. The names take some of
  // that, so an eighth value of 16384 no longer fits and the loop ends.
  while (jar.SetCookie(big, u"big.test", u"big" + Utf8ToWideString(std::to_string(stored)), -1))
    ++stored;
  // Seven values of 16384 units and their names fit in 128 Ki units; the
  // eighth does not.
  EXPECT_EQ(stored, 7u);
  EXPECT_EQ(big, Get(u"big.test", u"big6"));
  // A small one still fits in what is left, and a big one may replace one.
  EXPECT_TRUE(jar.SetCookie(u"v", u"big.test", u"small", -1));
  // The value being replaced must be taken off the total first. Added on top of the seven, this
  // one would go over the limit.
  EXPECT_TRUE(jar.SetCookie(big + u"", u"big.test", u"big0", -1));
}

TEST_F(CookieJarTest, CookiesWithAnExpirySurviveARestartAndExpireOnTime) {
  ovtest::ManualClock clock(1.7e9);
  const int64_t in_a_minute = 1'700'000'060'000;
  // The leading dot is dropped on filing, so the rows checked below are under pics.test.
  ASSERT_TRUE(jar.SetCookie(u"forever", u".pics.test", u"kept", -1));
  ASSERT_TRUE(jar.SetCookie(u"briefly", u"pics.test", u"soon", in_a_minute));
  ASSERT_TRUE(jar.SetCookie(u"session", u"pics.test", u"memory", 0));
  // The rows as the store keeps them.
  EXPECT_EQ(u"forever", Row(u"pics.test", u"kept_value"));
  EXPECT_EQ(u"-1", Row(u"pics.test", u"kept_expiretime"));
  EXPECT_EQ(u"1700000060000", Row(u"pics.test", u"soon_expiretime"));
  EXPECT_EQ(u"(none)", Row(u"pics.test", u"memory_value")) << "memory cookies stay in memory";

  Restart();
  EXPECT_EQ(u"forever", Get(u"www.pics.test", u"kept"));
  EXPECT_EQ(u"briefly", Get(u"pics.test", u"soon"));
  EXPECT_EQ(u"(none)", Get(u"pics.test", u"memory")) << "gone with the process";

  // Brings the clock exactly to the expiry, which already counts as expired.
  clock.AdvanceSeconds(60);
  // The read itself does the dropping, so it has to come before the rows are checked. It asks for
  // the subdomain, yet the rows to go are those of the parent.
  EXPECT_EQ(u"(none)", Get(u"www.pics.test", u"soon"));
  EXPECT_EQ(u"(none)", Row(u"pics.test", u"soon_value")) << "dropped where it was filed";
  EXPECT_EQ(u"(none)", Row(u"pics.test", u"soon_expiretime"));
  // A second restart shows that the removal reached the store and was not just remembered by the
  // jar.
  Restart();
  EXPECT_EQ(u"(none)", Get(u"pics.test", u"soon"));
  EXPECT_EQ(u"forever", Get(u"pics.test", u"kept"));
}

TEST_F(CookieJarTest, ACookieMovesBetweenMemoryAndTheStore) {
  ASSERT_TRUE(jar.SetCookie(u"first", u"pics.test", u"n", 0));
  ASSERT_TRUE(jar.SetCookie(u"second", u"pics.test", u"n", -1));
  EXPECT_EQ(u"second", Row(u"pics.test", u"n_value"));
  jar.Clear();
  EXPECT_EQ(u"second", Get(u"pics.test", u"n")) << "no memory copy is left to shadow it";
  // Moving to memory has to erase the stored rows too, or "second" would come back after a
  // restart.
  ASSERT_TRUE(jar.SetCookie(u"third", u"pics.test", u"n", 0));
  EXPECT_EQ(u"(none)", Row(u"pics.test", u"n_value"));
  EXPECT_EQ(u"third", Get(u"pics.test", u"n"));
  EXPECT_TRUE(jar.RemoveCookie(u"n", u"pics.test", true));
  EXPECT_EQ(u"(none)", Get(u"pics.test", u"n"));
}

TEST_F(CookieJarTest, StoredRowsThatAreNotACookieAreSkipped) {
  Storage& store = Storage::Instance();
  // Half cookies and one whose expiry is no number, as a damaged store may hold.
  store.Set(Storage::kCookies, u"www.pics.test", u"n_value", u"no expiry");
  store.Set(Storage::kCookies, u"pics.test", u"n_value", u"parent");
  store.Set(Storage::kCookies, u"pics.test", u"n_expiretime", u"-1");
  EXPECT_EQ(u"parent", Get(u"www.pics.test", u"n")) << "the walk goes on to the parent";
  store.Set(Storage::kCookies, u"pics.test", u"odd_value", u"v");
  store.Set(Storage::kCookies, u"pics.test", u"odd_expiretime", u"soon");
  // An expiry that cannot be read as a number makes the cookie unusable, and this read also
  // removes its value row, as the next check shows.
  EXPECT_EQ(u"(none)", Get(u"pics.test", u"odd"));
  EXPECT_EQ(u"(none)", Row(u"pics.test", u"odd_value"));
}

TEST_F(CookieJarTest, AStoreThatCannotWriteKeepsNoHalfCookie) {
  Storage::ResetForTesting();  // closed: every write fails
  EXPECT_FALSE(jar.SetCookie(u"v", u"pics.test", u"n", -1));
  EXPECT_EQ(u"(none)", Get(u"pics.test", u"n"));
  EXPECT_TRUE(jar.SetCookie(u"v", u"pics.test", u"m", 0)) << "memory cookies need no store";
  // The store is opened again before looking, because a closed one would report no row whatever
  // had happened.
  profile.OpenSettings();
  EXPECT_EQ(u"(none)", Row(u"pics.test", u"n_value"));
}

TEST(SiteHosts, TheHostOfAUrlIsItsAuthorityWithoutUserAndPort) {
  // The host keeps the case it was written in, so comparisons have to ignore case. An address with
  // no scheme, or a file address with nothing between its slashes, gives an empty host.
  EXPECT_EQ(u"Host.test", GetUrlHost(Url(u"https://user@Host.test:8080/x")));
  EXPECT_EQ(u"", GetUrlHost(Url(u"host.test/x")));
  EXPECT_EQ(u"", GetUrlHost(Url(u"file:///tmp/x")));
}

}  // namespace
}  // namespace lumetra
