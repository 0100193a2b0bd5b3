/*
 * Presents one element of the live page as a node by passing calls on to the browser's COM
 * interfaces and turning the answers into strings, rectangles and further nodes. Nodes found from
 * here, whether children, parent or search results, inherit the worker window, so they can convert
 * points too. The reading overrides turn a failed browser call into an empty result, while the two
 * point methods return the HRESULT. GetScreenBounds chains those two, then shifts the points to
 * the screen.
 */
#include "src/ie/dom_node_ie.h"

#include <new>

#include "platform/com/bstr.h"
#include "platform/com/marshal.h"
#include "platform/com/variant.h"
#include "platform/win32/text.h"
#include "platform/win32/user.h"
#include "src/core/app/variant.h"
#include "src/ie/dom_document_ie.h"
#include "src/ie/lumetra_bho.h"

namespace lumetra {

namespace {

using ovp::ComPtr;
using ovp::ScopedBstr;

// A null BSTR reads as an empty string in COM, so a failed allocation would pass unnoticed as an
// empty name; throwing keeps the two apart.
ScopedBstr MakeBstr(const std::u16string& text) {
  ScopedBstr bstr(text);
  if (!bstr.Get())
    throw std::bad_alloc();
  return bstr;
}

}  // namespace

// Adds to whatever the list already holds. A null collection, or one that cannot be enumerated,
// leaves the list as it was.
void AppendElementNodes(IHTMLElementCollection* collection, HWND worker_window,
                        DomNodeList& list) {
  if (!collection)
    return;
  ComPtr<IUnknown> unknown;
  if (FAILED(collection->get__newEnum(unknown.Put())) || !unknown)
    return;
  ComPtr<IEnumVARIANT> items;
  if (FAILED(unknown.As(&items)))
    return;
  VARIANT item;
  VariantInit(&item);
  // One item is asked for at a time, which is what allows the null fetched count. The end of the
  // collection and a failure both stop the loop, and nodes added before that stay.
  while (items->Next(1, &item, nullptr) == S_OK) {
    ComPtr<IHTMLElement> element;
    if ((item.vt == VT_DISPATCH || item.vt == VT_UNKNOWN) && item.punkVal &&
        SUCCEEDED(item.punkVal->QueryInterface(IID_IHTMLElement, element.PutVoid())))
      list.push_back(std::make_shared<DomNodeIE>(element.Get(), worker_window));
    // Gives back the reference that Next put into the item, before the next round overwrites it.
    VariantClear(&item);
  }
  VariantClear(&item);
}

DomNodePtr DomNodeIE::Wrap(IHTMLElement* element, HWND worker_window) {
  return element ? std::make_shared<DomNodeIE>(element, worker_window) : nullptr;
}

DomNodeIE::DomNodeIE(IHTMLElement* element, HWND worker_window)
    : element_(element), worker_window_(worker_window) {}

DomNodeIE::~DomNodeIE() = default;

void DomNodeIE::GetChildNodes(DomNodeList& list) {
  if (!element_)
    return;
  ComPtr<IDispatch> children;
  if (FAILED(element_->get_children(children.Put())) || !children)
    return;
  ComPtr<IHTMLElementCollection> collection;
  if (SUCCEEDED(children.As(&collection)))
    AppendElementNodes(collection.Get(), worker_window_, list);
}

DomNodePtr DomNodeIE::GetParentNode() {
  if (!element_)
    return nullptr;
  ComPtr<IHTMLElement> parent;
  if (FAILED(element_->get_parentElement(parent.Put())))
    return nullptr;
  // The topmost element has no parent: the call then succeeds with null, and Wrap makes that an
  // empty pointer.
  return Wrap(parent.Get(), worker_window_);
}

std::u16string DomNodeIE::GetNodeName() {
  ScopedBstr name;
  if (!element_ || FAILED(element_->get_tagName(name.Receive())))
    return u"";
  return name.ToU16String();
}

std::u16string DomNodeIE::GetText() {
  ScopedBstr text;
  if (!element_ || FAILED(element_->get_innerText(text.Receive())))
    return u"";
  return text.ToU16String();
}

std::u16string DomNodeIE::GetAttribute(const std::u16string& name) {
  if (!element_)
    return u"";
  // The class names are read through the element's property name.
  ScopedBstr key = MakeBstr(ovp::EqualsIgnoringAsciiCase(name, u"class") ? u"className" : name);
  VARIANT value;
  VariantInit(&value);
  std::u16string text;
  // Only a string value counts. A missing attribute, or one the browser returns as a number,
  // boolean or object, leaves the text empty.
  if (SUCCEEDED(element_->getAttribute(key.Get(), 0, &value)) && value.vt == VT_BSTR &&
      value.bstrVal)
    text = ovp::BstrToU16String(value.bstrVal);
  VariantClear(&value);
  return text;
}

// Goes by the text GetAttribute returns, so an attribute set to an empty string, or one whose
// value is not a string, counts as absent.
bool DomNodeIE::HasAttribute(const std::u16string& name) {
  return !GetAttribute(name).empty();
}

void DomNodeIE::SetAttribute(const std::u16string& name, const std::u16string& value) {
  if (!element_)
    return;
  ScopedBstr key = MakeBstr(name);
  VARIANT text;
  VariantInit(&text);
  text.vt = VT_BSTR;
  // The variant takes over the string here, and VariantClear below frees it once the browser has
  // been called.
  text.bstrVal = MakeBstr(value).Release();
  element_->setAttribute(key.Get(), text, 0);
  VariantClear(&text);
}

void DomNodeIE::GetElementsByTagName(const std::u16string& name, DomNodeList& list) {
  ComPtr<IHTMLElement2> element;
  if (!element_ || FAILED(element_.As(&element)))
    return;
  ScopedBstr tag = MakeBstr(name);
  ComPtr<IHTMLElementCollection> collection;
  if (SUCCEEDED(element->getElementsByTagName(tag.Get(), collection.Put())))
    AppendElementNodes(collection.Get(), worker_window_, list);
}

// Returns the default rectangle when there is no element or it cannot be measured. Both corners go
// through the same conversions and the size is taken at the end: corners (10, 20) and (110, 70) in
// a client area whose origin is at (300, 200) on screen become (310, 220) and (410, 270), so the
// result is 100 by 50 at (310, 220).
DomScreenRect DomNodeIE::GetScreenBounds() {
  DomScreenRect bounds;
  if (!element_)
    return bounds;
  POINT first{}, second{};
  if (FAILED(GetClientRect(element_.Get(), &first, &second)))
    return bounds;
  // Without the tab's conversion the points stay in document coordinates.
  TransformPoints(element_.Get(), &first, &second);
  // From the page window's client area to the screen. The page window is
  // taken to be the one under the pointer, as it is when the hovered
  // element is measured for the launch button.
  POINT pointer{};
  if (GetCursorPos(&pointer)) {
    if (HWND page_window = WindowFromPoint(pointer)) {
      ClientToScreen(page_window, &first);
      ClientToScreen(page_window, &second);
    }
  }
  bounds.left = static_cast<float>(first.x);
  bounds.top = static_cast<float>(first.y);
  bounds.width = static_cast<float>(second.x - first.x);
  bounds.height = static_cast<float>(second.y - first.y);
  return bounds;
}

std::shared_ptr<Variant> DomNodeIE::GetScriptObject() {
  if (!element_)
    return nullptr;
  VARIANT value;
  VariantInit(&value);
  if (FAILED(element_->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&value.punkVal))) ||
      !value.punkVal)
    return nullptr;
  value.vt = VT_UNKNOWN;
  // No page document: a plain COM object value, which cannot be called.
  return Variant::FromComVariant(nullptr, &value);
}

