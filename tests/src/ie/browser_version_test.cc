/*
 * Sets the browser's version text to various strings and checks the text read back and the major
 * version taken from it.
 */
#include "src/ie/browser_version.h"

#include <string>

#include <gtest/gtest.h>

#include "platform/browser/browser.h"
#include "src/core/app/utf.h"

namespace lumetra {
namespace {

TEST(BrowserVersion, TheMajorVersionIsTheFirstDigitSixToEight) {
  struct Case {
    const char16_t* text;
    int major;
  } cases[] = {
      {u"6.0.2900.5512", 6}, {u"7.0.5730.13", 7},  {u"8.0.6001.18702", 8},
      {u"9.0.8112.16421", 0}, {u"10.0.9200.16384", 0}, {u"1.0", 0},
      {u"5.5", 0},           {u"7", 7},            {u"x7.0", 0},
      {u"", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8String(c.text));
    ovp::SetBrowserVersionText(c.text);
    std::u16string read;
    // Only the empty text makes the read fail. "10.0.9200.16384" reads well but gives major
    // version 0, because its first digit is 1.
    EXPECT_EQ(ReadIEVersionString(&read), *c.text != 0);
    EXPECT_EQ(read, c.text);
    EXPECT_EQ(GetIEMajorVersion(), c.major);
  }
  // The text outlives this test, so the default is put back for later ones.
  ovp::SetBrowserVersionText(ovp::kBrowserVersionText);
}

}  // namespace
}  // namespace lumetra
