/*
 * Gives COM callers a view of the page's HTML tree: each wrapper holds a tree node and passes
 * calls on to it, so no wrapper keeps a second copy of an attribute or text. HtmlDocumentCom is
 * the hub: its ElementFor finds or makes the wrapper of a node, and elements and collections go
 * through it for every node they hand out. Wrappers hold a counted reference to the document, and
 * an element tells the document when it dies. Text is UTF-8 in the tree and UTF-16 in BSTRs,
 * converted at each call. Script views pass through the Duktape stack, which each method must
 * leave as deep as it found it.
 */
#include "platform/browser/html_com.h"

#include <cstdlib>

#include <duktape.h>

#include "platform/browser/browser_events.h"
#include "platform/browser/event_source.h"
#include "platform/browser/page_fetcher.h"
#include "platform/browser/script_context.h"
#include "platform/com/bstr.h"
#include "platform/win32/text.h"

namespace ovp {

namespace {

std::u16string ToU16(const std::string& text) {
  return ScriptTextToU16(text.data(), text.size());
}

// UTF-16 to UTF-8 proper (pairs joined), for the tree's text.
std::string ToUtf8(BSTR text) {
  return Utf16ToUtf8Lossy(BstrView(text));
}

// The string belongs to the caller, who frees it.
HRESULT ReturnText(const std::string& text, BSTR* out) {
  if (!out)
    return E_POINTER;
  *out = AllocBstr(ToU16(text));
  return *out ? S_OK : E_OUTOFMEMORY;
}

// Hands out one reference, which the caller owns, while the one in `object` goes with its holder.
// A null object is an answer and not an error: S_OK with a null pointer, as for an element without
// a parent or an id that nothing carries.
template <typename I, typename T>
HRESULT ReturnAs(const ComPtr<T>& object, I** out) {
  if (!out)
    return E_POINTER;
  *out = nullptr;
  if (!object)
    return S_OK;
  return object->QueryInterface(I::kIid, reinterpret_cast<void**>(out));
}

// Plain IDispatch for the small objects that script never sees members of.
template <typename... Interfaces>
class OpaqueDispatch : public ComObject<Interfaces...> {
 public:
  HRESULT GetTypeInfoCount(UINT* count) override { return NoTypeInfoCount(count); }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** out) override { return NoTypeInfo(out); }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT count, LCID, DISPID* ids) override {
    // COM callers may look at the ids even after a failure, so each is set to DISPID_UNKNOWN.
    for (UINT i = 0; ids && i < count; ++i)
      ids[i] = DISPID_UNKNOWN;
    return DISP_E_UNKNOWNNAME;
  }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return DISP_E_MEMBERNOTFOUND;
  }
};

// A copy of the rectangle taken when it was asked for; later changes to the page do not reach it.
// The edges are worked out from position and size: x 10 and width 30 give right 40.
class HtmlRectCom final : public OpaqueDispatch<IHTMLRect> {
 public:
  explicit HtmlRectCom(HtmlRect rect) : rect_(rect) {}
  HRESULT get_left(LONG* value) override { return Give(rect_.x, value); }
  HRESULT get_top(LONG* value) override { return Give(rect_.y, value); }
  HRESULT get_right(LONG* value) override { return Give(rect_.x + rect_.width, value); }
  HRESULT get_bottom(LONG* value) override { return Give(rect_.y + rect_.height, value); }

 private:
  static HRESULT Give(int number, LONG* value) {
    if (!value)
      return E_POINTER;
    *value = number;
    return S_OK;
  }
  HtmlRect rect_;
};

// Holds a counted reference to each item, so the objects outlive the collection they came from.
// The position is the only state that changes.
class EnumVariantCom final : public ComObject<IEnumVARIANT> {
 public:
  explicit EnumVariantCom(std::vector<ComPtr<IDispatch>> items, size_t at = 0)
      : items_(std::move(items)), at_(at) {}

