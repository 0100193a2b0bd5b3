// Proxies of the page engine's interfaces, so the plug-in's application
// thread can read a tab's live page through marshalled interfaces.

#include "platform/browser/browser_events.h"
#include "platform/browser/html_interfaces.h"
#include "platform/browser/web_browser.h"
#include "platform/com/dispatch_proxy.h"

namespace ovp {
namespace {

// Calls whose arguments and results hold no interfaces.
#define OVP_PLAIN(I, call) Remote([&](I* remote) { return remote->call; })
// Calls with one interface out parameter |out| of type J**.
#define OVP_OUT(I, J, out, call) \
  RemoteOut(out, [&](I* remote, J** raw) { return remote->call; })

// Each override wraps its call in a lambda that Remote or RemoteOut runs with the real object's
// pointer, so nothing here touches page state itself. Numbers and strings are written straight
// through the caller's own pointers, while an interface result first goes into a separate raw
// pointer. The lambdas capture by reference, so the arguments must stay alive until the remote
// call has finished; no lambda may be kept for later.
class HtmlDocument2Proxy final : public DispatchProxy<IHTMLDocument2> {
 public:
  using DispatchProxy::DispatchProxy;
  HRESULT get_URL(BSTR* url) override { return OVP_PLAIN(IHTMLDocument2, get_URL(url)); }
  HRESULT get_title(BSTR* title) override { return OVP_PLAIN(IHTMLDocument2, get_title(title)); }
  // The name raw in the macro's last argument is the lambda parameter declared inside OVP_OUT.
  // Passing body there instead would hand the caller a pointer that had not been carried over to
  // its thread.
  HRESULT get_body(IHTMLElement** body) override {
    return OVP_OUT(IHTMLDocument2, IHTMLElement, body, get_body(raw));
  }
  HRESULT get_parentWindow(IHTMLWindow2** window) override {
    return OVP_OUT(IHTMLDocument2, IHTMLWindow2, window, get_parentWindow(raw));
  }
  HRESULT createElement(BSTR tag, IHTMLElement** element) override {
    return OVP_OUT(IHTMLDocument2, IHTMLElement, element, createElement(tag, raw));
  }
};

class HtmlDocument3Proxy final : public DispatchProxy<IHTMLDocument3> {
 public:
  using DispatchProxy::DispatchProxy;
  HRESULT get_documentElement(IHTMLElement** root) override {
    return OVP_OUT(IHTMLDocument3, IHTMLElement, root, get_documentElement(raw));
  }
  HRESULT getElementById(BSTR id, IHTMLElement** element) override {
    return OVP_OUT(IHTMLDocument3, IHTMLElement, element, getElementById(id, raw));
  }
  HRESULT getElementsByTagName(BSTR tag, IHTMLElementCollection** out) override {
    return OVP_OUT(IHTMLDocument3, IHTMLElementCollection, out, getElementsByTagName(tag, raw));
  }
};

class HtmlElementProxy final : public DispatchProxy<IHTMLElement> {
 public:
  using DispatchProxy::DispatchProxy;
  // The value is passed on bit for bit by a plain call, which has no step for carrying an
  // interface across. That is why the type is tested first: a VT_BSTR or VT_I4 goes through, while
  // an object is turned down without any remote call.
  HRESULT setAttribute(BSTR name, VARIANT value, LONG flags) override {
    if (value.vt == VT_DISPATCH || value.vt == VT_UNKNOWN)
      return DISP_E_TYPEMISMATCH;  // attributes hold text and numbers here
    return OVP_PLAIN(IHTMLElement, setAttribute(name, value, flags));
  }
  // An attribute's value arrives in a VARIANT, whose type is known only after the call, so neither
  // macro fits. The value is exported on the remote side and imported on the caller's side.
  HRESULT getAttribute(BSTR name, LONG flags, VARIANT* value) override {
    if (!value)
      return E_POINTER;
    // Declared outside the lambda because it is filled during the remote call and emptied after
    // it.
    VariantCarrier carrier;
    HRESULT hr = Remote([&](IHTMLElement* remote) {
      VARIANT local;
      VariantInit(&local);
      HRESULT result = remote->getAttribute(name, flags, &local);
      // Runs even when getAttribute failed; the VariantInit above makes sure there is a
      // well-defined empty value to export in that case.
      carrier.Export(&local);
      return result;
    });
    // Imported before hr is looked at, so this step is taken for failed calls too. A remote
    // failure then takes precedence over an import failure. When the remote call succeeded, the
    // import's result is returned, so a remote S_FALSE with an import of S_OK comes out as S_OK.
    HRESULT imported = carrier.Import(value);
    return FAILED(hr) ? hr : imported;
  }
  HRESULT removeAttribute(BSTR name, LONG flags, VARIANT_BOOL* removed) override {
    return OVP_PLAIN(IHTMLElement, removeAttribute(name, flags, removed));
  }
  HRESULT get_className(BSTR* value) override {
    return OVP_PLAIN(IHTMLElement, get_className(value));
  }
  HRESULT get_id(BSTR* value) override { return OVP_PLAIN(IHTMLElement, get_id(value)); }
  HRESULT get_tagName(BSTR* value) override { return OVP_PLAIN(IHTMLElement, get_tagName(value)); }
  HRESULT get_parentElement(IHTMLElement** parent) override {
    return OVP_OUT(IHTMLElement, IHTMLElement, parent, get_parentElement(raw));
  }
  // The document is handed out as IDispatch, so that is the interface carried across; a caller
  // that wants IHTMLDocument2 has to query for it.
  HRESULT get_document(IDispatch** document) override {
    return OVP_OUT(IHTMLElement, IDispatch, document, get_document(raw));
  }
  HRESULT get_innerText(BSTR* value) override {
    return OVP_PLAIN(IHTMLElement, get_innerText(value));
  }
  HRESULT put_innerText(BSTR value) override {
    return OVP_PLAIN(IHTMLElement, put_innerText(value));
  }
  HRESULT get_innerHTML(BSTR* value) override {
    return OVP_PLAIN(IHTMLElement, get_innerHTML(value));
  }
  HRESULT get_outerHTML(BSTR* value) override {
    return OVP_PLAIN(IHTMLElement, get_outerHTML(value));
  }
  HRESULT get_children(IDispatch** children) override {
    return OVP_OUT(IHTMLElement, IDispatch, children, get_children(raw));
  }
};

class HtmlElement2Proxy final : public DispatchProxy<IHTMLElement2> {
 public:
  using DispatchProxy::DispatchProxy;
  // The rectangle is itself an interface, not four numbers. Read through HtmlRectProxy, each edge
  // costs one more remote call.
  HRESULT getBoundingClientRect(IHTMLRect** rect) override {
    return OVP_OUT(IHTMLElement2, IHTMLRect, rect, getBoundingClientRect(raw));
  }
  HRESULT getElementsByTagName(BSTR tag, IHTMLElementCollection** out) override {
    return OVP_OUT(IHTMLElement2, IHTMLElementCollection, out, getElementsByTagName(tag, raw));
  }
};

class HtmlDomNodeProxy final : public DispatchProxy<IHTMLDOMNode> {
 public:
  using DispatchProxy::DispatchProxy;
  HRESULT get_nodeType(LONG* type) override { return OVP_PLAIN(IHTMLDOMNode, get_nodeType(type)); }
  HRESULT get_parentNode(IHTMLDOMNode** parent) override {
    return OVP_OUT(IHTMLDOMNode, IHTMLDOMNode, parent, get_parentNode(raw));
  }
  // The child is an interface going in while the appended node is one coming out, so both
  // directions need carrying. The InArg is built here, on the caller's side, before the remote
  // call starts.
  HRESULT appendChild(IHTMLDOMNode* child, IHTMLDOMNode** appended) override {
    InArg<IHTMLDOMNode> arg(child);
    // arg.Get() is evaluated inside the lambda, so it runs on the remote side. The second Get()
    // takes the raw pointer from its result, which stays alive until the appendChild call has
    // returned.
    return OVP_OUT(IHTMLDOMNode, IHTMLDOMNode, appended, appendChild(arg.Get().Get(), raw));
  }
  // Follows the same order as appendChild: wrap the child on the caller's side, unwrap it inside
  // the lambda.
  HRESULT removeChild(IHTMLDOMNode* child, IHTMLDOMNode** removed) override {
    InArg<IHTMLDOMNode> arg(child);
    return OVP_OUT(IHTMLDOMNode, IHTMLDOMNode, removed, removeChild(arg.Get().Get(), raw));
  }
};

class HtmlScriptElementProxy final : public DispatchProxy<IHTMLScriptElement> {
 public:
  using DispatchProxy::DispatchProxy;
  HRESULT put_src(BSTR value) override { return OVP_PLAIN(IHTMLScriptElement, put_src(value)); }
  HRESULT get_src(BSTR* value) override { return OVP_PLAIN(IHTMLScriptElement, get_src(value)); }
  HRESULT put_type(BSTR value) override { return OVP_PLAIN(IHTMLScriptElement, put_type(value)); }
  HRESULT get_type(BSTR* value) override { return OVP_PLAIN(IHTMLScriptElement, get_type(value)); }
  HRESULT put_text(BSTR value) override { return OVP_PLAIN(IHTMLScriptElement, put_text(value)); }
  HRESULT get_text(BSTR* value) override { return OVP_PLAIN(IHTMLScriptElement, get_text(value)); }
};

class HtmlWindow2Proxy final : public DispatchProxy<IHTMLWindow2> {
 public:
  using DispatchProxy::DispatchProxy;
  HRESULT get_document(IHTMLDocument2** document) override {
    return OVP_OUT(IHTMLWindow2, IHTMLDocument2, document, get_document(raw));
  }
  // Windows that cross threads are page windows, which answer neither.
  HRESULT get_location(IHTMLLocation** location) override {
    // Cleared so that a caller which ignores the error finds null and not an old pointer.
    if (location)
      *location = nullptr;
    return E_NOTIMPL;
  }
  // Fails at once without reading the script or writing the result VARIANT, so a caller that
  // clears that VARIANT afterwards must have initialised it.
  HRESULT execScript(BSTR, BSTR, VARIANT*) override { return E_NOTIMPL; }
};

class HtmlRectProxy final : public DispatchProxy<IHTMLRect> {
 public:
  using DispatchProxy::DispatchProxy;
  HRESULT get_left(LONG* value) override { return OVP_PLAIN(IHTMLRect, get_left(value)); }
  HRESULT get_top(LONG* value) override { return OVP_PLAIN(IHTMLRect, get_top(value)); }
  HRESULT get_right(LONG* value) override { return OVP_PLAIN(IHTMLRect, get_right(value)); }
  HRESULT get_bottom(LONG* value) override { return OVP_PLAIN(IHTMLRect, get_bottom(value)); }
};

class HtmlElementCollectionProxy final : public DispatchProxy<IHTMLElementCollection> {
 public:
  using DispatchProxy::DispatchProxy;
  HRESULT get_length(LONG* length) override {
    return OVP_PLAIN(IHTMLElementCollection, get_length(length));
  }
  HRESULT get__newEnum(IUnknown** enumerator) override {
    // The signature says only IUnknown, but the enumerator is requested under IID_IEnumVARIANT,
    // the interface EnumVariantProxy is registered for. OVP_OUT would name just the declared type.
    return RemoteOutAs(IID_IEnumVARIANT, reinterpret_cast<void**>(enumerator),
                       [&](IHTMLElementCollection* remote, IUnknown** raw) {
                         return remote->get__newEnum(raw);
                       });
  }
  // Both selectors are VARIANTs passed by value through a call that carries no incoming
  // interfaces, so an object in either one is rejected before the remote call. The item itself
  // returns as IDispatch.
  HRESULT item(VARIANT name, VARIANT index, IDispatch** out) override {
    if (name.vt == VT_DISPATCH || name.vt == VT_UNKNOWN || index.vt == VT_DISPATCH ||
        index.vt == VT_UNKNOWN)
      return E_INVALIDARG;
    return OVP_OUT(IHTMLElementCollection, IDispatch, out, item(name, index, raw));
  }
};

// Built on InterfaceProxy, not DispatchProxy, because IEnumVARIANT derives directly from IUnknown
// and has no IDispatch methods to forward.
class EnumVariantProxy final : public InterfaceProxy<IEnumVARIANT> {
 public:
  using InterfaceProxy::InterfaceProxy;
  // Fetches a whole batch in one remote call. With count 3 and two items left, the remote side
  // fills two locals, sets got to 2 and returns S_FALSE; slots 0 and 1 are exported, then imported
  // into items, items[2] is left untouched, and the caller gets 2 and S_FALSE.
  HRESULT Next(ULONG count, VARIANT* items, ULONG* fetched) override {
    // A null array is accepted only when nothing is asked for.
    if (!items && count)
      return E_POINTER;
    // One carrier per requested slot, kept on the caller's side so that the values outlast the
    // remote call.
    std::vector<VariantCarrier> carriers(count);
    // The remote Next is given this variable, never the caller's fetched, so the copy loops know
    // the number even when the caller passed null.
    ULONG got = 0;
    HRESULT hr = Remote([&](IEnumVARIANT* remote) {
      std::vector<VARIANT> local(count);
      for (auto& v : local)
        VariantInit(&v);
      HRESULT result = remote->Next(count, local.data(), &got);
      // Bounded by count as well as got, because both vectors have exactly count entries; a
      // reported 5 for a request of 2 still stops after index 1.
      for (ULONG i = 0; i < got && i < count; ++i)
        carriers[i].Export(&local[i]);
      return result;
    });
    for (ULONG i = 0; i < got && i < count; ++i)
      carriers[i].Import(&items[i]);
    if (fetched)
      *fetched = got;
    // The enumerator's own answer is passed on, so S_FALSE for a short batch still tells the
    // caller that the end was reached.
    return hr;
  }
  HRESULT Skip(ULONG count) override { return OVP_PLAIN(IEnumVARIANT, Skip(count)); }
  HRESULT Reset() override { return OVP_PLAIN(IEnumVARIANT, Reset()); }
  // The copy is a new enumerator object, so it returns as an interface, unlike Skip and Reset,
  // which only move the position of this one.
  HRESULT Clone(IEnumVARIANT** out) override {
    return OVP_OUT(IEnumVARIANT, IEnumVARIANT, out, Clone(raw));
  }
};

class DispatchExProxy final : public DispatchProxy<IDispatchEx> {
 public:
  using DispatchProxy::DispatchProxy;
  HRESULT GetDispID(BSTR name, DWORD flags, DISPID* id) override {
    return OVP_PLAIN(IDispatchEx, GetDispID(name, flags, id));
  }
  // The caller's service provider stays on the caller's side.
  HRESULT InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO* exception, IServiceProvider*) override {
    // Arguments and result may hold interfaces, so RemoteInvoke takes them and gives the lambda
    // its own args and out. Using params or result inside the lambda would bypass that.
    return RemoteInvoke(id, flags, params, result,
                        [&](IDispatchEx* remote, DISPPARAMS* args, VARIANT* out) {
                          // The exception record is the exception to this: the caller's pointer is
                          // handed over directly. The final null stands in for the service
                          // provider.
                          return remote->InvokeEx(id, lcid, flags, args, out, exception, nullptr);
                        });
  }
  HRESULT DeleteMemberByName(BSTR name, DWORD flags) override {
    return OVP_PLAIN(IDispatchEx, DeleteMemberByName(name, flags));
  }
  HRESULT DeleteMemberByDispID(DISPID id) override {
    return OVP_PLAIN(IDispatchEx, DeleteMemberByDispID(id));
  }
  HRESULT GetMemberProperties(DISPID id, DWORD fetch, DWORD* properties) override {
    return OVP_PLAIN(IDispatchEx, GetMemberProperties(id, fetch, properties));
  }
  HRESULT GetMemberName(DISPID id, BSTR* name) override {
    return OVP_PLAIN(IDispatchEx, GetMemberName(id, name));
  }
  // Walking an object's members this way costs one remote call per step, including the one that
  // reports the end.
  HRESULT GetNextDispID(DWORD flags, DISPID id, DISPID* next) override {
    return OVP_PLAIN(IDispatchEx, GetNextDispID(flags, id, next));
  }
  HRESULT GetNameSpaceParent(IUnknown** parent) override {
    return OVP_OUT(IDispatchEx, IUnknown, parent, GetNameSpaceParent(raw));
  }
};

class HtmlEventObjProxy final : public DispatchProxy<IHTMLEventObj> {
 public:
  using DispatchProxy::DispatchProxy;
  HRESULT get_srcElement(IHTMLElement** element) override {
    return OVP_OUT(IHTMLEventObj, IHTMLElement, element, get_srcElement(raw));
  }
  HRESULT get_type(BSTR* type) override { return OVP_PLAIN(IHTMLEventObj, get_type(type)); }
};

class WebBrowser2Proxy final : public DispatchProxy<IWebBrowser2> {
 public:
  using DispatchProxy::DispatchProxy;
  HRESULT get_LocationURL(BSTR* url) override {
    return OVP_PLAIN(IWebBrowser2, get_LocationURL(url));
  }
  HRESULT get_Document(IDispatch** document) override {
    return OVP_OUT(IWebBrowser2, IDispatch, document, get_Document(raw));
  }
  HRESULT Navigate2(VARIANT* url, VARIANT* flags, VARIANT* target, VARIANT* post_data,
                    VARIANT* headers) override {
    // Optional arguments may be null and are skipped here, then passed on as null. A VT_BSTR url
    // with four null pointers passes, while an object in any of the five fails the call before it
    // leaves the caller's thread.
    for (VARIANT* v : {url, flags, target, post_data, headers}) {
      if (v && (v->vt == VT_DISPATCH || v->vt == VT_UNKNOWN))
        return E_INVALIDARG;
    }
    return OVP_PLAIN(IWebBrowser2, Navigate2(url, flags, target, post_data, headers));
  }
};

class OleWindowProxy final : public InterfaceProxy<IOleWindow> {
 public:
  using InterfaceProxy::InterfaceProxy;
  // A window handle is a plain value and not an interface, so it needs no carrying.
  HRESULT GetWindow(HWND* window) override { return OVP_PLAIN(IOleWindow, GetWindow(window)); }
  HRESULT ContextSensitiveHelp(BOOL enter) override {
    return OVP_PLAIN(IOleWindow, ContextSensitiveHelp(enter));
  }
};

#undef OVP_PLAIN
#undef OVP_OUT

// These objects are constructed during static initialisation, and they are the only uses of the
// proxy classes, which the unnamed namespace hides from other sources. Supporting another
// interface takes both a class above and an entry here, with the interface matching the one the
// class derives from.
ProxyRegistration<HtmlDocument2Proxy, IHTMLDocument2> g_document2;
ProxyRegistration<HtmlDocument3Proxy, IHTMLDocument3> g_document3;
ProxyRegistration<HtmlElementProxy, IHTMLElement> g_element;
ProxyRegistration<HtmlElement2Proxy, IHTMLElement2> g_element2;
ProxyRegistration<HtmlDomNodeProxy, IHTMLDOMNode> g_dom_node;
ProxyRegistration<HtmlScriptElementProxy, IHTMLScriptElement> g_script_element;
ProxyRegistration<HtmlWindow2Proxy, IHTMLWindow2> g_window2;
ProxyRegistration<HtmlRectProxy, IHTMLRect> g_rect;
ProxyRegistration<HtmlElementCollectionProxy, IHTMLElementCollection> g_collection;
ProxyRegistration<EnumVariantProxy, IEnumVARIANT> g_enum_variant;
ProxyRegistration<DispatchExProxy, IDispatchEx> g_dispatch_ex;
ProxyRegistration<HtmlEventObjProxy, IHTMLEventObj> g_event_obj;
ProxyRegistration<WebBrowser2Proxy, IWebBrowser2> g_web_browser2;
ProxyRegistration<OleWindowProxy, IOleWindow> g_ole_window;

}  // namespace
}  // namespace ovp
