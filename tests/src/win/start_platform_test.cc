#include "src/win/start_platform.h"

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/com/apartment.h"
#include "src/core/app/startup_trace.h"

namespace lumetra {
namespace {

TEST(StartPlatform, EntersAnApartmentThenSelectsTheRenderer) {
  ovp::ApartmentKind apartment = ovp::ApartmentKind::kNone;
  TakeStartupCalls();
  std::thread([&] {
    StartPlatform();
    apartment = ovp::CurrentApartmentKind();
    CoUninitialize();
  }).join();
  EXPECT_EQ(apartment, ovp::ApartmentKind::kSingleThreaded);
  EXPECT_EQ(TakeStartupCalls(), (std::vector<std::string>{"SelectRenderer"}));
}

}  // namespace
}  // namespace lumetra
