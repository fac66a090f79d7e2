#pragma once
// The one clock the programs, tests and benchmarks time with.

#include <chrono>

// Milliseconds on the steady clock (CLOCK_MONOTONIC, the clock V4L2 drivers
// stamp frames with) since some fixed point.
inline double now_ms() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