HRESULT DomNodeIE::GetClientRect(IHTMLElement* element, POINT* first, POINT* second) {
  if (!element)
    return E_FAIL;
  ComPtr<IHTMLElement2> element2;
  HRESULT hr = element->QueryInterface(IID_IHTMLElement2, element2.PutVoid());
  if (FAILED(hr))
    return hr;
  ComPtr<IHTMLRect> rect;
  hr = element2->getBoundingClientRect(rect.Put());
  if (FAILED(hr) || !rect)
    return FAILED(hr) ? hr : E_FAIL;
  LONG left = 0, top = 0, right = 0, bottom = 0;
  // Reading stops at the first failure, and the caller's points are written after the last read,
  // so they never hold half a rectangle.
  if (FAILED(hr = rect->get_left(&left)) || FAILED(hr = rect->get_top(&top)) ||
      FAILED(hr = rect->get_right(&right)) || FAILED(hr = rect->get_bottom(&bottom)))
    return hr;
  *first = POINT{left, top};
  *second = POINT{right, bottom};
  return S_OK;
}

HRESULT DomNodeIE::TransformPoints(IHTMLElement* element, POINT* first, POINT* second) {
  if (!element || !first || !second)
    return E_FAIL;
  // Background pages have no tab to convert on.
  if (!worker_window_)
    return E_FAIL;
  ComPtr<IHTMLDocument2> document;
  HRESULT hr = GetDocumentOfElement(element, document.Put());
  if (FAILED(hr) || !document)
    return FAILED(hr) ? hr : E_FAIL;
  // The element may be a proxy on another thread than the tab's: both
  // travel to the tab's thread marshalled, where its worker window converts.
  POINT points[2] = {*first, *second};
  TabPointsRequest request;
  request.points = points;
  request.count = 2;
  hr = CoMarshalInterThreadInterfaceInStream(IID_IHTMLDocument2, document.Get(), &request.document);
  if (FAILED(hr))
    return hr;
  hr = CoMarshalInterThreadInterfaceInStream(IID_IHTMLElement, element, &request.element);
  if (FAILED(hr)) {
    // No message will go out, so the first stream has no receiver to release it.
    request.document->Release();
    return hr;
  }
  // SendMessageW returns after the receiver has finished, which is why the request and its points
  // can live on this stack.
  const LRESULT result =
      SendMessageW(worker_window_, kTabConvertPointsMessage, 0, reinterpret_cast<LPARAM>(&request));
  // The receiver takes both streams whatever it answers; streams still here
  // mean that no receiver read the request (the tab is gone) and its 0 is
  // not a success.
  if (request.document || request.element) {
    if (request.document)
      request.document->Release();
    if (request.element)
      request.element->Release();
    return RPC_E_DISCONNECTED;
  }
  hr = static_cast<HRESULT>(result);
  if (FAILED(hr))
    return hr;
  *first = points[0];
  *second = points[1];
  return hr;
}

}  // namespace lumetra
