#pragma once

// The scripting context page script creates to drive the plug-in, through
// the dual interface IOrvellaContext. Its site lock allows every page: the
// operations that need a trusted page check the page themselves. The
// operations that act on the application thread come with the plug-in
// object; until then they answer E_NOTIMPL.

#include "src/ie/dispatch_obj.h"
#include "src/ie/type_library.h"

namespace lumetra {

class OrvellaContext : public DualDispatchObj<CDispatchObj, IOrvellaContext> {
 public:
  OrvellaContext();

  HRESULT get_version(BSTR* version) override;
  HRESULT launch(BSTR feedUrl, BSTR itemKey, BSTR itemValue) override;
  HRESULT login(BSTR user_id, BSTR session_key, BSTR secret_key) override;
  HRESULT getConfigProperty(BSTR property_name, BSTR* property_value) override;
  HRESULT setConfigProperty(BSTR property_name, BSTR property_value) override;
  HRESULT queryService(BSTR service_name, VARIANT* retval) override;
  HRESULT registerService(BSTR service_name, IDispatch* object) override;
  HRESULT invoke(IDispatch* object, BSTR method_name, IDispatch* args, VARIANT* retval) override;
  HRESULT invokeAsync(IDispatch* object, BSTR method_name, IDispatch* args) override;

 protected:
  bool IsSiteAllowed() override;
};

}  // namespace lumetra
