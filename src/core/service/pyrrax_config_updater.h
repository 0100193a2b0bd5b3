#pragma once

// Keeps the service configuration current. At start it applies the copy
// cached in "px_config.pb", or asks the configuration service when there is
// none that applies; once a minute it asks again while the built-in default
// is in force or once the configuration has outlived its own lifetime (at
// most every ten minutes then); and at once when the site preference
// changes. Every configuration received is applied, cached with its
// download time, and reported to the log service as a configuration event.
//
// A configuration may name site scripts only when it came from the service
// over https; the cache keeps that fact beside the download time, so a copy
// downloaded over plain http stays untrusted after a restart.
//
// Threading: the application thread only.

#include <string>
#include <vector>

#include "src/core/app/preferences.h"
#include "src/core/service/base_updater.h"

namespace lumetra {

class PyrraxConfigUpdater : public BaseUpdater, public Preferences::Listener {
 public:
  // Created on first use; its heartbeat runs from then on.
  static PyrraxConfigUpdater& Instance();
  // The process has one (Instance); tests make their own.
  PyrraxConfigUpdater();
  ~PyrraxConfigUpdater() override;

  void RunOnce() override;
  void StopTimer() override;
  // Posts a configuration request unless one is in flight.
  void RequestConfig();
  // Posts one configuration event to the log service; its file stays in the
  // activity-log folder until the service took it.
  void SendConfigEvent();

  // The cached configuration file in the product data folder.
  std::u16string cachedConfigPath;
  // Wall-clock seconds of the latest request that got past the in-flight
  // check; 0 before.
  double lastAttempt = 0;

  static constexpr float kIntervalSeconds = 60;
  // A configuration that cannot be refreshed is asked for at most this often.
  static constexpr double kRetrySeconds = 600;

 protected:
  void HeartbeatImpl() override;
  void OnSuccess(const std::u16string& text, const std::vector<uint8_t>& bytes) override;
  void OnFailure(const std::u16string& text, int32_t status) override;
  void preferenceChanged(const std::u16string& key) override;
};

// The double in general notation with up to 17 significant digits (classic
// locale), so it reads back exactly.
bool DoubleToWString(double value, std::u16string& text);
// False for empty text or text that is not entirely one number.
bool WStringToDouble(const std::u16string& text, double& value);

}  // namespace lumetra
