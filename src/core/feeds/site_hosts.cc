/*
 * Recognises a placeholder image by two tests: the URL's second-level label must be a configured
 * one, and the URL must contain the placeholder path.
 */
#include "src/core/feeds/site_hosts.h"

#include "src/core/app/string_utils.h"

namespace lumetra {

bool IsPhotoUnavailableImage(const std::u16string& url) {
  std::u16string label = Url(url).GetSecondLevelDomain();
  if (label.empty())
    return false;
  ToLowerWide(label);
  for (const std::u16string& configured : GetHostListSetting(kPlaceholderHostLabelsKey, u"")) {
    if (configured == label)
      return ContainsNoCase(url, u"images/photo_unavailable");
  }
  return false;
}

}  // namespace lumetra
