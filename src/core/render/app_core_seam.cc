#include "src/core/render/app_core_seam.h"

#include <algorithm>
#include <map>
#include <vector>

#include "platform/win32/time_source.h"
#include "src/core/app/string_utils.h"

namespace lumetra {
namespace app_core_seam {

namespace {

struct State {
  std::map<std::u16string, std::u16string> stored;
  std::map<std::u16string, std::u16string> system;
  std::vector<PreferenceSeamListener*> listeners;
  int64_t tick_base = 0;
};

State& GetState() {
  static State* state = new State;
  return *state;
}

const std::map<std::u16string, std::u16string>& Defaults() {
  static const auto* defaults = new std::map<std::u16string, std::u16string>{
      {u"com.orvella.gfx.effects", u"auto"},
      {u"com.orvella.gfx.ditheredgradients", u"1"},
      {u"com.orvella.gfx.multisampling", u"auto"},
      {u"com.orvella.gfx.maxthumbnailsize", u"auto"},
      {u"com.orvella.debug.performanceoverlay", u"0"},
      {u"com.orvella.controls.invertscroll", u"0"},
      {u"com.orvella.launching.startfullscreen", u"no"},
      {u"com.orvella.linkout.newtab", u"no"},
      {u"com.orvella.slideshow.speed", u"2.618"},
  };
  return *defaults;
}

void Notify(const std::u16string& key) {
  // A listener may remove itself (or another) while it is told.
  std::vector<PreferenceSeamListener*> copy = GetState().listeners;
  for (PreferenceSeamListener* l : copy) {
    auto& live = GetState().listeners;
    if (std::find(live.begin(), live.end(), l) != live.end())
      l->preferenceChanged(key);
  }
}

}  // namespace

bool GetPreference(const std::u16string& key, std::u16string* value) {
  const State& s = GetState();
  if (auto it = s.stored.find(key); it != s.stored.end()) {
    *value = it->second;
    return true;
  }
  if (auto it = Defaults().find(key); it != Defaults().end()) {
    *value = it->second;
    return true;
  }
  return false;
}

void SetPreference(const std::u16string& key, const std::u16string& value) {
  GetState().stored[key] = value;
  Notify(key);
}

void RemovePreference(const std::u16string& key) {
  if (GetState().stored.erase(key))
    Notify(key);
}

bool HasStoredPreference(const std::u16string& key) {
  return GetState().stored.count(key) != 0;
}

void AddPreferenceListener(PreferenceSeamListener* listener) {
  GetState().listeners.push_back(listener);
}

void RemovePreferenceListener(PreferenceSeamListener* listener) {
  auto& l = GetState().listeners;
  auto it = std::find(l.begin(), l.end(), listener);
  if (it != l.end())
    l.erase(it);
}

void SetSystemProperty(const std::u16string& key, const std::u16string& value) {
  GetState().system[key] = value;
}

bool GetSystemProperty(const std::u16string& key, std::u16string* value) {
  const State& s = GetState();
  auto it = s.system.find(key);
  if (it == s.system.end())
    return false;
  *value = it->second;
  return true;
}

int64_t GetPerformanceTickDelta() {
  int64_t now = ovp::MonotonicMicros();
  int64_t delta = now - GetState().tick_base;
  GetState().tick_base = now;
  return delta;
}

void ResetPerformanceTickBase() {
  GetState().tick_base = ovp::MonotonicMicros();
}

double SecondsPerPerformanceTick() {
  return 1e-6;
}

void GetMaxThumbnailSize(float* width, float* height) {
  constexpr float kDefaultEdge = 256;
  float edge = kDefaultEdge;
  std::u16string text;
  if (GetPreference(u"com.orvella.gfx.maxthumbnailsize", &text) && text != u"auto" &&
      !text.empty() && text.size() < 10 &&
      std::all_of(text.begin(), text.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; })) {
    long v = std::stol(WideToUtf8String(text));
    if (v > 1)
      edge = static_cast<float>(v);
  }
  *width = edge;
  *height = edge;
}

void ResetForTesting() {
  State& s = GetState();
  s.stored.clear();
  s.system.clear();
  s.listeners.clear();
  s.tick_base = ovp::MonotonicMicros();
}

}  // namespace app_core_seam
}  // namespace lumetra
