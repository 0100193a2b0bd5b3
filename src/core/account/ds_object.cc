#include "src/core/account/ds_object.h"

#include <atomic>

namespace lumetra {

namespace {
// Objects are made on the application thread and the account worker.
std::atomic<int64_t> next_local_id{1};
}  // namespace

DsObject::DsObject() : localId(next_local_id.fetch_add(1)) {}

}  // namespace lumetra
