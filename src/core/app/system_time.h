#pragma once

namespace lumetra {

// The program's clock: wall-clock seconds since 1970-01-01 00:00:00 UTC.
// Animation ticks, time stamps and drain budgets all read it; tests drive it
// with a manual clock through the platform time source.
double GetSystemTimeSeconds();

}  // namespace lumetra
