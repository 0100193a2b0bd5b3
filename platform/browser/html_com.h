#pragma once

// The live page as the plug-in sees it through COM: a document object
// (IHTMLDocument2/3, IServiceProvider), one element object per node
// (IHTMLElement/2, IHTMLDOMNode, and IHTMLScriptElement on script
// elements), collections with their enumerators, and rectangles. The late-
// bound side (IDispatch/IDispatchEx) of documents and elements is the
// node's script object, so members that page script adds are seen too.
// Used on the page's thread only; objects that outlive the page keep
// answering from the tree, and their script side answers E_UNEXPECTED.

#include <map>
#include <memory>
#include <vector>

#include "platform/browser/html_document.h"
#include "platform/browser/html_interfaces.h"
#include "platform/browser/script_bridge.h"
#include "platform/com/com_object.h"

namespace ovp {

class HtmlDocumentCom;
class ScriptContext;

// IDispatch and IDispatchEx answered by |Derived|::ScriptView().
template <typename Derived, typename... Interfaces>
class ScriptViewDispatch : public ComObject<Interfaces...> {
 public:
  HRESULT GetTypeInfoCount(UINT* count) override { return NoTypeInfoCount(count); }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** out) override { return NoTypeInfo(out); }
  HRESULT GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) override {
    auto view = View();
    return view ? view->GetIDsOfNames(iid, names, count, lcid, ids) : E_UNEXPECTED;
  }
  HRESULT Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                 EXCEPINFO* exception, UINT* arg_error) override {
    auto view = View();
    return view ? view->Invoke(id, iid, lcid, flags, params, result, exception, arg_error)
                : E_UNEXPECTED;
  }
  HRESULT GetDispID(BSTR name, DWORD flags, DISPID* id) override {
    auto view = View();
    return view ? view->GetDispID(name, flags, id) : E_UNEXPECTED;
  }
  HRESULT InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO* exception, IServiceProvider* caller) override {
    auto view = View();
    return view ? view->InvokeEx(id, lcid, flags, params, result, exception, caller)
                : E_UNEXPECTED;
  }
  HRESULT DeleteMemberByName(BSTR name, DWORD flags) override {
    auto view = View();
    return view ? view->DeleteMemberByName(name, flags) : E_UNEXPECTED;
  }
  HRESULT DeleteMemberByDispID(DISPID id) override {
    auto view = View();
    return view ? view->DeleteMemberByDispID(id) : E_UNEXPECTED;
  }
  HRESULT GetMemberProperties(DISPID id, DWORD fetch, DWORD* properties) override {
    auto view = View();
    return view ? view->GetMemberProperties(id, fetch, properties) : E_UNEXPECTED;
  }
  HRESULT GetMemberName(DISPID id, BSTR* name) override {
    auto view = View();
    return view ? view->GetMemberName(id, name) : E_UNEXPECTED;
  }
  HRESULT GetNextDispID(DWORD flags, DISPID id, DISPID* next) override {
    auto view = View();
    return view ? view->GetNextDispID(flags, id, next) : E_UNEXPECTED;
  }
  HRESULT GetNameSpaceParent(IUnknown** parent) override {
    if (parent)
      *parent = nullptr;
    return E_NOTIMPL;
  }

 private:
  ComPtr<IDispatchEx> View() { return static_cast<Derived*>(this)->ScriptView(); }
};

