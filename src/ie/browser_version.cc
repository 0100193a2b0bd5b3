#include "src/ie/browser_version.h"

#include "platform/browser/browser.h"

namespace lumetra {

bool ReadIEVersionString(std::u16string* text) {
  // Our browser stand-in is the only host; it states its own version.
  *text = ovp::BrowserVersionText();
  return !text->empty();
}

int GetIEMajorVersion() {
  std::u16string text;
  if (!ReadIEVersionString(&text) || text.empty())
    return 0;
  const char16_t first = text[0];
  return first >= u'6' && first <= u'8' ? first - u'0' : 0;
}

}  // namespace lumetra
