/*
 * Passes the platform time source's wall-clock reading through unchanged.
 */
#include "src/core/app/system_time.h"

#include "platform/win32/time_source.h"

namespace lumetra {

double GetSystemTimeSeconds() {
  return ovp::WallSeconds();
}

}  // namespace lumetra