class HtmlElementCom final
    : public ScriptViewDispatch<HtmlElementCom, IHTMLElement, IHTMLElement2, IHTMLDOMNode,
                                IHTMLScriptElement, IDispatchEx, IOvpHtmlNode> {
 public:
  HtmlElementCom(ComPtr<HtmlDocumentCom> document, std::shared_ptr<HtmlNode> node);

  HRESULT QueryInterface(REFIID iid, void** out) override;
  ComPtr<IDispatchEx> ScriptView();

  // IHTMLElement
  HRESULT setAttribute(BSTR name, VARIANT value, LONG flags) override;
  HRESULT getAttribute(BSTR name, LONG flags, VARIANT* value) override;
  HRESULT removeAttribute(BSTR name, LONG flags, VARIANT_BOOL* removed) override;
  HRESULT get_className(BSTR* value) override;
  HRESULT get_id(BSTR* value) override;
  HRESULT get_tagName(BSTR* value) override;
  HRESULT get_parentElement(IHTMLElement** parent) override;
  HRESULT get_document(IDispatch** document) override;
  HRESULT get_innerText(BSTR* value) override;
  HRESULT put_innerText(BSTR value) override;
  HRESULT get_innerHTML(BSTR* value) override;
  HRESULT get_outerHTML(BSTR* value) override;
  HRESULT get_children(IDispatch** children) override;
  // IHTMLElement2
  HRESULT getBoundingClientRect(IHTMLRect** rect) override;
  HRESULT getElementsByTagName(BSTR tag, IHTMLElementCollection** out) override;
  // IHTMLDOMNode
  HRESULT get_nodeType(LONG* type) override;
  HRESULT get_parentNode(IHTMLDOMNode** parent) override;
  HRESULT appendChild(IHTMLDOMNode* child, IHTMLDOMNode** appended) override;
  HRESULT removeChild(IHTMLDOMNode* child, IHTMLDOMNode** removed) override;
  // IHTMLScriptElement
  HRESULT put_src(BSTR value) override;
  HRESULT get_src(BSTR* value) override;
  HRESULT put_type(BSTR value) override;
  HRESULT get_type(BSTR* value) override;
  HRESULT put_text(BSTR value) override;
  HRESULT get_text(BSTR* value) override;
  // IOvpHtmlNode
  std::shared_ptr<HtmlNode> GetNode() override { return node_; }

 private:
  ~HtmlElementCom() override;

  ComPtr<HtmlDocumentCom> document_;
  std::shared_ptr<HtmlNode> node_;
};

class HtmlDocumentCom final
    : public ScriptViewDispatch<HtmlDocumentCom, IHTMLDocument2, IHTMLDocument3, IServiceProvider,
                                IDispatchEx, IOvpHtmlNode> {
 public:
  // |script| may be null (a document without script); it must outlive
  // nothing: its life token is checked before every use.
  HtmlDocumentCom(std::shared_ptr<HtmlDocument> document, ScriptContext* script);

  // Also answers the connection points and display services the browser
  // gives the document.
  HRESULT QueryInterface(REFIID iid, void** out) override;

  // The element object of |node| (one per node), or this document for the
  // document node.
  ComPtr<IDispatch> ObjectFor(const std::shared_ptr<HtmlNode>& node);
  ComPtr<HtmlElementCom> ElementFor(const std::shared_ptr<HtmlNode>& node);
  void ForgetElement(HtmlNode* node) { elements_.erase(node); }
  // The page's script, or null once the page is gone.
  ScriptContext* script() const { return life_.expired() ? nullptr : script_; }
  const std::shared_ptr<HtmlDocument>& document() const { return document_; }
  // Services answered by QueryService.
  void SetService(REFGUID service, IUnknown* object);
  // Asked for any service not set here (null: none); a windowless document
  // passes its site's services on this way.
  void SetServiceProvider(IServiceProvider* provider) { service_provider_ = provider; }

  ComPtr<IDispatchEx> ScriptView();

  // IHTMLDocument2
  HRESULT get_URL(BSTR* url) override;
  HRESULT get_title(BSTR* title) override;
  HRESULT get_body(IHTMLElement** body) override;
  HRESULT get_parentWindow(IHTMLWindow2** window) override;
  HRESULT createElement(BSTR tag, IHTMLElement** element) override;
  // IHTMLDocument3
  HRESULT get_documentElement(IHTMLElement** root) override;
  HRESULT getElementById(BSTR id, IHTMLElement** element) override;
  HRESULT getElementsByTagName(BSTR tag, IHTMLElementCollection** out) override;
  // IServiceProvider
  HRESULT QueryService(REFGUID service, REFIID iid, void** out) override;
  // IOvpHtmlNode
  std::shared_ptr<HtmlNode> GetNode() override { return document_->root(); }

 private:
  ~HtmlDocumentCom() override;

  std::shared_ptr<HtmlDocument> document_;
  ScriptContext* script_;
  std::weak_ptr<void> life_;
  std::map<HtmlNode*, HtmlElementCom*> elements_;
  std::vector<std::pair<GUID, ComPtr<IUnknown>>> services_;
  ComPtr<IServiceProvider> service_provider_;
};

// A snapshot of elements (collections of the live page are read at once).
ComPtr<IHTMLElementCollection> MakeElementCollection(HtmlDocumentCom* document,
                                                     const HtmlNode::NodeList& nodes);

}  // namespace ovp
