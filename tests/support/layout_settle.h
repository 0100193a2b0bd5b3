#pragma once

// Waiting for the layout engine: layout and measure requests run on the
// layout workers and report back through the application queue, so a test
// that drives displays through the application thread waits for them before
// it looks at what the displays show.

namespace ovtest {

// Flushes the application queue until no layout request is left in the
// process. A wait longer than the deadline fails the test.
void SettleLayouts();

}  // namespace ovtest
