/*
 * Puts accented text on the clipboard and reads it back, then checks that setting empty text
 * returns false and leaves nothing to read, with the caller's string untouched.
 */
#include "src/core/app/clipboard_text.h"

#include <string>

#include <gtest/gtest.h>

namespace lumetra {
namespace {

TEST(ClipboardText, RoundTripsAndEmptyTextEmptiesIt) {
  const std::u16string text = u"h\u00e9llo, w\u00f6rld";
  EXPECT_TRUE(SetClipboardText(text));
  std::u16string got;
  EXPECT_TRUE(GetClipboardText(&got));
  EXPECT_EQ(got, text);
  EXPECT_FALSE(SetClipboardText(u""));
  got = u"unchanged";
  EXPECT_FALSE(GetClipboardText(&got));
  EXPECT_EQ(got, u"unchanged");
}

}  // namespace
}  // namespace lumetra
