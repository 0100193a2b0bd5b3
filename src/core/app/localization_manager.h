#pragma once

// The texts the user interface shows, looked up by dotted key ("hint.search")
// in the string table "strings.xml" that ships with the installation. Read
// once at start-up; a missing or unreadable table leaves every lookup empty.
// Also the placeholder helpers and the splitting of rich texts whose
// {target:text} runs are links.
//
// Threading: the application thread only (lookups fill a cache unlocked).

#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace lumetra {

class LocalizationManager {
 public:
  // The process-wide manager, made on first call and never destroyed. Its
  // table is the setting "File" of the group "Localization", by default
  // the installation's "strings.xml".
  static LocalizationManager* Instance();

  explicit LocalizationManager(std::u16string file_path);
  LocalizationManager(const LocalizationManager&) = delete;
  LocalizationManager& operator=(const LocalizationManager&) = delete;

  // Reads the table; true when it holds at least one entry. An entry without
  // "Key" or "Value" is skipped, and of two entries with one key the first
  // wins.
  bool Init();
  // UTF-8 text of `key`, empty when absent. Meant for key literals: the
  // answer is cached under the key's address.
  std::string Lookup(const char* key);

  const std::u16string& file_path() const { return file_path_; }

 private:
  struct Interned {
    std::string key;
    std::string text;
  };

  std::map<std::string, std::string> strings_;
  std::unordered_map<const char*, Interned> interned_;
  std::u16string file_path_;
};

// One run of a rich text: plain text, or a link to `target` showing `text`.
struct TextSegment {
  bool is_link = false;
  std::u16string target;
  std::u16string text;
};

std::u16string GetLocalizedString(const char* key);
// The text of `key` with its first "{0}" replaced by `argument`.
std::u16string GetLocalizedStringWithArg(const char* key, const std::u16string& argument);
// "status-panel.searching-for" with "{0}" the query and "{1}" the provider.
std::u16string GetSearchingForText(const std::u16string& query, const std::u16string& provider);
// Appends the runs of the rich text of `key`.
void GetLocalizedSegments(std::vector<TextSegment>& list, const char* key);
// The same split, of any text.
void SplitTextSegments(const std::u16string& text, std::vector<TextSegment>& list);
// "en-US".
std::string GetDefaultLocale();

}  // namespace lumetra
