/*
 * Checks that the NvAPI calls answer according to a switch that simulates a stereo driver, and
 * that stereo calls are refused until NvAPI_Initialize has succeeded.
 */
#include "platform/nvapi/nvapi.h"

#include <gtest/gtest.h>

namespace {

class NvApi : public ::testing::Test {
 protected:
  // The switch outlives a test, so it is turned off again here.
  void TearDown() override { ovp::SetStereoDriverForTesting(false); }
};

TEST_F(NvApi, WithoutTheDriverNothingInitialisesAndStereoIsRefused) {
  NvU8 enabled = 7;
  EXPECT_EQ(NvAPI_Initialize(), NVAPI_NVIDIA_DEVICE_NOT_FOUND);
  EXPECT_EQ(NvAPI_Stereo_Enable(), NVAPI_API_NOT_INITIALIZED);
  EXPECT_EQ(NvAPI_Stereo_IsEnabled(&enabled), NVAPI_API_NOT_INITIALIZED);
  EXPECT_EQ(enabled, 7) << "a failed call writes nothing";
}

TEST_F(NvApi, AStereoDriverAnswersOnceInitialised) {
  ovp::SetStereoDriverForTesting(true);
  // Preset to 7, so the 0 below must have been written by the call.
  NvU8 enabled = 7;
  EXPECT_EQ(NvAPI_Stereo_Enable(), NVAPI_API_NOT_INITIALIZED) << "initialisation comes first";
  ASSERT_EQ(NvAPI_Initialize(), NVAPI_OK);
  ASSERT_EQ(NvAPI_Stereo_IsEnabled(&enabled), NVAPI_OK);
  EXPECT_EQ(enabled, 0);
  ASSERT_EQ(NvAPI_Stereo_Enable(), NVAPI_OK);
  ASSERT_EQ(NvAPI_Stereo_IsEnabled(&enabled), NVAPI_OK);
  EXPECT_EQ(enabled, 1);
  EXPECT_EQ(NvAPI_Stereo_IsEnabled(nullptr), NVAPI_ERROR);
  // Initialisation fails again without the driver, despite the earlier success.
  ovp::SetStereoDriverForTesting(false);
  EXPECT_EQ(NvAPI_Initialize(), NVAPI_NVIDIA_DEVICE_NOT_FOUND);
}

}  // namespace
