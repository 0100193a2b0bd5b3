#pragma once

// The scripting context page script creates to drive the plug-in, through
// the dual interface IOrvellaContext: launching the wall, a web login,
// preferences, and the script services registered on the page. Its site
// lock allows every page; login and the preference calls act only for a
// page that passes IsTrustedHost (the one trust check), and do nothing
// for any other.
//
// Threading: called on the thread of the page's script. On the application
// thread (hidden pages) the calls are carried out directly. From a tab
// thread every call becomes a task there; the page document and interface
// arguments cross through the global interface table, and a call that
// needs an answer waits for it while serving its thread's messages, giving
// up with RPC_E_TIMEOUT after kCrossThreadWaitMs.

#include <functional>
#include <memory>
#include <vector>

#include "platform/browser/html_interfaces.h"
#include "platform/com/com_ptr.h"
#include "platform/com/global_interface_table.h"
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

  // The work of a service call on the application thread: the calling
  // page's document (or null), the interface arguments, the answer.
  using ServiceWork = std::function<void(IHTMLDocument2* document,
                                         const std::vector<ovp::ComPtr<IDispatch>>& objects,
                                         VARIANT* answer)>;

 protected:
  ~OrvellaContext() override;
  void OnSiteSet() override;
  bool IsSiteAllowed() override;

 private:
  // The page document of the site, looked up once and held.
  IHTMLDocument2* Document();
  // The document's URL; E_FAIL without a document.
  HRESULT GetDocumentUrl(std::u16string* url);
  bool IsTrustedDocument();
  // Runs |work| on the application thread with |objects|: directly there,
  // otherwise as a task (urgent when |wait|), waiting for its answer when
  // |wait|. |answer| may be null when nothing is answered.
  HRESULT CallService(const std::vector<IDispatch*>& objects, bool wait, VARIANT* answer,
                      ServiceWork work);

  ovp::ComPtr<IHTMLDocument2> document_;
  ovp::ComPtr<IGlobalInterfaceTable> git_;
};

}  // namespace lumetra
