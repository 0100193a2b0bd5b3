#include "src/core/app/preferences.h"

#include <algorithm>
#include <charconv>
#include <set>
#include <string_view>
#include <type_traits>
#include <utility>

#include "src/core/app/application_thread.h"
#include "src/core/app/shared_service_mgr.h"
#include "src/core/app/string_utils.h"
#include "src/core/app/stored_property_group.h"

namespace lumetra {

Preferences& Preferences::Instance() {
  static Preferences* preferences = new Preferences;
  preferences->Follow(SharedServiceMgr::Instance().localConfig.get());
  return *preferences;
}

void Preferences::Follow(PropertyGroup* group) {
  // Start-up may replace the group. A destroyed group has dropped its
  // connection to us, which is how a dead group is told from a live one
  // (even one made at the same address).
  if (group && is_connected_to(&group->propertyChanged))
    return;
  if (followed && is_connected_to(followed))
    followed->disconnect(this);
  followed = nullptr;
  if (group) {
    group->propertyChanged.connect(this, &Preferences::NotifyListeners);
    followed = &group->propertyChanged;
  }
}

void Preferences::AddListener(Listener* listener) {
  DCHECK_ON_APPLICATION_THREAD();
  listeners.push_back(listener);
}

void Preferences::RemoveListener(Listener* listener) {
  DCHECK_ON_APPLICATION_THREAD();
  auto it = std::find(listeners.begin(), listeners.end(), listener);
  if (it != listeners.end())
    listeners.erase(it);
}

void Preferences::NotifyListeners(PropertyGroup*, const std::u16string& key, const std::u16string*,
                                  PropertyGroup::ChangeMode) {
  DCHECK_ON_APPLICATION_THREAD();
  const std::u16string changed = key;
  std::vector<Listener*> snapshot = listeners;
  for (Listener* listener : snapshot) {
    // A listener removed by an earlier one in this round is not told.
    if (std::find(listeners.begin(), listeners.end(), listener) != listeners.end())
      listener->preferenceChanged(changed);
  }
}

namespace {

// A decimal number as a whole: an optional sign, then digits (for a float
// with an optional fraction and exponent), nothing before or after. Text a
// general number parser would also take ("nan", "inf", hex forms, spaces)
// is not a preference value.
bool IsDecimalText(std::string_view text, bool integer) {
  size_t i = 0;
  auto digits = [&] {
    const size_t start = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9')
      ++i;
    return i - start;
  };
  if (i < text.size() && (text[i] == '+' || text[i] == '-'))
    ++i;
  size_t mantissa = digits();
  if (!integer && i < text.size() && text[i] == '.') {
    ++i;
    mantissa += digits();
  }
  if (mantissa == 0)
    return false;
  if (!integer && i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
      ++i;
    if (digits() == 0)
      return false;
  }
  return i == text.size();
}

template <typename T>
bool ParseWhole(const std::u16string& text, T& value) {
  std::string utf8;
  if (text.empty() || !WideToUtf8(text, utf8) || !IsDecimalText(utf8, std::is_integral_v<T>))
    return false;
  // The parser takes no plus sign.
  const char* begin = utf8.data() + (utf8[0] == '+' ? 1 : 0);
  const char* end = utf8.data() + utf8.size();
  T parsed{};
  const std::from_chars_result result = std::from_chars(begin, end, parsed);
  // Out of range (also a float that overflows) does not parse.
  if (result.ec != std::errc() || result.ptr != end)
    return false;
  value = parsed;
  return true;
}

bool ParseText(const std::u16string& text, float& value) {
  return ParseWhole(text, value);
}
bool ParseText(const std::u16string& text, int32_t& value) {
  return ParseWhole(text, value);
}
bool ParseText(const std::u16string& text, bool& value) {
  if (text == u"0" || text == u"1") {
    value = text == u"1";
    return true;
  }
  return false;
}

// Keys whose unparsable value is being reset. A listener that reads the key
// again while it is told of the reset gets the plain answer; without this an
// unparsable default would reset, notify and re-read for ever.
std::set<std::pair<PropertyGroup*, std::u16string>>& KeysBeingReset() {
  static std::set<std::pair<PropertyGroup*, std::u16string>> keys;
  return keys;
}

template <typename T>
bool TypedRead(PropertyGroup& group, const std::u16string& key, T& value) {
  DCHECK_ON_APPLICATION_THREAD();
  std::u16string text;
  if (!group.Get(key, text))
    return false;
  T parsed;
  if (ParseText(text, parsed)) {
    value = parsed;
    return true;
  }
  auto entry = std::make_pair(&group, key);
  if (!KeysBeingReset().insert(entry).second)
    return false;
  group.Remove(key, PropertyGroup::kChangeProgram);
  bool ok = group.Get(key, text) && ParseText(text, parsed);
  KeysBeingReset().erase(entry);
  if (ok)
    value = parsed;
  return ok;
}

template <typename T>
bool TypedPreference(const std::u16string& key, T& value) {
  StoredPropertyGroup* group = SharedServiceMgr::Instance().localConfig.get();
  return group && TypedRead(*group, key, value);
}

}  // namespace

bool GetFloatProperty(PropertyGroup& group, const std::u16string& key, float& value) {
  return TypedRead(group, key, value);
}
bool GetIntProperty(PropertyGroup& group, const std::u16string& key, int32_t& value) {
  return TypedRead(group, key, value);
}
bool GetBoolProperty(PropertyGroup& group, const std::u16string& key, bool& value) {
  return TypedRead(group, key, value);
}

bool GetFloatPreference(const std::u16string& key, float& value) {
  return TypedPreference(key, value);
}
bool GetIntPreference(const std::u16string& key, int32_t& value) {
  return TypedPreference(key, value);
}
bool GetBoolPreference(const std::u16string& key, bool& value) {
  return TypedPreference(key, value);
}

}  // namespace lumetra
