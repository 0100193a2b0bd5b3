#pragma once

// Waiting for a private X server's screen to show something. The screen
// sends no event a test could wait on (and the wall redraws every frame
// anyway), so a rectangle of it is read again until it shows what is
// waited for, or the deadline passes.

#include <chrono>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/golden_image.h"
#include "tests/support/wait_deadline.h"
#include "tests/support/x_server.h"

namespace ovtest {

// A rectangle of the screen, in root-window pixels.
struct ScreenRect {
  int x = 0, y = 0, width = 0, height = 0;
};

// The picture of |rect| once |ready| holds for it and two reads in a row
// agree (nothing moves there any more); empty when that does not happen in
// time.
RgbaImage SteadyShot(XClient& client, const ScreenRect& rect,
                     const std::function<bool(const RgbaImage&)>& ready,
                     std::chrono::seconds deadline = kWaitDeadline);

// How closely the screen must show a golden: every channel within
// |channel|, except at most |share| of the pixels. A 3-D scene that comes to
// rest by easing lands a pixel apart from run to run along its edges, which
// a small share absorbs; what a person would see as different does not fit
// in it.
struct ScreenTolerance {
  int channel = kLlvmpipeTolerance;
  double share = 0;
};

// Waits until |rect| shows the golden |name| within |tolerance|; on the
// deadline it fails as MatchesGolden does for the last picture read. While
// goldens are written (OV_UPDATE_GOLDENS=1) the picture becomes the golden
// once it has stayed the same for a few seconds.
::testing::AssertionResult ShowsGolden(XClient& client, const ScreenRect& rect,
                                       const std::string& name,
                                       ScreenTolerance tolerance = {},
                                       std::chrono::seconds deadline = kWaitDeadline);

}  // namespace ovtest
