#include "src/win/start_platform.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/com/apartment.h"
#include "src/core/app/startup_trace.h"
#include "tests/support/app_thread.h"

namespace lumetra {
namespace {

TEST(StartPlatform, EntersAnApartmentThenSelectsTheRenderer) {
  ovp::ApartmentKind apartment = ovp::ApartmentKind::kNone;
  TakeStartupCalls();
  // Start-up runs it on the application thread, where the renderer choice
  // belongs.
  ovtest::RunOnAppThread([&] {
    StartPlatform();
    apartment = ovp::CurrentApartmentKind();
    CoUninitialize();  // its own entry; the thread's apartment stays
  });
  EXPECT_EQ(apartment, ovp::ApartmentKind::kSingleThreaded);
  EXPECT_EQ(TakeStartupCalls(), (std::vector<std::string>{"SelectRenderer"}));
}

}  // namespace
}  // namespace lumetra