  HRESULT Next(ULONG count, VARIANT* items, ULONG* fetched) override {
    // A null array is accepted only when no items are asked for.
    if (!items && count)
      return E_POINTER;
    ULONG got = 0;
    while (got < count && at_ < items_.size()) {
      VariantInit(&items[got]);
      items[got].vt = VT_DISPATCH;
      // The copy adds a reference and Detach leaves it to the caller, who drops it by clearing the
      // VARIANT; the list keeps its own.
      items[got].pdispVal = ComPtr<IDispatch>(items_[at_]).Detach();
      ++got;
      ++at_;
    }
    if (fetched)
      *fetched = got;
    // S_FALSE tells the caller that the list ran out: asked for 5 with 3 left, it gives 3, sets
    // *fetched to 3 and returns S_FALSE.
    return got == count ? S_OK : S_FALSE;
  }
  HRESULT Skip(ULONG count) override {
    at_ = std::min(items_.size(), at_ + count);
    return at_ < items_.size() ? S_OK : S_FALSE;
  }
  HRESULT Reset() override {
    at_ = 0;
    return S_OK;
  }
  // The copy starts at the current position and moves on its own from there.
  HRESULT Clone(IEnumVARIANT** out) override {
    if (!out)
      return E_POINTER;
    *out = MakeComObject<EnumVariantCom>(items_, at_).Detach();
    return S_OK;
  }

 private:
  std::vector<ComPtr<IDispatch>> items_;
  size_t at_;
};

// A fixed list, taken when the collection was made: elements added to the page later do not
// appear, and elements removed from it stay in the list. Wrappers are made only when an item or an
// enumerator is asked for.
class HtmlCollectionCom final : public OpaqueDispatch<IHTMLElementCollection> {
 public:
  HtmlCollectionCom(ComPtr<HtmlDocumentCom> document, HtmlNode::NodeList nodes)
      : document_(std::move(document)), nodes_(std::move(nodes)) {}

  HRESULT get_length(LONG* length) override {
    if (!length)
      return E_POINTER;
    *length = static_cast<LONG>(nodes_.size());
    return S_OK;
  }
  // The enumerator gets wrappers for the whole list at once and does not refer back to this
  // collection.
  HRESULT get__newEnum(IUnknown** enumerator) override {
    if (!enumerator)
      return E_POINTER;
    std::vector<ComPtr<IDispatch>> items;
    for (const auto& node : nodes_)
      items.push_back(document_->ObjectFor(node));
    *enumerator = MakeComObject<EnumVariantCom>(std::move(items)).Detach();
    return S_OK;
  }
  // Takes a position or a name. No match and a position out of range both give S_OK with a null
  // object, so callers must test the pointer and not only the result.
  HRESULT item(VARIANT name, VARIANT, IDispatch** out) override {
    if (!out)
      return E_POINTER;
    *out = nullptr;
    VARIANT index;
    VariantInit(&index);
    // Strings are kept out of the numeric path, since VariantChangeType would turn "2" into a
    // position; here it is looked up as an id or name. Other types that convert are positions, and
    // VT_EMPTY converts to 0, the first item.
    if (name.vt != VT_BSTR && SUCCEEDED(VariantChangeType(&index, &name, 0, VT_I4))) {
      if (index.lVal < 0 || static_cast<size_t>(index.lVal) >= nodes_.size())
        return S_OK;
      return document_->ObjectFor(nodes_[static_cast<size_t>(index.lVal)]).CopyTo(out);
    }
    if (name.vt == VT_BSTR) {
      const std::string wanted = ToUtf8(name.bstrVal);
      // The first node in list order wins, whether its id or its name matches, and the comparison
      // respects case.
      for (const auto& node : nodes_) {
        if (node->AttributeOr("id") == wanted || node->AttributeOr("name") == wanted)
          return document_->ObjectFor(node).CopyTo(out);
      }
    }
    return S_OK;
  }

 private:
  ComPtr<HtmlDocumentCom> document_;
  HtmlNode::NodeList nodes_;
};

// Attributes the platform reads as numbers (getAttribute gives VT_I4).
bool IsNumericAttribute(const std::string& lower) {
  return lower == "tabindex";
}

}  // namespace

ComPtr<IHTMLElementCollection> MakeElementCollection(HtmlDocumentCom* document,
                                                     const HtmlNode::NodeList& nodes) {
  // The ComPtr built here takes a reference of its own before the temporary from MakeComObject
  // lets go at the end of the statement.
  return ComPtr<IHTMLElementCollection>(
      MakeComObject<HtmlCollectionCom>(ComPtr<HtmlDocumentCom>(document), nodes).Get());
}

// --- HtmlElementCom

HtmlElementCom::HtmlElementCom(ComPtr<HtmlDocumentCom> document, std::shared_ptr<HtmlNode> node)
    : document_(std::move(document)), node_(std::move(node)) {}

// The document finds wrappers by node address, so it must drop this one now, or a later ElementFor
// on the same node would return a destroyed object. The members are still alive in the
// destructor's body, which is what makes the call possible.
HtmlElementCom::~HtmlElementCom() {
  document_->ForgetElement(node_.get());
}

