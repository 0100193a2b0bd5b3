#include "src/win/start_platform.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/com/apartment.h"
#include "src/core/app/startup_trace.h"
#include "src/win/direct3d_probe.h"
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
  ovtest::RunOnAppThread([&] {
    EXPECT_TRUE(IsDirect3DProbeDone()) << "the Direct3D stand-in was installed and probed";
    // The next tests start without it.
    ReleaseCachedDirect3D();
    SetDirect3DRuntimeMaker(nullptr);
    TakeStartupCalls();
  });
}

}  // namespace
}  // namespace lumetra
