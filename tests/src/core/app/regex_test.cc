#include "src/core/app/regex.h"

#include <stdexcept>
#include <string>

#include <gtest/gtest.h>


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

TEST(StringUtils, LongSubjectsDoNotOverflowTheStack) {
  // A repeated group recurses per byte: far too deep for a thread's stack.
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

}  // namespace
}  // namespace lumetra
