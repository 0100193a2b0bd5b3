// Proxies of the platform's own interfaces that cross apartments.

#include "platform/com/dispatch_proxy.h"
#include "platform/com/object_site.h"

namespace ovp {
namespace {

class DispatchOnlyProxy final : public DispatchProxy<IDispatch> {
 public:
  using DispatchProxy::DispatchProxy;
};

class ServiceProviderProxy final : public InterfaceProxy<IServiceProvider> {
 public:
  using InterfaceProxy::InterfaceProxy;
  HRESULT QueryService(REFGUID service, REFIID iid, void** out) override {
    // The type of the returned pointer is known only at run time, from iid, so iid goes to
    // RemoteOutAs as well as to the remote call.
    return RemoteOutAs(iid, out, [&](IServiceProvider* remote, IUnknown** raw) {
      return remote->QueryService(service, iid, reinterpret_cast<void**>(raw));
    });
  }
};

// Namespace-scope objects: their constructors run during static initialization, with no explicit
// call here.
ProxyRegistration<DispatchOnlyProxy, IDispatch> g_dispatch;
ProxyRegistration<ServiceProviderProxy, IServiceProvider> g_service_provider;

}  // namespace
}  // namespace ovp
