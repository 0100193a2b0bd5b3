#pragma once

// The few application-core services the window reads (preferences and their
// change notices, the in-memory system properties, the performance counter,
// the thumbnail size rule), until the shared versions of them are in the
// tree. Each has the registered default of its key, so a window runs the
// same before and after the swap. Application thread only.

#include <cstdint>
#include <string>

namespace lumetra {

class PreferenceSeamListener {
 public:
  virtual ~PreferenceSeamListener() = default;
  virtual void preferenceChanged(const std::u16string& key) = 0;
};

namespace app_core_seam {

// The stored text of a preference, else its registered default; false when
// the key has neither.
bool GetPreference(const std::u16string& key, std::u16string* value);
// Stores or removes a value; listeners hear of every change.
void SetPreference(const std::u16string& key, const std::u16string& value);
void RemovePreference(const std::u16string& key);
bool HasStoredPreference(const std::u16string& key);
void AddPreferenceListener(PreferenceSeamListener* listener);
void RemovePreferenceListener(PreferenceSeamListener* listener);

void SetSystemProperty(const std::u16string& key, const std::u16string& value);
bool GetSystemProperty(const std::u16string& key, std::u16string* value);

// Counter ticks since the previous call (the first call counts from the last
// ResetPerformanceTickBase), and how long one tick is.
int64_t GetPerformanceTickDelta();
void ResetPerformanceTickBase();
double SecondsPerPerformanceTick();

// The edge of a thumbnail in pixels: "com.orvella.gfx.maxthumbnailsize"
// when it is a whole number above 1, else 256.
void GetMaxThumbnailSize(float* width, float* height);

// Drops stored preferences, system properties and listeners.
void ResetForTesting();

}  // namespace app_core_seam
}  // namespace lumetra
