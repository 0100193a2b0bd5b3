/*
 * Loads key and text pairs from an XML table and answers lookups from them. Init must run before
 * lookups can find anything; it fills strings_, and Lookup copies hits into interned_, a faster
 * index by pointer. The free functions go through the one Instance, widen the UTF-8 text, then
 * fill placeholders or split it into link and plain runs.
 */
#include "src/core/app/localization_manager.h"

#include <cstring>
#include <utility>

#include "platform/win32/module.h"
#include "src/core/app/application_thread.h"
#include "src/core/app/dom_document.h"
#include "src/core/app/dom_utils.h"
#include "src/core/app/file.h"
#include "src/core/app/plugin_module.h"
#include "src/core/app/settings_override.h"
#include "src/core/app/startup_trace.h"
#include "src/core/app/string_utils.h"
#include "src/core/app/xml_document.h"

namespace lumetra {
namespace {

constexpr char16_t kStringsFileName[] = u"strings.xml";

// The installation keeps its resources in data/ beside the libraries'
// folder: <prefix>/lib/liborvella.so and <prefix>/data/strings.xml.
std::u16string DefaultStringsPath() {
  std::u16string module(4096, u'\0');
  const DWORD n = GetModuleFileNameW(GetPluginModuleHandle(), module.data(),
                                     static_cast<DWORD>(module.size()));
  // Zero is a failure, and a count that fills the whole buffer means the path was cut off, so
  // neither may be used as a path.
  if (n == 0 || n >= module.size()) return {};
  module.resize(n);
  const size_t slash = module.find_last_of(u"/\\");
  if (slash == std::u16string::npos) return {};
  return module.substr(0, slash) + u"/../data/" + kStringsFileName;
}

std::u16string ReplaceFirst(std::u16string text, std::u16string_view placeholder,
                            const std::u16string& value) {
  const size_t at = text.find(placeholder);
  if (at != std::u16string::npos) text.replace(at, placeholder.size(), value);
  return text;
}

}  // namespace

LocalizationManager* LocalizationManager::Instance() {
  // The setting is read only on this first call, so a later change to it does not move the table.
  // Loading is left to Init.
  static LocalizationManager* const instance =
      new LocalizationManager(GetSettingValue(u"Localization", u"File", DefaultStringsPath()));
  return instance;
}

LocalizationManager::LocalizationManager(std::u16string file_path)
    : file_path_(std::move(file_path)) {}

bool LocalizationManager::Init() {
  NoteStartupCall("LocalizationManager::Init");
  DCHECK_ON_APPLICATION_THREAD();
  std::vector<uint8_t> bytes;
  if (file_path_.empty() || !ReadWholeFile(bytes, file_path_)) return false;
  DomDocumentPtr doc = LoadXmlDocumentFromBytes(0, bytes);
  if (!doc) return false;
  DomNodePtr root = doc->GetDocumentElement();
  if (!root) return false;
  DomNodeList entries;
  root->GetElementsByTagName(u"String", entries);
  for (const DomNodePtr& entry : entries) {
    DomNodePtr key = DomFindChildNamed(entry, u"Key");
    DomNodePtr value = DomFindChildNamed(entry, u"Value");
    if (!key || !value) continue;
    // emplace leaves an existing key alone, which is what makes the first of two equal keys win.
    strings_.emplace(WideToUtf8String(key->GetText()), WideToUtf8String(value->GetText()));
  }
  return !strings_.empty();
}

std::string LocalizationManager::Lookup(const char* key) {
  DCHECK_ON_APPLICATION_THREAD();
  if (!key) return {};
  // Hashes the pointer, not the characters, so a repeated literal avoids the ordered search
  // through strings_.
  auto cached = interned_.find(key);
  // The address alone could be a buffer reused for another key: the key
  // text must match too.
  if (cached != interned_.end() && cached->second.key == key) return cached->second.text;
  auto found = strings_.find(key);
  // A miss is not cached, so a key asked for before Init can still be found afterwards.
  if (found == strings_.end()) return {};
  // Assignment, not emplace: when an address now holds another key, its stale entry has to be
  // overwritten.
  interned_[key] = Interned{key, found->second};
  return found->second;
}

std::u16string GetLocalizedString(const char* key) {
  return Utf8ToWideString(LocalizationManager::Instance()->Lookup(key));
}

std::u16string GetLocalizedStringWithArg(const char* key, const std::u16string& argument) {
  return ReplaceFirst(GetLocalizedString(key), u"{0}", argument);
}

std::u16string GetSearchingForText(const std::u16string& query, const std::u16string& provider) {
  return ReplaceFirst(ReplaceFirst(GetLocalizedString("status-panel.searching-for"), u"{0}", query),
                      u"{1}", provider);
}

// "See {home:this page} now" gives plain "See ", a link to "home" showing "this page", and plain "
// now". The list is appended to, not cleared.
void SplitTextSegments(const std::u16string& text, std::vector<TextSegment>& list) {
  std::u16string plain;
  std::u16string target;
  bool link = false;
  bool reading_target = false;
  for (char16_t c : text) {
    if (c == u'{') {
      // The pending run is stored before link changes, since it still belongs to the state ahead
      // of the brace.
      if (!plain.empty()) {
        list.push_back({link, target, plain});
        plain.clear();
        target.clear();
      }
      reading_target = true;
      link = true;
    } else if (c == u'}') {
      if (!plain.empty() && !target.empty()) {
        list.push_back({link, target, plain});
        plain.clear();
        target.clear();
      }
      link = false;
      // Only the first colon inside braces separates: "{a:b:c}" has target "a" and text "b:c".
      // Outside braces a colon is ordinary text.
      reading_target = false;
    } else if (c == u':' && reading_target) {
      reading_target = false;
    } else if (reading_target) {
      target.push_back(c);
    } else {
      plain.push_back(c);
    }
  }
  if (!plain.empty()) list.push_back({link, target, plain});
}

void GetLocalizedSegments(std::vector<TextSegment>& list, const char* key) {
  SplitTextSegments(GetLocalizedString(key), list);
}

std::string GetDefaultLocale() { return "en-US"; }

}  // namespace lumetra
