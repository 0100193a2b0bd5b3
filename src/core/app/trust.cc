#include "src/core/app/trust.h"

#include <filesystem>
#include <system_error>

#include "src/core/app/file_utils.h"
#include "src/core/app/settings_override.h"
#include "src/core/app/string_utils.h"
#include "src/core/app/url.h"

namespace lumetra {

namespace {

namespace fs = std::filesystem;

// True when the file of a file URL lies strictly inside the installation's
// resource folder. Both sides are made canonical first, so neither ".." in
// the URL nor a link out of the folder passes for a file inside it.
bool IsInstallationFile(const std::u16string& url) {
  const std::u16string folder = GetResourceFolder();
  const std::u16string path = FileUrlToPath(url);
  if (folder.empty() || path.empty())
    return false;
  std::string native_folder, native_path;
  if (!PathToNative(folder, native_folder) || !PathToNative(path, native_path))
    return false;
  std::error_code error;
  fs::path root = fs::weakly_canonical(native_folder, error);
  if (error || !root.is_absolute())
    return false;
  if (!root.has_filename())
    root = root.parent_path();  // "…/data/" ends in an empty name
  if (root == root.root_path())
    return false;  // never the whole file system
  const fs::path file = fs::weakly_canonical(native_path, error);
  if (error)
    return false;
  const fs::path inside = file.lexically_relative(root);
  return !inside.empty() && *inside.begin() != ".." && inside != ".";
}

}  // namespace

std::vector<std::u16string> GetHostListSetting(const char16_t* key, const char16_t* fallback) {
  std::u16string text = GetSettingValue(kSiteHostsSettingsGroup, key, fallback);
  ToLowerWide(text);
  for (char16_t& c : text) {
    if (c == u',' || c == u'\t')
      c = u' ';
  }
  std::vector<std::u16string> parts;
  SplitAtChar(text, u' ', parts);
  std::vector<std::u16string> out;
  for (std::u16string& part : parts) {
    if (!part.empty())
      out.push_back(std::move(part));
  }
  return out;
}

std::vector<std::u16string> GetTrustedHosts() {
  return GetHostListSetting(kTrustedHostsKey, kDefaultTrustedHosts);
}

bool IsTrustedHost(const std::u16string& url) {
  Url parsed(url);
  if (EqualsNoCase(parsed.scheme(), u"file"))
    return IsInstallationFile(url);
  const bool secure = EqualsNoCase(parsed.scheme(), u"https");
  const bool plain = EqualsNoCase(parsed.scheme(), u"http");
  if (!secure && !(plain && GetSettingBool(kSiteHostsSettingsGroup, kTrustHttpKey, false)))
    return false;
  std::u16string host = GetUrlHost(parsed);
  if (host.empty())
    return false;
  ToLowerWide(host);
  for (const std::u16string& trusted : GetTrustedHosts()) {
    if (host == trusted)
      return true;
    // A sub-host: the name ends in "." plus the trusted name.
    if (host.size() > trusted.size() && EndsWith(host, trusted) &&
        host[host.size() - trusted.size() - 1] == u'.')
      return true;
  }
  return false;
}

}  // namespace lumetra
