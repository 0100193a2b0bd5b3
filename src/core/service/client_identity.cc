/*
 * Fills the identity fields of a ClientInfo, asking GetOsDisplayName for the system version and
 * using constants for the rest.
 */
#include "src/core/service/client_identity.h"

#include "src/core/app/client_version.h"
#include "src/core/service/system_info.h"

namespace lumetra {

void SetClientIdentity(ClientInfo& info) {
  info.set_client_os(kClientOperatingSystem);
  info.set_client_os_version(GetOsDisplayName());
  info.set_client_version(kClientVersion);
  info.set_product(kClientProduct);
}

}  // namespace lumetra
