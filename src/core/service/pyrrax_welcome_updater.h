#pragma once

// After an install or upgrade: reports it to the log service (the install or
// update ping), keeps the download-partner id the service answers with,
// stamps the install and update times, and once per version change opens the
// maker's welcome page a second after start-up. Until the service accepted
// the ping the stored version stays old, so the next start pings again
// (without showing the page again).
//
// Threading: the application thread only; the welcome timer's tick posts.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "src/core/service/base_updater.h"

namespace lumetra {

class PyrraxWelcomeUpdater : public BaseUpdater {
 public:
  // Created on first use.
  static PyrraxWelcomeUpdater& Instance();
  // The process has one (Instance); tests make their own.
  PyrraxWelcomeUpdater();
  ~PyrraxWelcomeUpdater() override;

  void RunOnce() override;
  void StopTimer() override;
  void SendUpdateOrInstallPing();
  // The welcome timer's work: the page's address with its install type.
  void OpenUrlAfterDelay();

  // 0 same version, 1 first run, 2 another version; set before Run.
  int32_t installStatus = 0;
  // Opens the welcome page in the browser; installed by the host.
  std::function<void(const std::u16string& url)> openWelcomePage;
  bool welcome_scheduled() const { return welcomeTimer != nullptr; }

  static constexpr double kWelcomeDelaySeconds = 1.0;

 protected:
  void HeartbeatImpl() override {}
  void OnSuccess(const std::u16string& text, const std::vector<uint8_t>& bytes) override;
  void OnFailure(const std::u16string& text, int32_t status) override;

 private:
  std::unique_ptr<AsyncTimer> welcomeTimer;
  // Cleared at destruction: a tick posted before must not run.
  std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

// "i" for a fresh install (1), "u" for an update (2), else empty.
std::u16string InstallTypeCode(int32_t status);

}  // namespace lumetra
