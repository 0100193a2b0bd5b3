#include "src/core/render/line_breaks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lumetra {
namespace {

using orvella_layout::BreakSegment;

// "w:" for a word, "s:" for white space; segments apart by "|".
std::string Describe(const std::vector<BreakSegment>& segments) {
  std::string out;
  for (const BreakSegment& s : segments) {
    if (!out.empty())
      out += "|";
    out += (s.whitespace ? "s:" : "w:") + s.text->substr(s.start, s.end - s.start);
  }
  return out;
}

TEST(FindLineBreaks, SplitsScriptsAtTheirBreakOpportunities) {
  struct Case {
    const char* name;
    std::string text;
    std::string want;
  } cases[] = {
      {"latin words", "Hello, world!", "w:Hello,|s: |w:world!"},
      // A hyphen offers a break after it; the pieces stay words.
      {"hyphen", "wall-to-wall", "w:wall-|w:to-|w:wall"},
      // Leading and trailing white space of the text are segments too.
      {"edges", " go ", "s: |w:go|s: "},
      // Consecutive white space: one segment, the first space only.
      {"a, space, space, b", "a  b", "w:a|s: |w:b"},
      {"tab and newline", "a\t\nb", "w:a|s:\t|w:b"},
      // Ideographs break between characters, but not before a closing mark.
      {"chinese", "\xE6\x88\x91\xE4\xBB\xAC\xE7\x9A\x84\xE5\xA2\x99\xE3\x80\x82",
       "w:\xE6\x88\x91|w:\xE4\xBB\xAC|w:\xE7\x9A\x84|w:\xE5\xA2\x99\xE3\x80\x82"},
      {"japanese with latin", "\xE5\xA3\x81 wall",
       "w:\xE5\xA3\x81|s: |w:wall"},
      // Thai has no spaces between words: the break dictionary finds them
      // ("hello" + "polite particle").
      {"thai",
       "\xE0\xB8\xAA\xE0\xB8\xA7\xE0\xB8\xB1\xE0\xB8\xAA\xE0\xB8\x94\xE0\xB8\xB5"
       "\xE0\xB8\x84\xE0\xB8\xA3\xE0\xB8\xB1\xE0\xB8\x9A",
       "w:\xE0\xB8\xAA\xE0\xB8\xA7\xE0\xB8\xB1\xE0\xB8\xAA\xE0\xB8\x94\xE0\xB8\xB5"
       "|w:\xE0\xB8\x84\xE0\xB8\xA3\xE0\xB8\xB1\xE0\xB8\x9A"},
      // A no-break space holds its words together; an ideographic space is
      // white space; a zero-width space offers a break but is no space.
      {"no-break space", "a\xC2\xA0" "b", "w:a\xC2\xA0" "b"},
      {"ideographic space", "x\xE3\x80\x80y", "w:x|s:\xE3\x80\x80|w:y"},
      {"zero-width space", "c\xE2\x80\x8B" "d", "w:c\xE2\x80\x8B|w:d"},
      // Characters beyond the 16-bit plane keep their byte offsets.
      {"emoji", "a \xF0\x9F\x98\x80 b", "w:a|s: |w:\xF0\x9F\x98\x80|s: |w:b"},
      // An ill-formed byte is one character of a word; offsets still point
      // into the bytes as given.
      {"ill-formed", "ab\xFF" "c d", "w:ab\xFF" "c|s: |w:d"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<BreakSegment> segments;
    ASSERT_TRUE(FindLineBreaks(c.text, segments));
    EXPECT_EQ(Describe(segments), c.want);
    for (const BreakSegment& s : segments) {
      EXPECT_EQ(s.text, &c.text);
      EXPECT_FALSE(s.glued);
      EXPECT_EQ(s.run, nullptr);
      EXPECT_LT(s.start, s.end);
      EXPECT_LE(s.end, c.text.size());
    }
  }
}

TEST(FindLineBreaks, AppendsToWhatTheListHolds) {
  std::vector<BreakSegment> segments;
  const std::string first = "one ";
  const std::string second = " two";
  ASSERT_TRUE(FindLineBreaks(first, segments));
  ASSERT_TRUE(FindLineBreaks(second, segments));
  // The second text's leading white space is its own segment even though
  // the first text ended in white space.
  EXPECT_EQ(Describe(segments), "w:one|s: |s: |w:two");
  EXPECT_EQ(segments[2].text, &second);
}

TEST(FindLineBreaks, AnEmptyTextGivesFalseAndNothing) {
  std::vector<BreakSegment> segments;
  const std::string kept = "kept";
  ASSERT_TRUE(FindLineBreaks(kept, segments));
  EXPECT_FALSE(FindLineBreaks("", segments));
  EXPECT_EQ(Describe(segments), "w:kept");
}

}  // namespace
}  // namespace lumetra
