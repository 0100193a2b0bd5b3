#include "tests/support/browser_on_display.h"

#include <chrono>
#include <utility>

#include "tests/support/wall_on_screen.h"

namespace ovtest {
namespace {

constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 800;
// Only a guard against a run nobody closes: a test closes its run itself,
// and on a busy machine a journey's steps together take minutes.
constexpr int kRunSeconds = 270;
constexpr auto kCloseWait = std::chrono::seconds(60);

}  // namespace

BrowserOnDisplay::BrowserOnDisplay(std::vector<std::string> args,
                                   std::map<std::string, std::string> env,
                                   const std::function<void(XClient&)>& prepare)
    : server_(kScreenWidth, kScreenHeight) {
  if (!server_.ok())
    return;
  client_.emplace(server_.display());
  if (prepare)
    prepare(*client_);
  env["DISPLAY"] = server_.display();
  run_ = std::async(std::launch::async, [this, args = BrowserCommand(args), env = std::move(env)] {
    return RunProgram(args, env, kRunSeconds);
  });
}

unsigned long BrowserOnDisplay::WaitForWall() {
  if (!client_)
    return 0;
  const unsigned long top = client_->WaitForShownTopLevel("Orvella browser");
  return top && WallOnScreen(*client_).ok() ? top : 0;
}

std::optional<ProgramResult> BrowserOnDisplay::Close(unsigned long top) {
  if (!client_ || !run_.valid())
    return std::nullopt;
  client_->RequestClose(top);
  if (run_.wait_for(kCloseWait) != std::future_status::ready)
    return std::nullopt;
  return run_.get();
}

}  // namespace ovtest
