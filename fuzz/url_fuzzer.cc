#include <cstddef>
#include <cstdint>
#include <string>

#include "src/core/app/string_utils.h"
#include "src/core/app/url.h"

// Any well-formed text parses, and its parts put back give the same text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::u16string text;
  if (!lumetra::Utf8ToWide(text, std::string(reinterpret_cast<const char*>(data), size)))
    return 0;
  const lumetra::Url url(text);
  if (url.ToString() != text)
    __builtin_trap();
  std::u16string host;
  url.SplitAuthority(&host);
  url.GetSecondLevelDomain();
  lumetra::ResolveUrl(u"http://h/a/b.html?x#y", text);
  return 0;
}
