#include "src/core/feeds/site_hosts.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "src/core/app/settings_override.h"
#include "src/core/app/string_utils.h"

namespace lumetra {

namespace {

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

std::vector<std::string> SplitList(const std::u16string& setting) {
  std::vector<std::string> out;
  std::string text = Lower(WideToUtf8String(setting));
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find_first_of(" ,\t", pos);
    if (end == std::string::npos)
      end = text.size();
    if (end > pos)
      out.push_back(text.substr(pos, end - pos));
    pos = end + 1;
  }
  return out;
}

std::string Scheme(const std::string& url) {
  size_t colon = url.find("://");
  return colon == std::string::npos ? std::string() : Lower(url.substr(0, colon));
}

// The label before the top-level one, or before that when the top-level one
// follows a generic second level ("co.uk", "com.au").
std::string SecondLevelLabel(const std::string& host) {
  std::vector<std::string> labels;
  size_t pos = 0;
  for (;;) {
    size_t dot = host.find('.', pos);
    labels.push_back(host.substr(pos, dot == std::string::npos ? std::string::npos : dot - pos));
    if (dot == std::string::npos)
      break;
    pos = dot + 1;
  }
  if (labels.size() < 2)
    return std::string();
  static const char* const kGeneric[] = {"co", "ac", "com", "net", "org", "edu"};
  const std::string& second = labels[labels.size() - 2];
  bool generic = std::find(std::begin(kGeneric), std::end(kGeneric), second) != std::end(kGeneric);
  if (generic && labels.size() >= 3)
    return labels[labels.size() - 3];
  return second;
}

}  // namespace

std::string GetUrlHostText(const std::string& url) {
  size_t start = url.find("://");
  if (start == std::string::npos)
    return std::string();
  start += 3;
  size_t end = url.find_first_of("/?#\\", start);
  std::string authority = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
  size_t at = authority.rfind('@');
  if (at != std::string::npos)
    authority.erase(0, at + 1);
  if (!authority.empty() && authority[0] == '[') {
    size_t close = authority.find(']');
    return close == std::string::npos ? std::string() : Lower(authority.substr(0, close + 1));
  }
  size_t colon = authority.find(':');
  if (colon != std::string::npos)
    authority.erase(colon);
  return Lower(authority);
}

bool IsTrustedHost(const std::u16string& url) {
  std::string text = WideToUtf8String(url);
  std::string scheme = Scheme(text);
  bool http_ok = GetSettingBool(kSiteHostsSettingsGroup, kTrustHttpKey, false);
  if (scheme != "https" && !(scheme == "http" && http_ok))
    return false;
  std::string host = GetUrlHostText(text);
  if (host.empty())
    return false;
  for (const std::string& trusted :
       SplitList(GetSettingValue(kSiteHostsSettingsGroup, kTrustedHostsKey, kDefaultTrustedHosts))) {
    if (host == trusted)
      return true;
    if (host.size() > trusted.size() + 1 &&
        host.compare(host.size() - trusted.size(), trusted.size(), trusted) == 0 &&
        host[host.size() - trusted.size() - 1] == '.')
      return true;
  }
  return false;
}

bool IsPhotoUnavailableImage(const std::u16string& url) {
  std::string text = WideToUtf8String(url);
  std::string label = SecondLevelLabel(GetUrlHostText(text));
  if (label.empty())
    return false;
  std::vector<std::string> labels =
      SplitList(GetSettingValue(kSiteHostsSettingsGroup, kPlaceholderHostLabelsKey, u""));
  if (std::find(labels.begin(), labels.end(), label) == labels.end())
    return false;
  return Lower(text).find("images/photo_unavailable") != std::string::npos;
}

}  // namespace lumetra
