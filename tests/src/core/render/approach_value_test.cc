/*
 * Checks that ApproachValue moves a float towards a target in place, by a fraction of the gap but
 * at least 1e-4, and returns whether it moved.
 */
#include "src/core/render/approach_value.h"

#include <gtest/gtest.h>

namespace lumetra {
namespace {

TEST(ApproachValue, EqualValuesDoNotMove) {
  float v = 2;
  EXPECT_FALSE(ApproachValue(v, 2, 0.5f));
  EXPECT_EQ(v, 2);
}

TEST(ApproachValue, FractionZeroStepsByTheMinimumAndStopsOnTarget) {
  float v = 0;
  const float target = 3.5e-4f;
  int steps = 0;
  while (ApproachValue(v, target, 0)) {
    ++steps;
    // Turns a loop that never reaches the target into a failure.
    ASSERT_LE(steps, 10);
  }
  EXPECT_EQ(steps, 4);  // 1e-4, 2e-4, 3e-4, then exactly the target
  EXPECT_EQ(v, target);

  float down = 1;
  EXPECT_TRUE(ApproachValue(down, 0, 0));
  EXPECT_FLOAT_EQ(down, 1 - 1e-4f);
}

TEST(ApproachValue, FractionOneLandsAtOnceAndHalfMixes) {
  float v = 10;
  EXPECT_TRUE(ApproachValue(v, -4, 1));
  EXPECT_EQ(v, -4);
  float w = 0;
  EXPECT_TRUE(ApproachValue(w, 1, 0.5f));
  EXPECT_FLOAT_EQ(w, 0.5f);
}

}  // namespace
}  // namespace lumetra
