#pragma once

// The scripting context page script creates to drive the plug-in, through
// the dual interface IOrvellaContext. Its site lock allows every page: the
// operations that need a trusted page check the page themselves. The service
// calls find the WebPage of the calling document (the page whose document is
// the site's) and do nothing without one. They serve calls made on the
// application thread only; carrying a tab thread's call there comes with the
// tabs' pages. Launch and login come with the plug-in object and answer
// E_NOTIMPL.

#include <memory>

#include "platform/browser/html_interfaces.h"
#include "platform/com/com_ptr.h"
#include "src/ie/dispatch_obj.h"
#include "src/ie/type_library.h"

namespace lumetra {

class ObjectWrapper;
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
  // |page| gets the page of the site's document, or null, and |document|
  // the document; RPC_E_WRONG_THREAD off the application thread.
  HRESULT FindCallingPage(ovp::ComPtr<IHTMLDocument2>& document, WebPage** page);
  // S_OK with the calling page when it is on a trusted host; S_FALSE
  // without a page, E_ACCESSDENIED for any other page.
  HRESULT FindTrustedPage(WebPage** page);
  // The native service whose stub on the calling page is |object|, if any.
  HRESULT FindWrapper(IDispatch* object,
                      ovp::ComPtr<IHTMLDocument2>& document,
                      std::shared_ptr<ObjectWrapper>& wrapper);
};

}  // namespace lumetra
