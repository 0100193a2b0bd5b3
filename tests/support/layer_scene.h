#pragma once

// A recording window of 200 x 100 pixels (plane x from -2 to 2, y from -1 to
// 1) with a root TraceLayer that covers the plane one unit in front of the
// eye, so child layers placed in plane units are hit where they are drawn.
// Time runs on a manual clock; preferences live in a fresh profile.

#include <memory>
#include <string>
#include <vector>

#include "tests/support/fresh_profile.h"
#include "tests/support/manual_clock.h"
#include "tests/support/recording_window.h"
#include "tests/support/test_window_controller.h"
#include "tests/support/trace_layer.h"

namespace ovtest {

class LayerScene {
 public:
  LayerScene();
  ~LayerScene();

  // A square child of |parent| (the root when null), placed in plane units.
  TraceLayer* Add(const std::string& name, float x, float y, float size,
                  lumetra::Layer* parent = nullptr);

  FreshProfile profile;
  ManualClock clock{2000.0};
  std::vector<std::string> trace;
  TestWindowController controller;
  std::unique_ptr<RecordingWindow> window;
  TraceLayer root{"root", &trace};
  std::vector<std::unique_ptr<TraceLayer>> layers;
};

}  // namespace ovtest
