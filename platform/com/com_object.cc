/*
 * Keeps the atomic process-wide tally that LiveComObject's constructors raise and its destructor
 * lowers.
 */
#include "platform/com/com_object.h"

namespace ovp {
namespace {
std::atomic<long> g_live_objects{0};
}  // namespace

long LiveComObjectCount() {
  return g_live_objects.load();
}

namespace internal {
void AddLiveComObject(long delta) {
  g_live_objects += delta;
}
}  // namespace internal

}  // namespace ovp
