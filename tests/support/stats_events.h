#pragma once

// Counting what a usage log recorded, as the UI tests check it.

#include <cstdint>

#include "src/core/service/stats_log.h"

namespace ovtest {

inline constexpr int32_t kAnyEventId = -1;

// The events of |kind| in |log|, with |id| unless it is kAnyEventId.
inline int CountEvents(const lumetra::StatsLog& log, lumetra::StatsLog::EventKind kind,
                       int32_t id = kAnyEventId) {
  int n = 0;
  for (const lumetra::StatsLog::Event& e : log.events())
    n += e.kind == kind && (id == kAnyEventId || e.id == id);
  return n;
}

}  // namespace ovtest
