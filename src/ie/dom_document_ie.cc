/*
 * Reads and extends a page's document through the browser's COM interfaces, and finds the browser
 * or document that belongs to a given COM object. The class methods query IHTMLDocument3 from the
 * held document for each call and wrap resulting elements as nodes that carry the same worker
 * window. Most COM failures there become a null node, an empty string or an untouched list. The
 * free functions return HRESULTs instead and clear their output first, so a caller finds null
 * there after an early failure.
 */
#include "src/ie/dom_document_ie.h"

#include <new>

#include "platform/com/bstr.h"
#include "platform/com/object_site.h"
#include "platform/com/variant.h"
#include "src/ie/dom_node_ie.h"

namespace lumetra {

namespace {

using ovp::ComPtr;
using ovp::ScopedBstr;

// A failed allocation throws, so callers can pass the string on unchecked. The exception leaves
// the DomDocumentIE methods too, unlike their COM failures.
ScopedBstr MakeBstr(std::u16string_view text) {
  ScopedBstr bstr(text);
  if (!bstr.Get())
    throw std::bad_alloc();
  return bstr;
}

// Shared opening of the lookup functions: it rejects a null output pointer and clears the output
// before any step can fail.
template <typename I>
HRESULT Start(I** out) {
  if (!out)
    return E_POINTER;
  *out = nullptr;
  return S_OK;
}

// The service |service| of |object|'s service provider, as I.
template <typename I>
HRESULT QueryServiceOf(IUnknown* object, REFGUID service, I** out) {
  *out = nullptr;
  // The lookup functions rely on this check for a null site or object and have none of their own.
  if (!object)
    return E_INVALIDARG;
  ComPtr<IServiceProvider> services;
  HRESULT hr = object->QueryInterface(IID_IServiceProvider, services.PutVoid());
  if (FAILED(hr))
    return hr;
  return services->QueryService(service, I::kIid, reinterpret_cast<void**>(out));
}

// |object| queried for I; failure for no object.
template <typename I>
HRESULT QueryAs(IUnknown* object, I** out) {
  // Covers a getter that succeeds but hands back nothing, such as a browser that has no document
  // yet. |out| is left alone here, so callers clear it beforehand.
  if (!object)
    return E_FAIL;
  return object->QueryInterface(I::kIid, reinterpret_cast<void**>(out));
}

}  // namespace

DomDocumentIE::DomDocumentIE(IHTMLDocument2* document, HWND worker_window)
    : document_(document), worker_window_(worker_window) {}

DomDocumentIE::~DomDocumentIE() = default;

// Comes back empty when there is no document or it lacks the newer interface; callers test for
// that once instead of telling the two apart.
ComPtr<IHTMLDocument3> DomDocumentIE::Document3() const {
  ComPtr<IHTMLDocument3> document;
  if (document_)
    document_.As(&document);
  return document;
}

DomNodePtr DomDocumentIE::GetDocumentElement() {
  ComPtr<IHTMLDocument3> document = Document3();
  ComPtr<IHTMLElement> root;
  if (!document || FAILED(document->get_documentElement(root.Put())))
    return nullptr;
  return DomNodeIE::Wrap(root.Get(), worker_window_);
}

DomNodePtr DomDocumentIE::GetElementById(const std::u16string& id) {
  ComPtr<IHTMLDocument3> document = Document3();
  if (!document)
    return nullptr;
  ScopedBstr name = MakeBstr(id);
  ComPtr<IHTMLElement> element;
  if (FAILED(document->getElementById(name.Get(), element.Put())))
    return nullptr;
  return DomNodeIE::Wrap(element.Get(), worker_window_);
}

void DomDocumentIE::GetElementsByTagName(const std::u16string& name, DomNodeList& list) {
  ComPtr<IHTMLDocument3> document = Document3();
  if (!document)
    return;
  ScopedBstr tag = MakeBstr(name);
  ComPtr<IHTMLElementCollection> collection;
  // Matches are added after whatever |list| already holds, and a failed lookup adds none.
  if (SUCCEEDED(document->getElementsByTagName(tag.Get(), collection.Put())))
    AppendElementNodes(collection.Get(), worker_window_, list);
}

std::u16string DomDocumentIE::GetXml() {
  ComPtr<IHTMLDocument3> document = Document3();
  ComPtr<IHTMLElement> root;
  ScopedBstr html;
  // The text is the root element's outer HTML, so what stands outside that element, such as the
  // doctype, is not part of it.
  if (!document || FAILED(document->get_documentElement(root.Put())) || !root ||
      FAILED(root->get_outerHTML(html.Receive())))
    return u"";
  return html.ToU16String();
}

// Builds the script element completely, finds the head, and inserts as the last change. A failure
// before the insertion therefore leaves the page as it was.
DomNodePtr DomDocumentIE::AddScript(const std::u16string& source_url) {
  ComPtr<IHTMLDocument3> document = Document3();
  if (!document)
    return nullptr;
  ComPtr<IHTMLElement> element;
  ScopedBstr script_tag = MakeBstr(u"script");
  // Creating elements belongs to the older document interface and lookup by tag to the newer one,
  // so both are used here.
  if (FAILED(document_->createElement(script_tag.Get(), element.Put())) || !element)
    return nullptr;
  ComPtr<IHTMLScriptElement> script;
  if (FAILED(element.As(&script)))
    return nullptr;
  ScopedBstr source = MakeBstr(source_url);
  ScopedBstr type = MakeBstr(u"text/javascript");
  // The address and type are set while the element is still detached, so the browser sees a
  // finished script when it enters the page.
  if (FAILED(script->put_src(source.Get())) || FAILED(script->put_type(type.Get())))
    return nullptr;

  // The first head of the page, which must be an object.
  ScopedBstr head_tag = MakeBstr(u"head");
  ComPtr<IHTMLElementCollection> heads;
  if (FAILED(document->getElementsByTagName(head_tag.Get(), heads.Put())) || !heads)
    return nullptr;
  ComPtr<IUnknown> unknown;
  ComPtr<IEnumVARIANT> items;
  if (FAILED(heads->get__newEnum(unknown.Put())) || !unknown || FAILED(unknown.As(&items)))
    return nullptr;
  VARIANT first;
  VariantInit(&first);
  ComPtr<IHTMLDOMNode> head;
  // Next answers S_FALSE for an empty collection, which leaves head null. IDispatch derives from
  // IUnknown and both pointers share the variant's storage, so punkVal serves either type.
  if (items->Next(1, &first, nullptr) == S_OK &&
      (first.vt == VT_DISPATCH || first.vt == VT_UNKNOWN) && first.punkVal)
    first.punkVal->QueryInterface(IID_IHTMLDOMNode, head.PutVoid());
  // Releases the enumerator's item; head holds its own reference from the query.
  VariantClear(&first);
  if (!head)
    return nullptr;

  ComPtr<IHTMLDOMNode> node;
  ComPtr<IHTMLDOMNode> appended;
  if (FAILED(element.As(&node)) || FAILED(head->appendChild(node.Get(), appended.Put())) ||
      !appended)
    return nullptr;
  // The node returned by appendChild is wrapped, as that is the one now in the page.
  ComPtr<IHTMLElement> result;
  if (FAILED(appended.As(&result)))
    return nullptr;
  return DomNodeIE::Wrap(result.Get(), worker_window_);
}

HRESULT GetWebBrowserOfSite(IUnknown* site, IWebBrowser2** browser) {
  if (HRESULT hr = Start(browser); FAILED(hr))
    return hr;
  ComPtr<IServiceProvider> top;
  // Two hops: the site leads to the top-level browser's services, and those lead to the browser
  // object. A page inside a frame thus yields the outer browser, not the frame's own.
  HRESULT hr = QueryServiceOf(site, SID_STopLevelBrowser, top.Put());
  if (FAILED(hr))
    return hr;
  // The browser that shows the page: the one its callers subscribe to.
  return QueryServiceOf(top.Get(), SID_SWebBrowserApp, browser);
}

HRESULT GetDocumentOfBrowser(IWebBrowser2* browser, IHTMLDocument2** document) {
  if (HRESULT hr = Start(document); FAILED(hr))
    return hr;
  if (!browser)
    return E_INVALIDARG;
  ComPtr<IDispatch> shown;
  HRESULT hr = browser->get_Document(shown.Put());
  // A failed getter keeps its own error code, while a missing document becomes E_FAIL from
  // QueryAs.
  return FAILED(hr) ? hr : QueryAs(shown.Get(), document);
}

HRESULT GetDocumentOfSite(IUnknown* site, IHTMLDocument2** document) {
  if (HRESULT hr = Start(document); FAILED(hr))
    return hr;
  ComPtr<IWebBrowser2> browser;
  // Both steps must succeed. A browser that is found but has no usable document also falls through
  // to the host's service below, which clears |document| again before asking.
  if (SUCCEEDED(QueryServiceOf(site, SID_SWebBrowserApp, browser.Put())) &&
      SUCCEEDED(GetDocumentOfBrowser(browser.Get(), document)))
    return S_OK;
  // A hidden background page has no browser; it serves its document itself.
  return QueryServiceOf(site, SID_SHostDocument, document);
}

HRESULT GetWebBrowserOfObject(IUnknown* object, IWebBrowser2** browser) {
  if (HRESULT hr = Start(browser); FAILED(hr))
    return hr;
  // One hop only, so the answer is the browser nearest to |object|, where GetWebBrowserOfSite goes
  // through the top-level one.
  return QueryServiceOf(object, SID_SWebBrowserApp, browser);
}

HRESULT GetDocumentOfElement(IHTMLElement* element, IHTMLDocument2** document) {
  if (HRESULT hr = Start(document); FAILED(hr))
    return hr;
  if (!element)
    return E_INVALIDARG;
  ComPtr<IDispatch> owner;
  // The element reports its owner as a plain IDispatch, so the document interface has to be
  // queried from it.
  HRESULT hr = element->get_document(owner.Put());
  return FAILED(hr) ? hr : QueryAs(owner.Get(), document);
}

}  // namespace lumetra
