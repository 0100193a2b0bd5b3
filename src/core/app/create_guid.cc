/*
 * Gets identifiers from CoCreateGuid, clearing whatever a failed call left behind.
 */
#include "src/core/app/create_guid.h"

#include "platform/com/guid.h"

namespace lumetra {

GUID CreateGuid() {
  GUID guid{};
  if (CoCreateGuid(&guid) != S_OK)
    guid = GUID{};
  return guid;
}

}  // namespace lumetra
