#pragma once

// The scripting context page script creates to drive the plug-in, through
// the dual interface IOrvellaContext. Its site lock allows every page: the
// operations that need a trusted page check the page themselves. The service
// calls find the WebPage of the calling document (the page whose document is
// the site's) and do nothing without one. They serve calls made on the
// application thread only; carrying a tab thread's call there comes with the
// tabs' pages. Launch and login come with the plug-in object and answer
// E_NOTIMPL.

#include "platform/browser/html_interfaces.h"
#include "platform/com/com_ptr.h"
#include "src/ie/dispatch_obj.h"
#include "src/ie/type_library.h"

namespace lumetra {

class WebPage;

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

 private:
  // The page of the site's document, or null; |document| gets the document.
  WebPage* FindCallingPage(ovp::ComPtr<IHTMLDocument2>& document);
};

}  // namespace lumetra
