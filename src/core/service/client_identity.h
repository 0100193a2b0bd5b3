#pragma once

// What this client always says about itself in a ClientInfo. The system is
// reported with the schema's own value for it: a service may act on the
// answer (an update offer is chosen by system and browser), so the true
// one is sent, never the system the plug-in was first written for. The
// system's version is the distribution's display name.

#include "common/proto/PyrraxInterface.pb.h"

namespace lumetra {

inline constexpr ClientInfo::OperatingSystem kClientOperatingSystem = ClientInfo::kSystemLinux;
inline constexpr ClientInfo::Product kClientProduct = ClientInfo::kProductVarnel;

// Sets client_os, client_os_version, client_version and product, and no
// other field.
void SetClientIdentity(ClientInfo& info);

}  // namespace lumetra
