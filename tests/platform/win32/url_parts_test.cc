/*
 * Checks how UrlGetPartW cuts the host or scheme out of a URL, which error each unfit input gives,
 * and how the size argument carries the room in and a length out.
 */
#include "platform/win32/url_parts.h"

#include <string>

#include <gtest/gtest.h>

namespace {

TEST(UrlGetPart, HostAndScheme) {
  struct Case {
    const char16_t* url;
    DWORD part;
    HRESULT hr;
    const char16_t* want;
  } cases[] = {
      {u"https://www.orvella.com/tab", URL_PART_HOSTNAME, S_OK, u"www.orvella.com"},
      {u"http://user:pw@Host.Example:8080/x?y#z", URL_PART_HOSTNAME, S_OK, u"Host.Example"},
      {u"http://host?q=a/b", URL_PART_HOSTNAME, S_OK, u"host"},
      {u"http://[::1]:80/", URL_PART_HOSTNAME, S_OK, u"[::1]"},
      {u"https://a.example/", URL_PART_SCHEME, S_OK, u"https"},
      {u"about:blank", URL_PART_HOSTNAME, E_FAIL, u""},
      {u"file:///tmp/x", URL_PART_HOSTNAME, E_FAIL, u""},
      {u"no url", URL_PART_HOSTNAME, E_INVALIDARG, u""},
      {u"", URL_PART_HOSTNAME, E_INVALIDARG, u""},
      {u"https://a.example/", 99, E_INVALIDARG, u""},
  };
  for (const Case& c : cases) {
    // Narrowing unit by unit is enough for the trace because the table's URLs are ASCII.
    SCOPED_TRACE(std::string(c.url, c.url + std::char_traits<char16_t>::length(c.url)));
    OLECHAR out[64] = {};
    DWORD size = 64;
    EXPECT_EQ(UrlGetPartW(c.url, out, &size, c.part, 0), c.hr);
    if (SUCCEEDED(c.hr)) {
      EXPECT_EQ(std::u16string(out), c.want);
      // On success the size leaves out the terminator.
      EXPECT_EQ(size, std::char_traits<char16_t>::length(c.want));
    }
  }
}

TEST(UrlGetPart, TooSmallARoomSaysWhatIsNeeded) {
  OLECHAR out[4];
  DWORD size = 4;
  EXPECT_EQ(UrlGetPartW(u"https://orvella.com/", out, &size, URL_PART_HOSTNAME, 0), E_POINTER);
  // On failure it counts the terminator: 11 characters of "orvella.com" and one more.
  EXPECT_EQ(size, 12u);
}

}  // namespace