// One class serves all elements, so the script interface has to be refused by tag. Otherwise a
// caller that probes for it would take a div for a script.
HRESULT HtmlElementCom::QueryInterface(REFIID iid, void** out) {
  if (iid == IID_IHTMLScriptElement && node_->tag() != "script") {
    if (out)
      *out = nullptr;
    return E_NOINTERFACE;
  }
  return ComObject::QueryInterface(iid, out);
}

// Null when the document has no script engine.
ComPtr<IDispatchEx> HtmlElementCom::ScriptView() {
  ScriptContext* script = document_->script();
  if (!script)
    return nullptr;
  duk_context* ctx = script->heap();
  script->PushNode(node_);
  auto view = ScriptObjectDispatch::Wrap(script, -1);
  // Wrap reads the value at the top of the stack, so the pop has to come after it.
  duk_pop(ctx);
  return ComPtr<IDispatchEx>(view.Get());
}

HRESULT HtmlElementCom::setAttribute(BSTR name, VARIANT value, LONG) {
  VARIANT text;
  VariantInit(&text);
  // VARIANT_ALPHABOOL makes a boolean come out as a word instead of -1 or 0; the number 5 becomes
  // "5". A value that has no string form, such as VT_NULL, returns the error and leaves the
  // attribute as it was.
  HRESULT hr = VariantChangeType(&text, &value, VARIANT_ALPHABOOL, VT_BSTR);
  if (FAILED(hr))
    return hr;
  node_->SetAttribute(ToUtf8(name), ToUtf8(text.bstrVal));
  VariantClear(&text);
  return S_OK;
}

// The result's type tells the cases apart: VT_NULL for an attribute that is not there, VT_I4 for
// one that IsNumericAttribute names, else VT_BSTR. All three return S_OK.
HRESULT HtmlElementCom::getAttribute(BSTR name, LONG, VARIANT* value) {
  if (!value)
    return E_POINTER;
  VariantInit(value);
  std::string key = LowerAscii(ToUtf8(name));
  // Names are those of the element's properties as well as its attributes.
  if (key == "classname")
    key = "class";
  std::string text;
  if (!node_->GetAttribute(key, &text)) {
    value->vt = VT_NULL;
    return S_OK;
  }
  if (IsNumericAttribute(key)) {
    value->vt = VT_I4;
    // Text that does not start with a number gives 0.
    value->lVal = std::atoi(text.c_str());
    return S_OK;
  }
  value->bstrVal = AllocBstr(ToU16(text));
  if (!value->bstrVal)
    return E_OUTOFMEMORY;
  // Set only once the string exists, so that after a failed allocation the VARIANT is still
  // VT_EMPTY and the caller can clear it.
  value->vt = VT_BSTR;
  return S_OK;
}

