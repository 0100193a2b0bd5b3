#include "src/core/app/regex.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "src/core/app/utf.h"

namespace lumetra {
namespace {

TEST(StringUtils, RegexMatchesTheWholeText) {
  const RegexPtr re = CompileRegex(u"([a-z]+)-(\\d+)(x)?");
  EXPECT_TRUE(RegexMatches(re, u"abc-12"));
  EXPECT_FALSE(RegexMatches(re, u"abc-12 tail"));  // not a search
  EXPECT_FALSE(RegexMatches(re, u"ABC-12"));       // case-sensitive

  RegexMatchResult result;
  ASSERT_TRUE(RegexMatchWithGroups(re, result, u"abc-12"));
  std::u16string group = u"stale";
  EXPECT_FALSE(result.GetGroup(0, group));  // the whole match is refused
  EXPECT_TRUE(group.empty());
  EXPECT_TRUE(result.GetGroup(1, group));
  EXPECT_EQ(group, u"abc");
  EXPECT_TRUE(result.GetGroup(2, group));
  EXPECT_EQ(group, u"12");
  EXPECT_FALSE(result.GetGroup(3, group));  // did not take part
  EXPECT_FALSE(result.GetGroup(4, group));  // no such group
  EXPECT_FALSE(RegexMatchWithGroups(re, result, u"nope"));
  EXPECT_FALSE(result.GetGroup(1, group));

  // Patterns and subjects are UTF-8: a non-ASCII character is several bytes.
  const RegexPtr utf8 = CompileRegex(u"caf(\u00E9|..)");
  ASSERT_TRUE(RegexMatchWithGroups(utf8, result, u"caf\u00E9"));
  EXPECT_TRUE(result.GetGroup(1, group));
  EXPECT_EQ(group, u"\u00E9");
}

TEST(StringUtils, RegexReplaceAndBadPatterns) {
  const RegexPtr re = CompileRegex(u"(\\w+)@(\\w+)");
  EXPECT_EQ(RegexReplace(re, u"a@b, c@d", u"$2 at $1"), u"b at a, d at c");
  EXPECT_EQ(RegexReplace(CompileRegex(u"\\{ovVersion\\}"),
                         u"x?v={ovVersion}&w={ovVersion}", u"1.2"),
            u"x?v=1.2&w=1.2");

  EXPECT_THROW(CompileRegex(u"(unclosed"), std::runtime_error);
  std::string error;
  EXPECT_EQ(TryCompileRegex(u"a[b", &error), nullptr);
  EXPECT_FALSE(error.empty());
  EXPECT_NE(TryCompileRegex(u"a[b]"), nullptr);
  // A pattern that did not compile matches nothing and replaces nothing.
  RegexMatchResult result;
  EXPECT_FALSE(RegexMatches(nullptr, u""));
  EXPECT_FALSE(RegexMatchWithGroups(nullptr, result, u"x"));
  EXPECT_EQ(RegexReplace(nullptr, u"keep", u"x"), u"keep");
}

TEST(StringUtils, LongSubjectsOfLinearPatternsStillMatch) {
  // A repeated group takes a backtracking point per byte: past the JIT's
  // stack, which the interpreter's heap frames then carry.
  const std::u16string long_text(100000, u'a');
  const RegexPtr own = CompileRegex(u"(a|b)*");
  EXPECT_TRUE(RegexMatches(own, long_text));
  RegexMatchResult result;
  EXPECT_TRUE(RegexMatchWithGroups(own, result, long_text + u"b"));
  std::u16string group;
  EXPECT_TRUE(result.GetGroup(1, group));
  EXPECT_EQ(group, u"b");
  EXPECT_EQ(RegexReplace(CompileRegex(u"(a)+"), long_text, u"x"), u"x");

  // A pattern from outside gets no subject past its bound.
  const RegexPtr outside = TryCompileRegex(u"(a|b)*");
  ASSERT_TRUE(outside);
  EXPECT_TRUE(RegexMatches(outside, std::u16string(60000, u'a')));
  EXPECT_FALSE(RegexMatches(outside, long_text));
  EXPECT_FALSE(RegexMatchWithGroups(outside, result, long_text));
  EXPECT_EQ(RegexReplace(outside, long_text, u"x"), long_text);
  EXPECT_EQ(RegexReplace(outside, u"ab", u"x"), u"xx");
}

TEST(StringUtils, RegexKeepsTheLineBreakRulesItsPatternsWereWrittenFor) {
  // "." crosses line breaks; "^" and "$" also match at them.
  EXPECT_TRUE(RegexMatches(CompileRegex(u"a.b"), u"a\nb"));
  EXPECT_EQ(RegexReplace(CompileRegex(u"^x"), u"x1\nx2", u"y"), u"y1\ny2");
  EXPECT_EQ(RegexReplace(CompileRegex(u"(\\d)$"), u"a1\nb2", u"<$1>"), u"a<1>\nb<2>");
}

TEST(StringUtils, ReplaceFormatsAndUnsetGroups) {
  const RegexPtr re = CompileRegex(u"(a)|(b)");
  // A group that took no part inserts nothing.
  EXPECT_EQ(RegexReplace(re, u"ab", u"[$1${2}]"), u"[a][b]");
  EXPECT_EQ(RegexReplace(re, u"a", u"$$"), u"$");
  // A format the library refuses leaves the text as it was.
  EXPECT_EQ(RegexReplace(re, u"ab", u"$9"), u"ab");
  // Output longer than any first guess.
  EXPECT_EQ(RegexReplace(CompileRegex(u"x"), u"xx", std::u16string(500, u'y')),
            std::u16string(1000, u'y'));
  // Replacing inside a multi-byte character leaves no broken text behind.
  EXPECT_EQ(RegexReplace(CompileRegex(u"\\xA9"), u"\u00E9", u"z"), u"\u00E9");
}

// Patterns that backtrack without end on these subjects: every way of
// splitting the run of "a" is tried before the match fails. The last ones
// have no single character the subject must hold, so a search (replacing)
// explodes at the first position too.
TEST(StringUtils, RunawayPatternsGiveUpAsNoMatchAndAreLoggedOnce) {
  const std::u16string run(40, u'a');
  struct Case {
    const char16_t* pattern;
    std::u16string subject;
    bool search_too;
    std::u16string matching;
  } cases[] = {
      {u"(a|aa)*c", run + u"cd", false, u"aaac"},
      {u"(a|aa)*(c|d)", run + u"e", true, u"aaad"},
      {u"(a+)+(b|c)", run + u"!", true, u"aab"},
      {u"(.*a){12}(x|y)", run + u"!", true, u"aaaaaaaaaaaay"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8String(c.pattern));
    for (const RegexPtr& re : {CompileRegex(c.pattern), TryCompileRegex(c.pattern)}) {
      ASSERT_TRUE(re);
      const size_t hits = RegexLimitHitCount();
      testing::internal::CaptureStderr();
      EXPECT_FALSE(RegexMatches(re, c.subject));
      RegexMatchResult result;
      EXPECT_FALSE(RegexMatchWithGroups(re, result, c.subject));
      EXPECT_EQ(result.GroupCount(), 0u);
      if (c.search_too) {
        EXPECT_EQ(RegexReplace(re, c.subject, u"x"), c.subject);
      }
      const std::string log = testing::internal::GetCapturedStderr();
      const size_t calls = c.search_too ? 3 : 2;
      EXPECT_EQ(RegexLimitHitCount(), hits + calls) << "each call gave up";
      // One line, however often the pattern gives up.
      EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
      EXPECT_NE(log.find(WideToUtf8String(c.pattern)), std::string::npos) << log;
      // The same pattern still answers ordinary subjects.
      EXPECT_TRUE(RegexMatches(re, c.matching));
      EXPECT_EQ(RegexLimitHitCount(), hits + calls);
    }
  }
}

TEST(StringUtils, PatternsThatDoNotCompileAreLoggedOncePerText) {
  testing::internal::CaptureStderr();
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(TryCompileRegex(u"(never closed"), nullptr);
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
  EXPECT_NE(log.find("(never closed"), std::string::npos) << log;
}

TEST(StringUtils, EscapedTextMatchesOnlyItself) {
  struct Case {
    const char16_t* text;
    const char16_t* other;  // a subject the raw text would match as a pattern
  } cases[] = {
      {u"img.example", u"imgXexample"},
      {u"a+b", u"aab"},
      {u"(x|y)", u"x"},
      {u"[[:alpha:]]", u"q"},
      {u"\\d", u"5"},
      {u"$1 ^ {2} * ?", u" ^ {2} * ?"},
      {u"caf\u00e9 s", u"caf\u00e9 s"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8String(c.text));
    RegexPtr literal = CompileRegex(RegexEscape(c.text));
    EXPECT_TRUE(RegexMatches(literal, c.text));
    if (std::u16string(c.other) != c.text) {
      EXPECT_FALSE(RegexMatches(literal, c.other));
    }
  }
  EXPECT_EQ(RegexEscape(u"ab09"), u"ab09");
}

}  // namespace
}  // namespace lumetra
