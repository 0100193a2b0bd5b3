/*
 * Wraps a COM VARIANT, or a list of wrapped values, behind the portable Variant interface, so that
 * other code can read, convert and call values of the page's script. Reading goes through
 * IDispatchEx on the held object, and results come back as new wrappers that share the document.
 * Going the other way, ToComVariant copies a wrapper into a VARIANT and turns a list into a real
 * script array, which Call relies on to pass arguments. A wrapper owns its VARIANT and clears it
 * when destroyed, so a VARIANT given to the constructor must not be cleared by the giver.
 */
#include "src/ie/variant_ie.h"

#include <cmath>
#include <cstring>
#include <new>

#include "platform/com/bstr.h"
#include "platform/com/variant.h"
#include "src/win/dom_node_msxml.h"

namespace lumetra {

namespace {

using ovp::ComPtr;
using ovp::ScopedBstr;

// The largest double below 2^63: anything past it does not fit in 64 bits.
constexpr double kMaxInt64Double = 9223372036854774784.0;

using ovp::ScopedVariant;

// |value| with a reference read as what it refers to (no copy).
VARTYPE PlainType(const VARIANT& value) {
  // For example VT_BYREF | VT_I4 becomes VT_I4.
  return static_cast<VARTYPE>(value.vt & ~VT_BYREF);
}

// True when the object has the member (looked up case-sensitively, never
// made); |id| gets its id.
bool FindMember(IDispatchEx* object, const char16_t* name, DISPID* id) {
  // A missing member gives false; running out of memory for the name throws, so the two are not
  // confused.
  ScopedBstr text(name);
  if (!text.Get())
    throw std::bad_alloc();
  *id = DISPID_UNKNOWN;
  return SUCCEEDED(object->GetDispID(text.Get(), fdexNameCaseSensitive, id)) &&
         *id != DISPID_UNKNOWN;
}

// A new script array holding |list| in order, made by the page's script.
HRESULT MakeScriptArray(IHTMLDocument2* document, const VariantList& list, VARIANT* out) {
  // Goes from the document to its window, calls the window's eval to make an empty array, then
  // calls that array's push once with the whole list. |out| is empty until the array is complete.
  VariantInit(out);
  if (!document)
    return E_FAIL;
  ComPtr<IHTMLWindow2> window;
  if (FAILED(document->get_parentWindow(window.Put())) || !window)
    return E_FAIL;
  ComPtr<IDispatchEx> script;
  if (FAILED(window.As(&script)))
    return E_FAIL;
  DISPID eval = DISPID_UNKNOWN;
  if (!FindMember(script.Get(), u"eval", &eval))
    return E_FAIL;
  ScopedVariant source;
  source.value.vt = VT_BSTR;
  source.value.bstrVal = ovp::AllocBstr(u"new window.Array();");
  if (!source.value.bstrVal)
    throw std::bad_alloc();
  DISPPARAMS eval_params{&source.value, nullptr, 1, 0};
  ScopedVariant array;
  if (FAILED(script->InvokeEx(eval, LOCALE_SYSTEM_DEFAULT, DISPATCH_METHOD, &eval_params,
                              &array.value, nullptr, nullptr)) ||
      array.value.vt != VT_DISPATCH || !array.value.pdispVal)
    return E_FAIL;
  ComPtr<IDispatchEx> target;
  if (FAILED(array.value.pdispVal->QueryInterface(IID_IDispatchEx, target.PutVoid())))
    return E_FAIL;
  DISPID push = DISPID_UNKNOWN;
  if (!FindMember(target.Get(), u"push", &push))
    return E_FAIL;
  // An empty list needs no push; the new array is already right.
  if (!list.empty()) {
    // Invoke takes the arguments last first.
    std::vector<VARIANT> arguments(list.size());
    // Initialised before any conversion, so the clearing loop below is valid even when a
    // conversion fails halfway.
    for (auto& argument : arguments)
      VariantInit(&argument);
    HRESULT hr = S_OK;
    // In a list of three, list[0] goes to arguments[2] and list[2] to arguments[0]. An element
    // that is itself a list comes back to this function through ToComVariant and becomes a nested
    // array.
    for (size_t i = 0; i < list.size() && SUCCEEDED(hr); ++i)
      hr = ToComVariant(&arguments[list.size() - 1 - i], list[i], document);
    if (SUCCEEDED(hr)) {
      DISPPARAMS params{arguments.data(), nullptr, static_cast<UINT>(arguments.size()), 0};
      ScopedVariant ignored;
      hr = target->InvokeEx(push, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, &ignored.value,
                            nullptr, nullptr);
    }
    // Runs on success and failure alike, since push does not take over its arguments.
    for (auto& argument : arguments)
      VariantClear(&argument);
    if (FAILED(hr))
      return hr;
  }
  *out = array.value;
  // Ownership has moved to |out|; emptying the local keeps its destructor from releasing the
  // array.
  VariantInit(&array.value);
  return S_OK;
}

}  // namespace

// Takes over what |value| holds without adding a reference or copying a string.
VariantIE::VariantIE(IHTMLDocument2* document, const VARIANT& value)
    : value_(value), document_(document) {}

VariantIE::VariantIE(const VariantList& list) : list_(list) {
  // Empty, so the destructor has nothing to free for a list.
  VariantInit(&value_);
}

VariantIE::~VariantIE() {
  VariantClear(&value_);
}

// A borrowed pointer, with no reference added. The two object types can share the code because
// IDispatch derives from IUnknown and both pointers occupy the same place in the union. A
// reference needs one more step, and either level may be null.
IUnknown* VariantIE::HeldObject() const {
  const VARTYPE type = PlainType(value_);
  if (type != VT_DISPATCH && type != VT_UNKNOWN)
    return nullptr;
  if (value_.vt & VT_BYREF)
    return value_.ppunkVal ? *value_.ppunkVal : nullptr;
  return value_.punkVal;
}

// COM promises the same IUnknown pointer for the same object however it was reached, which other
// interface pointers don't; IsSameObject depends on that.
ComPtr<IUnknown> VariantIE::Identity() const {
  ComPtr<IUnknown> identity;
  if (IUnknown* object = HeldObject())
    object->QueryInterface(IID_IUnknown, identity.PutVoid());
  return identity;
}

ComPtr<IXMLDOMNode> VariantIE::XmlNode() const {
  ComPtr<IXMLDOMNode> node;
  if (IUnknown* object = HeldObject())
    object->QueryInterface(IID_IXMLDOMNode, node.PutVoid());
  return node;
}

// Null for plain values and for objects without this interface. Callers treat both as having no
// members.
ComPtr<IDispatchEx> VariantIE::ScriptObject() const {
  ComPtr<IDispatchEx> script;
  if (IUnknown* object = HeldObject())
    object->QueryInterface(IID_IDispatchEx, script.PutVoid());
  return script;
}

// On true the caller owns |out| and must clear it; on false it is left empty, so nothing needs
// freeing.
bool VariantIE::ReadProperty(const std::u16string& name, VARIANT* out) {
  VariantInit(out);
  ComPtr<IDispatchEx> script = ScriptObject();
  if (!script)
    return false;
  DISPID id = DISPID_UNKNOWN;
  if (!FindMember(script.Get(), name.c_str(), &id))
    return false;
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  if (FAILED(script->InvokeEx(id, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, out, nullptr,
                              nullptr))) {
    VariantClear(out);
    return false;
  }
  return true;
}

HRESULT VariantIE::ChangeTo(VARTYPE type, VARIANT* out) const {
  VariantInit(out);
  // The flag makes a boolean turn into the words "True" or "False" instead of a number. On success
  // the caller owns |out|.
  return VariantChangeType(out, &value_, VARIANT_ALPHABOOL, type);
}

int32_t VariantIE::GetType() {
  if (list_)
    return kArray;
  const VARTYPE type = PlainType(value_);
  if (type == VT_DISPATCH || type == VT_UNKNOWN) {
    if (ComPtr<IDispatchEx> script = ScriptObject()) {
      // The order decides: anything with an "apply" member counts as a function before its length
      // is looked at, since script functions have a length too.
      DISPID apply = DISPID_UNKNOWN;
      if (FindMember(script.Get(), u"apply", &apply))
        return kFunction;
      // A length of 0 is not enough, so an empty script array is reported as kObject.
      ScopedVariant length;
      if (ReadProperty(u"length", &length.value) && length.value.vt == VT_I4 &&
          length.value.lVal != 0)
        return kArray;
    }
  }
  switch (type) {
    case VT_I1: case VT_I2: case VT_I4: return kInt32;
    case VT_UI1: case VT_UI2: case VT_UI4: return kUInt32;
    case VT_I8: return kInt64;
    case VT_UI8: return kUInt64;
    case VT_R4: case VT_R8: return kDouble;
    case VT_BSTR: return kString;
    case VT_BOOL: return kBool;
    case VT_DISPATCH: case VT_UNKNOWN: return XmlNode() ? kXmlNode : kObject;
    // Types not listed, such as dates, are reported as empty even though the To methods may still
    // convert them.
    default: return kEmpty;
  }
}

std::u16string VariantIE::ToString() {
  if (list_)
    return u"";
  if (PlainType(value_) == VT_BSTR) {
    BSTR text = (value_.vt & VT_BYREF) ? (value_.pbstrVal ? *value_.pbstrVal : nullptr)
                                       : value_.bstrVal;
    std::u16string whole = ovp::BstrToU16String(text);
    // Text ends at the first NUL: "ab", NUL, "cd" gives "ab". Without one, find returns npos and
    // the whole text is kept.
    return whole.substr(0, whole.find(u'\0'));
  }
  ScopedVariant text;
  if (FAILED(ChangeTo(VT_BSTR, &text.value)))
    return u"";
  return ovp::BstrToU16String(text.value.bstrVal);
}

int32_t VariantIE::ToInt32() {
  if (list_)
    return 0;
  if (value_.vt == VT_I4)
    return value_.lVal;
  ScopedVariant number;
  if (SUCCEEDED(ChangeTo(VT_I4, &number.value)))
    return number.value.lVal;
  // An unsigned value too large for the signed type fails the first conversion and keeps its bits
  // instead: 4294967295 becomes -1.
  if (GetType() == kUInt32 && SUCCEEDED(ChangeTo(VT_UI4, &number.value)))
    return static_cast<int32_t>(number.value.ulVal);
  return 0;
}

uint32_t VariantIE::ToUInt32() {
  if (list_)
    return 0;
  if (value_.vt == VT_UI4)
    return value_.ulVal;
  ScopedVariant number;
  if (SUCCEEDED(ChangeTo(VT_UI4, &number.value)))
    return number.value.ulVal;
  // The reverse of ToInt32's fallback: -1 becomes 4294967295.
  if (GetType() == kInt32 && SUCCEEDED(ChangeTo(VT_I4, &number.value)))
    return static_cast<uint32_t>(number.value.lVal);
  return 0;
}

int64_t VariantIE::ToInt64() {
  if (list_)
    return 0;
  switch (value_.vt) {
    case VT_I8: return value_.llVal;
    case VT_R8:
    case VT_R4: {
      const double number = value_.vt == VT_R8 ? value_.dblVal : value_.fltVal;
      // The cast drops the fraction, 2.9 giving 2. The range test comes first because casting a
      // double that doesn't fit is undefined; NaN fails the test as well and gives 0.
      return std::fabs(number) <= kMaxInt64Double ? static_cast<int64_t>(number) : 0;
    }
    case VT_I4: return value_.lVal;
    case VT_I2: return value_.iVal;
    case VT_I1: return value_.cVal;
    default: break;
  }
  ScopedVariant number;
  return SUCCEEDED(ChangeTo(VT_I8, &number.value)) ? number.value.llVal : 0;
}

uint64_t VariantIE::ToUInt64() {
  if (list_)
    return 0;
  switch (value_.vt) {
    case VT_UI8: return value_.ullVal;
    case VT_R8:
    case VT_R4: {
      const double number = value_.vt == VT_R8 ? value_.dblVal : value_.fltVal;
      // Negative numbers and NaN give 0.
      return number >= 0 && number <= kMaxInt64Double ? static_cast<uint64_t>(number) : 0;
    }
    default: break;
  }
  ScopedVariant number;
  if (SUCCEEDED(ChangeTo(VT_UI8, &number.value)))
    return number.value.ullVal;
  // Widened as signed first, so -1 becomes 18446744073709551615 and not 4294967295.
  if (GetType() == kInt32)
    return static_cast<uint64_t>(static_cast<int64_t>(ToInt32()));
  return 0;
}

double VariantIE::ToDouble() {
  if (list_)
    return 0;
  if (value_.vt == VT_R8)
    return value_.dblVal;
  ScopedVariant number;
  return SUCCEEDED(ChangeTo(VT_R8, &number.value)) ? number.value.dblVal : 0;
}

bool VariantIE::ToBool() {
  if (list_)
    return false;
  // VARIANT_TRUE is -1, not 1, so the value is compared with it explicitly.
  if (value_.vt == VT_BOOL)
    return value_.boolVal == VARIANT_TRUE;
  ScopedVariant flag;
  return SUCCEEDED(ChangeTo(VT_BOOL, &flag.value)) && flag.value.boolVal == VARIANT_TRUE;
}

std::shared_ptr<DomNode> VariantIE::ToDomNode() {
  if (list_)
    return nullptr;
  ComPtr<IXMLDOMNode> node = XmlNode();
  return node ? DomNodeMsxml::Wrap(node.Get()) : nullptr;
}

int32_t VariantIE::GetLength() {
  if (list_)
    return 0;
  ScopedVariant length;
  // Only a 32-bit signed length counts; other types are not converted.
  if (ReadProperty(u"length", &length.value) && length.value.vt == VT_I4)
    return length.value.lVal;
  return 0;
}

VariantPtr VariantIE::GetProperty(const std::u16string& name) {
  if (list_)
    return nullptr;
  VARIANT value;
  if (!ReadProperty(name, &value))
    return nullptr;
  // The wrapper takes over |value|, so it isn't cleared here. Handing on the document lets the
  // result be called in turn.
  return std::make_shared<VariantIE>(document_.Get(), value);
}

VariantPtr VariantIE::GetElement(int32_t index) {
  // Script arrays keep their elements under decimal names, so index 3 is read as the property "3".
  // The digits are ASCII and can be widened one by one.
  const std::string digits = std::to_string(index);
  return GetProperty(std::u16string(digits.begin(), digits.end()));
}

void VariantIE::GetPropertyNames(std::vector<std::u16string>& names) {
  if (list_)
    return;
  IUnknown* object = HeldObject();
  ComPtr<IDispatchEx> script;
  if (!object || object->QueryInterface(IID_IDispatchEx, script.PutVoid()) != S_OK)
    return;
  DISPID id = DISPID_STARTENUM;
  // |id| is both where to go on from and where the next one is put. The end is signalled by
  // S_FALSE, which counts as success, so the test is for S_OK exactly. Names are added after what
  // |names| already holds.
  while (script->GetNextDispID(fdexEnumAll, id, &id) == S_OK) {
    ScopedBstr name;
    if (script->GetMemberName(id, name.Receive()) != S_OK)
      break;
    names.push_back(name.ToU16String());
  }
}

VariantPtr VariantIE::Call(const VariantPtr& this_value, const VariantList& arguments) {
  // Values from FromString, FromInt and FromArray carry no document, and without one the argument
  // array can't be made.
  if (list_ || !document_)
    return nullptr;
  ComPtr<IDispatchEx> script = ScriptObject();
  if (!script)
    return nullptr;
  DISPID apply = DISPID_UNKNOWN;
  if (!FindMember(script.Get(), u"apply", &apply))
    return nullptr;
  // apply(this, [arguments...]), passed last first.
  VARIANT params_storage[2];
  // Both are emptied before the conversions, so both can be cleared below even if the second was
  // never filled.
  VariantInit(&params_storage[0]);
  VariantInit(&params_storage[1]);
  VariantPtr argument_list = Variant::FromArray(arguments);
  // Slot 1 is |this|, slot 0 the array. A null |this_value| becomes an empty VARIANT.
  HRESULT hr = ToComVariant(&params_storage[1], this_value, document_.Get());
  if (SUCCEEDED(hr))
    hr = ToComVariant(&params_storage[0], argument_list, document_.Get());
  VARIANT result;
  VariantInit(&result);
  if (SUCCEEDED(hr)) {
    DISPPARAMS params{params_storage, nullptr, 2, 0};
    hr = script->InvokeEx(apply, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, &result, nullptr,
                          nullptr);
  }
  VariantClear(&params_storage[0]);
  VariantClear(&params_storage[1]);
  if (FAILED(hr)) {
    VariantClear(&result);
    return nullptr;
  }
  return std::make_shared<VariantIE>(document_.Get(), result);
}

HRESULT ToComVariant(VARIANT* out, const VariantPtr& value, IHTMLDocument2* document) {
  // A null pointer stands for an empty value and succeeds. The caller owns |out| and has to clear
  // it.
  VariantInit(out);
  if (!value)
    return S_OK;
  auto* browser = dynamic_cast<VariantIE*>(value.get());
  if (!browser)
    return E_INVALIDARG;
  if (browser->list()) {
    HRESULT hr = MakeScriptArray(document, *browser->list(), out);
    if (FAILED(hr))
      VariantClear(out);
    return hr;
  }
  // Makes a copy of its own and follows references, so |out| stays valid after the wrapper is
  // gone.
  return VariantCopyInd(out, &browser->value());
}

// --- Factories of the portable interface: every value here is a VariantIE.

VariantPtr Variant::FromString(const std::u16string& text) {
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_BSTR;
  value.bstrVal = ovp::AllocBstr(text);
  if (!value.bstrVal)
    throw std::bad_alloc();
  return std::make_shared<VariantIE>(nullptr, value);
}

VariantPtr Variant::FromInt(int32_t number) {
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_I4;
  value.lVal = number;
  return std::make_shared<VariantIE>(nullptr, value);
}

VariantPtr Variant::FromArray(const VariantList& values) {
  return std::make_shared<VariantIE>(values);
}

VariantPtr Variant::FromComVariant(IHTMLDocument2* document, VARIANT* value) {
  VARIANT taken;
  VariantInit(&taken);
  if (value) {
    // Moves the content and leaves the caller's VARIANT empty, so clearing it afterwards does no
    // harm. A null |value| gives an empty wrapper.
    taken = *value;
    VariantInit(value);
  }
  return std::make_shared<VariantIE>(document, taken);
}

VariantPtr Variant::FromDispatch(IDispatch* object, IHTMLDocument2* document) {
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_DISPATCH;
  value.pdispVal = object;
  // The wrapper's destructor releases the object, so it needs a reference of its own; the caller
  // keeps the one it had.
  if (object)
    object->AddRef();
  return std::make_shared<VariantIE>(document, value);
}

bool Variant::IsSameObject(const VariantPtr& a, const VariantPtr& b) {
  if (a == b)
    return true;
  if (!a || !b)
    return false;
  auto* first = dynamic_cast<VariantIE*>(a.get());
  auto* second = dynamic_cast<VariantIE*>(b.get());
  if (!first || !second)
    return false;
  ComPtr<IUnknown> one = first->Identity();
  // Strings and numbers have no identity, so two wrappers with equal text are not the same object;
  // only the very same wrapper is, by the first test.
  return one && one == second->Identity();
}

}  // namespace lumetra
