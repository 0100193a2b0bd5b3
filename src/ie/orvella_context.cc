#include "src/ie/orvella_context.h"

#include "platform/com/bstr.h"
#include "platform/com/marshal.h"
#include "src/core/app/string_utils.h"
#include "src/core/app/trust.h"
#include "src/core/feeds/web_page.h"
#include "src/ie/dom_document_ie.h"
#include "src/ie/thread_queue_ie.h"
#include "src/ie/variant_ie.h"

namespace lumetra {

namespace {

std::u16string TextOf(BSTR text) {
  return text ? std::u16string(text, SysStringLen(text)) : std::u16string();
}

// Pages live on the application thread and take no locks.
bool OnApplicationThread() {
  return ThreadQueueIE::Instance()->IsOwningThread();
}

}  // namespace

OrvellaContext::OrvellaContext() : DualDispatchObj(IID_IOrvellaContext) {}

HRESULT OrvellaContext::FindCallingPage(ovp::ComPtr<IHTMLDocument2>& document, WebPage** page) {
  *page = nullptr;
  if (!OnApplicationThread())
    return RPC_E_WRONG_THREAD;
  if (FAILED(GetDocumentOfSite(site(), document.Put())) || !document)
    return S_OK;
  ovp::ComPtr<IUnknown> identity;
  document->QueryInterface(IID_IUnknown, identity.PutVoid());
  for (WebPage* candidate : WebPage::GetPages()) {
    auto* live = dynamic_cast<DomDocumentIE*>(candidate->document.get());
    if (!live || !live->document())
      continue;
    ovp::ComPtr<IUnknown> other;
    live->document()->QueryInterface(IID_IUnknown, other.PutVoid());
    if (other.Get() == identity.Get()) {
      *page = candidate;
      break;
    }
  }
  return S_OK;
}

bool OrvellaContext::IsSiteAllowed() {
  return true;
}

HRESULT OrvellaContext::get_version(BSTR* version) {
  return GetClientVersionBstr(version);
}

HRESULT OrvellaContext::launch(BSTR, BSTR, BSTR) {
  return E_NOTIMPL;
}

HRESULT OrvellaContext::login(BSTR, BSTR, BSTR) {
  return E_NOTIMPL;
}

HRESULT OrvellaContext::FindTrustedPage(WebPage** page) {
  ovp::ComPtr<IHTMLDocument2> document;
  if (HRESULT hr = FindCallingPage(document, page); FAILED(hr))
    return hr;
  if (!*page)
    return S_FALSE;
  return IsTrustedHost((*page)->url) ? S_OK : E_ACCESSDENIED;
}

HRESULT OrvellaContext::FindWrapper(IDispatch* object,
                                    ovp::ComPtr<IHTMLDocument2>& document,
                                    ObjectWrapperPtr& wrapper) {
  WebPage* page;
  if (HRESULT hr = FindCallingPage(document, &page); FAILED(hr))
    return hr;
  if (page && object)
    wrapper = page->FindObjectWrapper(Variant::FromDispatch(object, document.Get()));
  return S_OK;
}

HRESULT OrvellaContext::getConfigProperty(BSTR property_name, BSTR* property_value) {
  if (!property_value)
    return E_POINTER;
  *property_value = nullptr;
  WebPage* page;
  if (HRESULT hr = FindTrustedPage(&page); hr != S_OK)
    return hr;
  // Without a name there is nothing to read, not even an empty answer.
  if (!property_name)
    return S_OK;
  char value[kScriptConfigValueRoom];
  GetScriptConfigProperty(WideToUtf8String(TextOf(property_name)).c_str(), value);
  *property_value = ovp::AllocBstr(Utf8ToWideString(value));
  return *property_value ? S_OK : E_OUTOFMEMORY;
}

HRESULT OrvellaContext::setConfigProperty(BSTR property_name, BSTR property_value) {
  WebPage* page;
  if (HRESULT hr = FindTrustedPage(&page); hr != S_OK)
    return hr;
  // A missing name or value changes nothing; an empty text would be stored.
  if (!property_name || !property_value)
    return S_OK;
  SetScriptConfigProperty(WideToUtf8String(TextOf(property_name)).c_str(),
                          WideToUtf8String(TextOf(property_value)).c_str());
  return S_OK;
}

HRESULT OrvellaContext::queryService(BSTR service_name, VARIANT* retval) {
  if (!retval)
    return E_POINTER;
  VariantInit(retval);
  ovp::ComPtr<IHTMLDocument2> document;
  WebPage* page;
  if (HRESULT hr = FindCallingPage(document, &page); FAILED(hr) || !page)
    return hr;
  VariantPtr service = page->GetService(TextOf(service_name));
  return service ? ToComVariant(retval, service, document.Get()) : S_OK;
}

HRESULT OrvellaContext::registerService(BSTR service_name, IDispatch* object) {
  ovp::ComPtr<IHTMLDocument2> document;
  WebPage* page;
  if (HRESULT hr = FindCallingPage(document, &page); FAILED(hr))
    return hr;
  if (page && object)
    page->RegisterService(TextOf(service_name), Variant::FromDispatch(object, document.Get()));
  return S_OK;
}

HRESULT OrvellaContext::invoke(IDispatch* object,
                               BSTR method_name,
                               IDispatch* args,
                               VARIANT* retval) {
  if (!retval)
    return E_POINTER;
  VariantInit(retval);
  ovp::ComPtr<IHTMLDocument2> document;
  ObjectWrapperPtr wrapper;
  if (HRESULT hr = FindWrapper(object, document, wrapper); FAILED(hr))
    return hr;
  ObjectWrapper::Method method = wrapper ? wrapper->GetMethod(TextOf(method_name)) : nullptr;
  if (!method)
    return S_OK;
  VariantPtr result = method(args ? Variant::FromDispatch(args, document.Get()) : nullptr);
  return result ? ToComVariant(retval, result, document.Get()) : S_OK;
}

HRESULT OrvellaContext::invokeAsync(IDispatch* object, BSTR method_name, IDispatch* args) {
  ovp::ComPtr<IHTMLDocument2> document;
  ObjectWrapperPtr wrapper;
  if (HRESULT hr = FindWrapper(object, document, wrapper); FAILED(hr))
    return hr;
  ObjectWrapper::AsyncMethod method =
      wrapper ? wrapper->GetAsyncMethod(TextOf(method_name)) : nullptr;
  if (method)
    method(args ? Variant::FromDispatch(args, document.Get()) : nullptr);
  return S_OK;
}

}  // namespace lumetra