HRESULT HtmlElementCom::removeAttribute(BSTR name, LONG, VARIANT_BOOL* removed) {
  const std::string key = ToUtf8(name);
  // Read before the removal, after which the answer would be lost. Removing an attribute that is
  // not there still returns S_OK; only *removed tells the difference.
  const bool had = node_->HasAttribute(key);
  node_->RemoveAttribute(key);
  if (removed)
    *removed = had ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT HtmlElementCom::get_className(BSTR* value) {
  return ReturnText(node_->AttributeOr("class"), value);
}

HRESULT HtmlElementCom::get_id(BSTR* value) {
  return ReturnText(node_->AttributeOr("id"), value);
}

HRESULT HtmlElementCom::get_tagName(BSTR* value) {
  return ReturnText(node_->TagName(), value);
}

HRESULT HtmlElementCom::get_parentElement(IHTMLElement** parent) {
  auto element = node_->ParentElement();
  return ReturnAs(element ? document_->ElementFor(element) : nullptr, parent);
}

HRESULT HtmlElementCom::get_document(IDispatch** document) {
  return ReturnAs(document_, document);
}

HRESULT HtmlElementCom::get_innerText(BSTR* value) {
  return ReturnText(node_->InnerText(), value);
}

HRESULT HtmlElementCom::put_innerText(BSTR value) {
  node_->SetInnerText(ToUtf8(value));
  return S_OK;
}

HRESULT HtmlElementCom::get_innerHTML(BSTR* value) {
  return ReturnText(node_->InnerHtml(), value);
}

HRESULT HtmlElementCom::get_outerHTML(BSTR* value) {
  return ReturnText(node_->OuterHtml(), value);
}

HRESULT HtmlElementCom::get_children(IDispatch** children) {
  return ReturnAs(MakeElementCollection(document_.Get(), node_->ChildElements()), children);
}

HRESULT HtmlElementCom::getBoundingClientRect(IHTMLRect** rect) {
  return ReturnAs(MakeComObject<HtmlRectCom>(node_->BoundingRect()), rect);
}

// Searches from this element, where the document's method of the same name searches the whole
// page.
HRESULT HtmlElementCom::getElementsByTagName(BSTR tag, IHTMLElementCollection** out) {
  HtmlNode::NodeList nodes;
  node_->CollectElementsByTag(ToUtf8(tag), &nodes);
  return ReturnAs(MakeElementCollection(document_.Get(), nodes), out);
}

HRESULT HtmlElementCom::get_nodeType(LONG* type) {
  if (!type)
    return E_POINTER;
  *type = node_->NodeType();
  return S_OK;
}

HRESULT HtmlElementCom::get_parentNode(IHTMLDOMNode** parent) {
  auto element = node_->ParentElement();
  return ReturnAs(element ? document_->ElementFor(element) : nullptr, parent);
}

// IOvpHtmlNode is the way from a COM pointer back to the tree node. An object that does not offer
// it, such as another program's DOM node, is turned down with E_INVALIDARG, as is a child that the
// tree refuses. `appended` is optional and null after any of these failures.
HRESULT HtmlElementCom::appendChild(IHTMLDOMNode* child, IHTMLDOMNode** appended) {
  if (appended)
    *appended = nullptr;
  ComPtr<IOvpHtmlNode> other;
  if (!child || FAILED(child->QueryInterface(IID_IOvpHtmlNode, other.PutVoid())))
    return E_INVALIDARG;
  auto node = other->GetNode();
  if (!node || !node_->AppendChild(node))
    return E_INVALIDARG;
  // Asks the caller's own object, so `appended` is the child that was passed in, with one more
  // reference.
  return appended ? child->QueryInterface(IID_IHTMLDOMNode, reinterpret_cast<void**>(appended))
                  : S_OK;
}

// The removed element lives on through its wrapper's share of the node, so a caller that holds the
// wrapper can append it elsewhere.
HRESULT HtmlElementCom::removeChild(IHTMLDOMNode* child, IHTMLDOMNode** removed) {
  if (removed)
    *removed = nullptr;
  ComPtr<IOvpHtmlNode> other;
  if (!child || FAILED(child->QueryInterface(IID_IOvpHtmlNode, other.PutVoid())))
    return E_INVALIDARG;
  if (!node_->RemoveChild(other->GetNode()))
    return E_INVALIDARG;
  return removed ? child->QueryInterface(IID_IHTMLDOMNode, reinterpret_cast<void**>(removed))
                 : S_OK;
}

// Writes the plain attribute, so a value put here is the one that getAttribute("src") and script
// on the same node read.
HRESULT HtmlElementCom::put_src(BSTR value) {
  node_->SetAttribute("src", ToUtf8(value));
  return S_OK;
}

HRESULT HtmlElementCom::get_src(BSTR* value) {
  return ReturnText(node_->AttributeOr("src"), value);
}

HRESULT HtmlElementCom::put_type(BSTR value) {
  node_->SetAttribute("type", ToUtf8(value));
  return S_OK;
}

HRESULT HtmlElementCom::get_type(BSTR* value) {
  return ReturnText(node_->AttributeOr("type"), value);
}

HRESULT HtmlElementCom::put_text(BSTR value) {
  node_->SetInnerText(ToUtf8(value));
  return S_OK;
}

HRESULT HtmlElementCom::get_text(BSTR* value) {
  return ReturnText(node_->TextContent(), value);
}

// --- HtmlDocumentCom

HtmlDocumentCom::HtmlDocumentCom(std::shared_ptr<HtmlDocument> document, ScriptContext* script)
    : document_(std::move(document)),
      script_(script),
      life_(script ? script->life() : std::weak_ptr<void>()) {}

HtmlDocumentCom::~HtmlDocumentCom() = default;

// While a wrapper lives, each request for its node returns that same object, so callers can
// compare pointers to tell whether two elements are the same. Null and nodes that are not
// elements, such as text, give null.
ComPtr<HtmlElementCom> HtmlDocumentCom::ElementFor(const std::shared_ptr<HtmlNode>& node) {
  if (!node || !node->IsElement())
    return nullptr;
  if (auto it = elements_.find(node.get()); it != elements_.end())
    return ComPtr<HtmlElementCom>(it->second);
  // The wrapper's counted reference keeps this document, and with it the map, alive until the last
  // wrapper is gone.
  auto element = MakeComObject<HtmlElementCom>(ComPtr<HtmlDocumentCom>(this), node);
  elements_[node.get()] = element.Get();
  return element;
}

// Like ElementFor, except that the tree's root is answered with the document itself, which has no
// element wrapper. The casts pick one interface to reach IDispatch through.
ComPtr<IDispatch> HtmlDocumentCom::ObjectFor(const std::shared_ptr<HtmlNode>& node) {
  if (!node)
    return nullptr;
  if (node == document_->root())
    return ComPtr<IDispatch>(static_cast<IHTMLDocument2*>(this));
  auto element = ElementFor(node);
  return ComPtr<IDispatch>(element ? static_cast<IHTMLElement*>(element.Get()) : nullptr);
}

// Holds one entry for each service, so a second call with the same id replaces the first object. A
// null object leaves an entry that QueryService passes over, which lets the site's provider answer
// again.
void HtmlDocumentCom::SetService(REFGUID service, IUnknown* object) {
  for (auto& [id, held] : services_) {
    if (id == service) {
      held = object;
      return;
    }
  }
  services_.emplace_back(service, ComPtr<IUnknown>(object));
}

ComPtr<IDispatchEx> HtmlDocumentCom::ScriptView() {
  ScriptContext* context = script();
  if (!context)
    return nullptr;
  // The root node stands for the document in script, so this view is the page's own document
  // object.
  context->PushNode(document_->root());
  auto view = ScriptObjectDispatch::Wrap(context, -1);
  duk_pop(context->heap());
  return ComPtr<IDispatchEx>(view.Get());
}

HRESULT HtmlDocumentCom::get_URL(BSTR* url) {
  return ReturnText(document_->url(), url);
}

HRESULT HtmlDocumentCom::get_title(BSTR* title) {
  return ReturnText(document_->Title(), title);
}

HRESULT HtmlDocumentCom::get_body(IHTMLElement** body) {
  return ReturnAs(ElementFor(document_->Body()), body);
}

// The window is the script engine's global object, so a document without an engine has none and
// returns E_FAIL.
HRESULT HtmlDocumentCom::get_parentWindow(IHTMLWindow2** window) {
  if (!window)
    return E_POINTER;
  *window = nullptr;
  ScriptContext* context = script();
  if (!context)
    return E_FAIL;
  duk_push_global_object(context->heap());
  auto view = ScriptObjectDispatch::Wrap(context, -1);
  duk_pop(context->heap());
  return ReturnAs(view, window);
}

HRESULT HtmlDocumentCom::createElement(BSTR tag, IHTMLElement** element) {
  const std::string name = ToUtf8(tag);
  // Refuses an empty name and the characters that end or delimit a tag name in markup: "div"
  // passes, "<div>" and "a b" do not.
  if (name.empty() || name.find_first_of(" <>\"'/=") != std::string::npos)
    return E_INVALIDARG;
  // Nothing here puts the new element into the page; the caller does that with appendChild.
  return ReturnAs(ElementFor(document_->CreateElement(name)), element);
}

HRESULT HtmlDocumentCom::get_documentElement(IHTMLElement** root) {
  return ReturnAs(ElementFor(document_->DocumentElement()), root);
}

HRESULT HtmlDocumentCom::getElementById(BSTR id, IHTMLElement** element) {
  return ReturnAs(ElementFor(document_->GetElementById(ToUtf8(id))), element);
}

HRESULT HtmlDocumentCom::getElementsByTagName(BSTR tag, IHTMLElementCollection** out) {
  return ReturnAs(MakeElementCollection(this, document_->GetElementsByTagName(ToUtf8(tag))), out);
}

// These two interfaces are routed to a helper that gets this document as their owner; the rest
// take ComObject's usual lookup.
HRESULT HtmlDocumentCom::QueryInterface(REFIID iid, void** out) {
  if (iid == IID_IConnectionPointContainer || iid == IID_IDisplayServices)
    return QueryHostFace(static_cast<IHTMLDocument2*>(this), iid, out);
  return ComObject::QueryInterface(iid, out);
}

// Services set on the document come before those of the site's provider. Once an object is found
// under the id its answer is final: if it lacks the interface, that error is returned and the
// provider is not asked.
HRESULT HtmlDocumentCom::QueryService(REFGUID service, REFIID iid, void** out) {
  if (!out)
    return E_POINTER;
  *out = nullptr;
  for (const auto& [id, object] : services_) {
    if (id == service && object)
      return object->QueryInterface(iid, out);
  }
  if (service_provider_)
    return service_provider_->QueryService(service, iid, out);
  return E_NOINTERFACE;
}

}  // namespace ovp
