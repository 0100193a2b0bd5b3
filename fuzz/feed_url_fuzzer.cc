#include <cstddef>
#include <cstdint>
#include <string>

#include "src/core/app/string_utils.h"
#include "src/core/app/url.h"
#include "src/core/feeds/content_feed.h"

// A feed URL or content source from outside gives a web feed or none: never
// a feed of a local file or folder, never a crash. The first byte picks the
// content source.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0)
    return 0;
  std::u16string text;
  if (!lumetra::Utf8ToWide(text, std::string(reinterpret_cast<const char*>(data) + 1, size - 1)))
    return 0;
  for (auto feed : {lumetra::ContentFeed::CreateForUrl(text),
                    lumetra::ContentFeed::Create(text, data[0] % 40)}) {
    if (!feed)
      continue;
    const lumetra::Url url(feed->GetUrl());
    const bool web = lumetra::EqualsNoCase(url.scheme(), u"http") ||
                     lumetra::EqualsNoCase(url.scheme(), u"https");
    if (feed->type == lumetra::ContentSources::kLocalFile ||
        (!web && feed->type != lumetra::ContentSources::kJavaScript &&
         feed->type != lumetra::ContentSources::kAttachment))
      __builtin_trap();
    feed->category.name = u"Local";
    feed->category.item = text;
    feed->GetDisplayTitle();
    feed->GetLaunchParameters(text);
  }
  return 0;
}
