#pragma once

// The configuration this client carries: a ClientConfig in the
// protocol-buffers text format. It is in force until a configuration from
// the cache or the service has been applied, and stays the fallback for
// every service address a later configuration does not name.
//
// The maker's services that carry the installation's identity or the
// configuration are reached over https; the site scripts are fetched over
// https too, since they run inside the pages they handle.

namespace lumetra {

extern const char DefaultPyrraxConfig[];

}  // namespace lumetra
