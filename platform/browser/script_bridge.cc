/*
 * Carries values and calls between the page's Duktape heap and COM in both directions. PushVariant
 * and ScriptValueToVariant convert single values; objects cross by reference. A COM object appears
 * in script as a proxy whose traps call GetIDsOfNames and Invoke, and a script object appears to
 * COM as a ScriptObjectDispatch that runs property reads, writes and calls in the heap. The maps
 * in the context's ScriptBridgeState tie the two sides together, so an object keeps one proxy or
 * one live wrapper, and stash entries keep the heap objects behind those maps from being
 * collected.
 */
#include "platform/browser/script_bridge.h"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <cstdio>
#include <limits>

#include <duktape.h>

#include "platform/browser/event_source.h"
#include "platform/browser/script_heap.h"
#include "platform/browser/script_context.h"
#include "platform/com/bstr.h"
#include "platform/win32/text.h"

namespace ovp {

namespace {

using script_heap::KeyOf;
using script_heap::PushStashObject;
ScriptContext* Self(duk_context* ctx) {
  return script_heap::ContextOf(ctx);
}

// Ids for member names start here and count up, which keeps them clear of DISPID_VALUE and the
// negative ids that COM reserves.
constexpr DISPID kFirstId = 1000;
constexpr const char* kStashWrapped = "wrapped";
constexpr const char* kStashProxies = "proxies";
constexpr const char* kStashProxyHandler = "proxyHandler";
constexpr const char* kTargetKey = DUK_HIDDEN_SYMBOL("target");
constexpr const char* kDispidKey = DUK_HIDDEN_SYMBOL("dispid");

// Arguments of a native call, cleared when it ends.
struct VariantArray {
  // Every slot is initialised at once, so the destructor can clear them all even when only some
  // were filled.
  explicit VariantArray(size_t count) : values(count) {
    for (auto& value : values)
      VariantInit(&value);
  }
  ~VariantArray() {
    for (auto& value : values)
      VariantClear(&value);
  }
  // A copy would share the strings and object references of the original, and both destructors
  // would release them.
  VariantArray(const VariantArray&) = delete;
  VariantArray& operator=(const VariantArray&) = delete;
  std::vector<VARIANT> values;
};



// Gives a name the same id for the whole context, whatever object it is asked on: the first name
// gets 1000, the second 1001. Names are not removed, so an id handed to a COM caller keeps its
// meaning.
DISPID IdForName(ScriptBridgeState& state, const std::u16string& name) {
  auto it = state.ids.find(name);
  if (it != state.ids.end())
    return it->second;
  const DISPID id = kFirstId + static_cast<DISPID>(state.names.size());
  state.ids.emplace(name, id);
  state.names.push_back(name);
  return id;
}

// The id is an index into the names, offset by kFirstId. The range check comes first because COM
// callers can pass in any number; an unknown one gives null.
const std::u16string* NameForId(ScriptBridgeState& state, DISPID id) {
  if (id < kFirstId || static_cast<size_t>(id - kFirstId) >= state.names.size())
    return nullptr;
  return &state.names[static_cast<size_t>(id - kFirstId)];
}

void PushU16(duk_context* ctx, std::u16string_view text) {
  const std::string bytes = U16ToScriptText(text);
  duk_push_lstring(ctx, bytes.data(), bytes.size());
}

// Converts the value at the index to a string in place. The coercion does not throw: if the
// value's own toString fails, the text is that of the error.
std::u16string StringAt(duk_context* ctx, duk_idx_t index) {
  duk_size_t length = 0;
  const char* text = duk_safe_to_lstring(ctx, index, &length);
  return ScriptTextToU16(text, length);
}

// Runs |work| inside a protected call, so that script errors (and the time
// limit) thrown from page code come back as a failure. On failure
// |message| gets the error text and, when |report|, the page hears of it.
template <typename Work>
bool Protected(ScriptContext* context, Work&& work, std::u16string* message = nullptr,
               bool report = true) {
  duk_context* ctx = context->heap();
  using Body = std::remove_reference_t<Work>;
  // duk_safe_call takes a plain function pointer, so this lambda captures nothing and receives the
  // real work through the user pointer.
  auto trampoline = [](duk_context* c, void* user) -> duk_ret_t {
    (*static_cast<Body*>(user))(c);
    return 0;
  };
  int ran;
  {
    ScriptContext::Protect protect(context);
    // No arguments go in and exactly one value comes out, whether the call succeeds or throws.
    // Whatever the work leaves on the stack is dropped, so it may return early without popping.
    ran = duk_safe_call(ctx, trampoline, &work, 0, 1);
  }
  // The work returns no value of its own, so on success the one left is just a filler to remove.
  if (ran == DUK_EXEC_SUCCESS) {
    duk_pop(ctx);
    return true;
  }
  if (message)
    *message = StringAt(ctx, -1);
  if (report)
    context->ReportErrorOnStack("native call");
  else
    duk_pop(ctx);
  return false;
}

void FillException(EXCEPINFO* exception, const std::u16string& message) {
  if (!exception)
    return;
  *exception = EXCEPINFO{};
  exception->bstrSource = AllocBstr(u"script");
  exception->bstrDescription = AllocBstr(message);
  exception->scode = E_FAIL;
}

// Pushes the positional arguments of |params| in call order.
duk_idx_t PushArguments(ScriptContext* context, const DISPPARAMS* params) {
  if (!params)
    return 0;
  const UINT named = params->cNamedArgs;
  duk_idx_t pushed = 0;
  // COM stores arguments last first, with the named ones at the front. For f(a, b, c) the array is
  // c, b, a, and counting down from 3 pushes a, b, c. With one named argument the loop stops
  // before entry 0.
  for (UINT i = params->cArgs; i > named; --i) {
    PushVariant(context, params->rgvarg[i - 1]);
    ++pushed;
  }
  return pushed;
}

// The COM object behind a proxy or its target, or null.
IDispatch* ProxiedAt(ScriptContext* context, duk_idx_t index) {
  // Values that do not live on the heap give a null pointer, which is not in the map. The answer
  // is borrowed from the map, so callers take a reference of their own before a call that could
  // change the map.
  void* object = duk_get_heapptr(context->heap(), index);
  auto it = context->bridge().proxied.find(object);
  return it == context->bridge().proxied.end() ? nullptr : it->second.Get();
}

// GetIDsOfNames takes writable strings, hence the copy of the name.
HRESULT LookUp(IDispatch* object, const std::u16string& name, DISPID* id) {
  std::u16string copy = name;
  LPOLESTR names[] = {copy.data()};
  return object->GetIDsOfNames(IID_IDispatch /* ignored */, names, 1, LOCALE_USER_DEFAULT, id);
}

std::u16string HresultText(HRESULT hr) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
  std::u16string out;
  for (const char* c = text; *c; ++c)
    out += static_cast<char16_t>(*c);
  return out;
}

// Turns a failed Invoke into a script error, such as "native call failed: " with the object's
// description, or the code as "(0x80004005)" when there is none. The exception strings belong to
// the caller of Invoke and are freed before the throw, because control does not come back.
[[noreturn]] void ThrowCallFailure(duk_context* ctx, HRESULT hr, EXCEPINFO& exception) {
  std::string message = "native call failed";
  if (exception.bstrDescription)
    message += ": " + U16ToScriptText(BstrView(exception.bstrDescription));
  else
    message += " (" + U16ToScriptText(HresultText(hr)) + ")";
  SysFreeString(exception.bstrSource);
  SysFreeString(exception.bstrDescription);
  SysFreeString(exception.bstrHelpFile);
  (void)duk_generic_error(ctx, "%s", message.c_str());
  std::abort();  // not reached: the call above throws
}

// A member function of a native object: this function's hidden target names
// the object, its dispid the member.
duk_ret_t NativeMethod(duk_context* ctx) {
  ScriptContext* context = Self(ctx);
  // Counted before anything else is pushed, so the arguments are at indices 0 to count - 1.
  const duk_idx_t count = duk_get_top(ctx);
  duk_push_current_function(ctx);
  duk_get_prop_string(ctx, -1, kTargetKey);
  IDispatch* object = ProxiedAt(context, -1);
  duk_get_prop_string(ctx, -2, kDispidKey);
  const DISPID id = duk_get_int(ctx, -1);
  duk_pop_3(ctx);
  if (!object)
    return duk_type_error(ctx, "native object is gone");
  // Holds the object through the call, since the native code may run script or detach the object
  // from its element.
  ComPtr<IDispatch> keep(object);
  VariantArray arguments(static_cast<size_t>(count));
  for (duk_idx_t i = 0; i < count; ++i) {
    // DISPPARAMS holds the last argument first.
    ScriptValueToVariant(context, i, &arguments.values[static_cast<size_t>(count - 1 - i)]);
  }
  DISPPARAMS params{arguments.values.data(), nullptr, static_cast<UINT>(count), 0};
  ScopedVariant result;
  EXCEPINFO exception{};
  UINT arg_error = 0;
  // Both flags are passed because a call with arguments in script may mean a method or a property
  // that takes parameters.
  HRESULT hr = keep->Invoke(id, IID_IDispatch, LOCALE_USER_DEFAULT,
                            DISPATCH_METHOD | DISPATCH_PROPERTYGET, &params, &result.value,
                            &exception, &arg_error);
  if (FAILED(hr))
    ThrowCallFailure(ctx, hr, exception);
  PushVariant(context, result.value);
  return 1;
}

// Proxy traps: get(target, key, receiver), set(target, key, value,
// receiver), has(target, key).
duk_ret_t TrapGet(duk_context* ctx) {
  ScriptContext* context = Self(ctx);
  IDispatch* object = ProxiedAt(context, 0);
  // Duktape counts symbols as strings, so they are ruled out separately; they have no COM name and
  // are looked up on the plain target.
  if (object && duk_is_string(ctx, 1) && !duk_is_symbol(ctx, 1)) {
    ComPtr<IDispatch> keep(object);
    DISPID id = DISPID_UNKNOWN;
    if (SUCCEEDED(LookUp(object, StringAt(ctx, 1), &id))) {
      ScopedVariant result;
      DISPPARAMS none{nullptr, nullptr, 0, 0};
      EXCEPINFO exception{};
      // COM does not say in advance whether a name is a property or a method, so a read is tried
      // first. Any failure is taken to mean a method, and its exception strings are dropped
      // unseen.
      HRESULT hr = keep->Invoke(id, IID_IDispatch, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET,
                                &none, &result.value, &exception, nullptr);
      SysFreeString(exception.bstrSource);
      SysFreeString(exception.bstrDescription);
      SysFreeString(exception.bstrHelpFile);
      if (SUCCEEDED(hr)) {
        PushVariant(context, result.value);
        return 1;
      }
      // No property to read: a method, called through a function of ours.
      duk_push_c_function(ctx, &NativeMethod, DUK_VARARGS);
      // The function remembers the target, which is a key in the proxied map. NativeMethod
      // therefore finds the object without looking at "this", and a method stored in a variable
      // still works.
      duk_dup(ctx, 0);
      duk_put_prop_string(ctx, -2, kTargetKey);
      duk_push_int(ctx, id);
      duk_put_prop_string(ctx, -2, kDispidKey);
      return 1;
    }
  }
  // Not the object's: the plain members of the target (toString ...).
  duk_dup(ctx, 1);
  duk_get_prop(ctx, 0);
  return 1;
}

duk_ret_t TrapSet(duk_context* ctx) {
  ScriptContext* context = Self(ctx);
  IDispatch* object = ProxiedAt(context, 0);
  DISPID id = DISPID_UNKNOWN;
  if (object && duk_is_string(ctx, 1) && !duk_is_symbol(ctx, 1) &&
      SUCCEEDED(LookUp(object, StringAt(ctx, 1), &id))) {
    ComPtr<IDispatch> keep(object);
    VariantArray value(1);
    ScriptValueToVariant(context, 2, &value.values[0]);
    // COM marks the new value of a property by naming that argument DISPID_PROPERTYPUT; hence one
    // argument, of which one is named.
    DISPID put = DISPID_PROPERTYPUT;
    DISPPARAMS params{value.values.data(), &put, 1, 1};
    EXCEPINFO exception{};
    HRESULT hr = keep->Invoke(id, IID_IDispatch, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYPUT,
                              &params, nullptr, &exception, nullptr);
    if (FAILED(hr))
      ThrowCallFailure(ctx, hr, exception);
    duk_push_true(ctx);
    return 1;
  }
  // A name the object does not know becomes an ordinary property of the target, where TrapGet
  // finds it again.
  duk_dup(ctx, 1);
  duk_dup(ctx, 2);
  duk_put_prop(ctx, 0);
  duk_push_true(ctx);
  return 1;
}

duk_ret_t TrapHas(duk_context* ctx) {
  ScriptContext* context = Self(ctx);
  IDispatch* object = ProxiedAt(context, 0);
  DISPID id = DISPID_UNKNOWN;
  if (object && duk_is_string(ctx, 1) && !duk_is_symbol(ctx, 1) &&
      SUCCEEDED(LookUp(object, StringAt(ctx, 1), &id))) {
    // Knowing the name is enough: the property is not read, so methods count as present too.
    duk_push_true(ctx);
    return 1;
  }
  duk_dup(ctx, 1);
  duk_push_boolean(ctx, duk_has_prop(ctx, 0));
  return 1;
}

// Leaves the handler on the stack. One handler serves every proxy of the heap, because the traps
// learn which object is meant from the target they are given. It is filled on first use, and an
// existing "get" shows that this has happened.
void PushProxyHandler(duk_context* ctx) {
  PushStashObject(ctx, kStashProxyHandler);
  if (duk_has_prop_string(ctx, -1, "get"))
    return;
  duk_push_c_function(ctx, &TrapGet, 3);
  duk_put_prop_string(ctx, -2, "get");
  duk_push_c_function(ctx, &TrapSet, 4);
  duk_put_prop_string(ctx, -2, "set");
  duk_push_c_function(ctx, &TrapHas, 2);
  duk_put_prop_string(ctx, -2, "has");
}

// Pushes exactly one value on every path: the object's proxy, or null when it does not offer
// IDispatch. The object must not be null.
void PushNativeObject(ScriptContext* context, IUnknown* object) {
  duk_context* ctx = context->heap();
  ComPtr<IUnknown> identity;
  ComPtr<IDispatch> dispatch;
  // COM guarantees that asking one object for IUnknown gives the same pointer each time. Two
  // different interface pointers to it therefore find the same proxy and compare equal in script.
  if (FAILED(object->QueryInterface(IID_IUnknown, identity.PutVoid())) ||
      FAILED(object->QueryInterface(IID_IDispatch, dispatch.PutVoid()))) {
    duk_push_null(ctx);
    return;
  }
  ScriptBridgeState& state = context->bridge();
  auto it = state.proxies.find(identity.Get());
  if (it != state.proxies.end()) {
    duk_push_heapptr(ctx, it->second);
    return;
  }
  duk_push_object(ctx);  // target
  void* target = duk_get_heapptr(ctx, -1);
  PushProxyHandler(ctx);
  // Takes the target and the handler off the stack and leaves the proxy in their place.
  duk_push_proxy(ctx, 0);
  void* proxy = duk_get_heapptr(ctx, -1);
  // Proxies live as long as the page: one per COM identity, always.
  PushStashObject(ctx, kStashProxies);
  duk_dup(ctx, -2);
  duk_put_prop_string(ctx, -2, KeyOf(proxy).c_str());
  duk_pop(ctx);
  state.proxies[identity.Get()] = proxy;
  // Both heap pointers are recorded: traps and NativeMethod arrive with the target, while a value
  // that script passes back to COM arrives as the proxy.
  state.proxied[proxy] = dispatch;
  state.proxied[target] = dispatch;
  // The identity pointer stays valid: |dispatch| holds the object.
}

}  // namespace

std::u16string ScriptTextToU16(const char* text, size_t length) {
  return Cesu8ToUtf16(std::string_view(text, length));
}

std::string U16ToScriptText(std::u16string_view text) {
  // The engine keeps strings as CESU-8: a surrogate pair stays two
  // characters, as script expects.
  return Utf16ToCesu8(text);
}

// Pushes exactly one value for every variant. Types without a case here, such as dates and arrays,
// become undefined.
void PushVariant(ScriptContext* context, const VARIANT& in) {
  duk_context* ctx = context->heap();
  ScopedVariant direct;
  const VARIANT* value = &in;
  // A by-reference variant is first copied to a direct one, so the switch needs no second set of
  // cases; the copy is cleared on return.
  if (in.vt & VT_BYREF) {
    if (FAILED(VariantCopyInd(&direct.value, &in))) {
      duk_push_undefined(ctx);
      return;
    }
    value = &direct.value;
  }
  switch (value->vt) {
    case VT_EMPTY: duk_push_undefined(ctx); return;
    case VT_NULL: duk_push_null(ctx); return;
    case VT_I1: duk_push_int(ctx, value->cVal); return;
    case VT_I2: duk_push_int(ctx, value->iVal); return;
    case VT_I4: duk_push_int(ctx, value->lVal); return;
    case VT_INT: duk_push_int(ctx, value->intVal); return;
    case VT_UI1: duk_push_uint(ctx, value->bVal); return;
    case VT_UI2: duk_push_uint(ctx, value->uiVal); return;
    case VT_UI4: duk_push_uint(ctx, value->ulVal); return;
    case VT_UINT: duk_push_uint(ctx, value->uintVal); return;
    // Script numbers are doubles, so 64-bit integers beyond 2^53 may be rounded.
    case VT_I8: duk_push_number(ctx, static_cast<double>(value->llVal)); return;
    case VT_UI8: duk_push_number(ctx, static_cast<double>(value->ullVal)); return;
    case VT_R4: duk_push_number(ctx, value->fltVal); return;
    case VT_R8: duk_push_number(ctx, value->dblVal); return;
    case VT_BOOL: duk_push_boolean(ctx, value->boolVal != VARIANT_FALSE); return;
    case VT_BSTR: PushU16(ctx, BstrView(value->bstrVal)); return;
    case VT_DISPATCH:
    case VT_UNKNOWN: {
      IUnknown* object = value->punkVal;
      if (!object) {
        duk_push_null(ctx);
        return;
      }
      // A wrapper made by this context turns back into the very script object behind it, so an
      // object that goes out and comes back is still the same one. One from another context
      // belongs to a different heap, so its heap pointer must not be pushed here.
      ComPtr<IOvpScriptObject> script;
      if (SUCCEEDED(object->QueryInterface(IID_IOvpScriptObject, script.PutVoid())) &&
          script->GetContext() == context) {
        duk_push_heapptr(ctx, script->GetHeapObject());
        return;
      }
      // Elements of this page's document become its ordinary script nodes. Nodes of another
      // document go on to the generic proxy.
      ComPtr<IOvpHtmlNode> element;
      if (SUCCEEDED(object->QueryInterface(IID_IOvpHtmlNode, element.PutVoid()))) {
        auto node = element->GetNode();
        if (node && node->OwnerDocument() == context->document()) {
          context->PushNode(node);
          return;
        }
      }
      PushNativeObject(context, object);
      return;
    }
    default:
      duk_push_undefined(ctx);
      return;
  }
}

// The output is overwritten without being cleared, so it must not hold a value that still needs
// releasing. Undefined, symbols and types without a case leave it VT_EMPTY with S_OK.
HRESULT ScriptValueToVariant(ScriptContext* context, int index, VARIANT* out) {
  duk_context* ctx = context->heap();
  VariantInit(out);
  switch (duk_get_type(ctx, index)) {
    case DUK_TYPE_UNDEFINED:
      return S_OK;
    case DUK_TYPE_NULL:
      out->vt = VT_NULL;
      return S_OK;
    case DUK_TYPE_BOOLEAN:
      out->vt = VT_BOOL;
      out->boolVal = duk_get_boolean(ctx, index) ? VARIANT_TRUE : VARIANT_FALSE;
      return S_OK;
    case DUK_TYPE_NUMBER: {
      // As the platform's script engine: whole numbers that fit are VT_I4.
      const double number = duk_get_number(ctx, index);
      // 3.0 becomes VT_I4, while 1.5 and 2147483648 become VT_R8. Negative zero stays a double
      // because an integer would lose its sign. NaN fails the first test and the infinities fail
      // the range tests.
      if (std::trunc(number) == number && number >= std::numeric_limits<int32_t>::min() &&
          number <= std::numeric_limits<int32_t>::max() && !(number == 0 && std::signbit(number))) {
        out->vt = VT_I4;
        out->lVal = static_cast<LONG>(number);
      } else {
        out->vt = VT_R8;
        out->dblVal = number;
      }
      return S_OK;
    }
    case DUK_TYPE_STRING: {
      if (duk_is_symbol(ctx, index))
        return S_OK;
      duk_size_t length = 0;
      const char* text = duk_get_lstring(ctx, index, &length);
      out->bstrVal = AllocBstr(ScriptTextToU16(text, length));
      if (!out->bstrVal)
        return E_OUTOFMEMORY;
      // The type is set only once the string exists, so after a failed allocation the variant is
      // still a valid empty one.
      out->vt = VT_BSTR;
      return S_OK;
    }
    case DUK_TYPE_OBJECT: {
      ComPtr<IDispatch> object;
      // Nodes are asked for first, so an element with an embedded object goes out as the element.
      // Next a proxy gives back its COM object, and any other object gets a wrapper.
      if (auto node = context->NodeAt(index)) {
        object = context->NodeCom(node);
      } else if (IDispatch* native = ProxiedAt(context, index)) {
        object = native;
      } else {
        auto wrapper = ScriptObjectDispatch::Wrap(context, index);
        // Detach and Attach hand over the wrapper's reference without changing the count.
        object.Attach(static_cast<IDispatchEx*>(wrapper.Detach()));
      }
      if (!object)
        return E_FAIL;
      out->vt = VT_DISPATCH;
      out->pdispVal = object.Detach();
      return S_OK;
    }
    default:
      return S_OK;
  }
}

// Expects the element's script object on top of the stack and replaces it with a proxy around it.
// Names that an embedded object does not know thus still reach the element's own members. The
// target is recorded so that AttachEmbeddedObject can connect an object later.
void WrapObjectElement(ScriptContext* context, HtmlNode* node) {
  duk_context* ctx = context->heap();
  void* target = duk_get_heapptr(ctx, -1);
  PushProxyHandler(ctx);
  duk_push_proxy(ctx, 0);
  context->bridge().element_targets[node] = target;
  // The proxy is kept in the node stash, which keeps its target too.
}

void AttachEmbeddedObject(ScriptContext* context, const std::shared_ptr<HtmlNode>& node,
                          IDispatch* object) {
  ScriptBridgeState& state = context->bridge();
  context->PushNode(node);  // makes the element's proxy when it has none
  duk_pop(context->heap());
  // An element that did not go through WrapObjectElement has no recorded target, and there is
  // nothing to attach to.
  auto it = state.element_targets.find(node.get());
  if (it == state.element_targets.end())
    return;
  // Only the target's entry changes. The proxy that script may already hold stays the same and
  // reaches the new object from its next access, or just the element once the entry is erased.
  if (object)
    state.proxied[it->second] = ComPtr<IDispatch>(object);
  else
    state.proxied.erase(it->second);
}

void DispatchEmbeddedObjectEvent(ScriptContext* context, const std::shared_ptr<HtmlNode>& node,
                                 const std::u16string& name, const DISPPARAMS* arguments) {
  std::string type = U16ToScriptText(name);
  // Event names may come in handler form: "onclick" is dispatched as "click".
  if (type.rfind("on", 0) == 0)
    type = type.substr(2);
  context->DispatchEvent(node, type, [context, arguments] {
    return static_cast<int>(PushArguments(context, arguments));
  });
}

// Goes through PushVariant, so the object is unwrapped or proxied like any other value, and a null
// object defines the name as null.
void DefineGlobalObject(ScriptContext* context, const std::string& name, IDispatch* object) {
  duk_context* ctx = context->heap();
  duk_push_global_object(ctx);
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_DISPATCH;
  value.pdispVal = object;  // borrowed: not cleared
  PushVariant(context, value);
  duk_put_prop_string(ctx, -2, name.c_str());
  duk_pop(ctx);
}

// --- ScriptObjectDispatch

ComPtr<ScriptObjectDispatch> ScriptObjectDispatch::Wrap(ScriptContext* context, int index) {
  duk_context* ctx = context->heap();
  void* object = duk_get_heapptr(ctx, index);
  if (!object)
    return nullptr;
  auto& wrappers = context->bridge().wrappers;
  // The map holds plain pointers, not references, so it does not keep wrappers alive; the
  // destructor takes its own entry out.
  if (auto it = wrappers.find(object); it != wrappers.end())
    return ComPtr<ScriptObjectDispatch>(it->second);
  duk_push_global_object(ctx);
  const bool is_window = duk_get_heapptr(ctx, -1) == object;
  duk_pop(ctx);
  // Keep the object alive for the wrapper.
  PushStashObject(ctx, kStashWrapped);
  // The stash object just pushed moves relative indices down by one: what was at -1 is now at -2.
  // Absolute indices stay as they are.
  duk_dup(ctx, index < 0 ? index - 1 : index);
  duk_put_prop_string(ctx, -2, KeyOf(object).c_str());
  duk_pop(ctx);
  auto* wrapper = new ScriptObjectDispatch(context, object, is_window);
  wrappers[object] = wrapper;
  return ComPtr<ScriptObjectDispatch>(wrapper);
}

ScriptObjectDispatch::ScriptObjectDispatch(ScriptContext* context, void* object, bool is_window)
    : life_(context->life()), context_(context), object_(object), is_window_(is_window) {}

// Once the context is gone its heap must not be touched. Otherwise the map entry and the stash
// entry go together: the stash entry keeps the heap address from being reused while the map still
// names it.
ScriptObjectDispatch::~ScriptObjectDispatch() {
  if (!GetContext())
    return;
  duk_context* ctx = context_->heap();
  context_->bridge().wrappers.erase(object_);
  PushStashObject(ctx, kStashWrapped);
  duk_del_prop_string(ctx, -1, KeyOf(object_).c_str());
  duk_pop(ctx);
}

// The raw context pointer may be used only while the life token has not expired. COM callers can
// hold a wrapper longer than the page lasts, so the methods that reach the heap ask here first.
ScriptContext* ScriptObjectDispatch::GetContext() {
  return life_.expired() ? nullptr : context_;
}

HRESULT ScriptObjectDispatch::QueryInterface(REFIID iid, void** out) {
  // The page's window offers the connection points the browser gives it.
  if (iid == IID_IConnectionPointContainer && is_window_)
    return QueryHostFace(static_cast<IDispatchEx*>(this), iid, out);
  // All wrappers share this class, so a plain script object has to refuse the window interface
  // itself, or callers would take it for a window.
  if (iid == IID_IHTMLWindow2 && !is_window_) {
    if (out)
      *out = nullptr;
    return E_NOINTERFACE;
  }
  return ComObject::QueryInterface(iid, out);
}

HRESULT ScriptObjectDispatch::GetTypeInfoCount(UINT* count) {
  return NoTypeInfoCount(count);
}

HRESULT ScriptObjectDispatch::GetTypeInfo(UINT, LCID, ITypeInfo** out) {
  return NoTypeInfo(out);
}

// Looks up every name even after one fails; the failed ones get DISPID_UNKNOWN and the answer
// covers the whole set. Unlike in COM's usual use, the names after the first are treated as
// members too, not as parameters. Matching is case-sensitive.
HRESULT ScriptObjectDispatch::GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID,
                                            DISPID* ids) {
  if (!names || !ids)
    return E_POINTER;
  HRESULT result = S_OK;
  for (UINT i = 0; i < count; ++i) {
    ScopedBstr name(names[i] ? std::u16string_view(names[i]) : std::u16string_view());
    if (FAILED(GetDispID(name.Get(), fdexNameCaseSensitive, &ids[i])))
      result = DISP_E_UNKNOWNNAME;
  }
  return result;
}

HRESULT ScriptObjectDispatch::Invoke(DISPID id, REFIID, LCID lcid, WORD flags, DISPPARAMS* params,
                                     VARIANT* result, EXCEPINFO* exception, UINT*) {
  return InvokeEx(id, lcid, flags, params, result, exception, nullptr);
}

HRESULT ScriptObjectDispatch::GetDispID(BSTR name, DWORD flags, DISPID* id) {
  if (!id)
    return E_POINTER;
  *id = DISPID_UNKNOWN;
  ScriptContext* context = GetContext();
  if (!context)
    return E_UNEXPECTED;
  const std::u16string wanted = BstrToU16String(name);
  std::u16string found_name;
  bool found = false;
  Protected(
      context,
      [&](duk_context* ctx) {
        duk_push_heapptr(ctx, object_);
        PushU16(ctx, wanted);
        // duk_has_prop takes the key off the stack, which leaves the object on top at -1 for the
        // steps below.
        if (duk_has_prop(ctx, -2)) {
          found = true;
          found_name = wanted;
        } else if (flags & fdexNameCaseInsensitive) {
          // An exact match has already failed, so all keys are walked, including non-enumerable
          // ones, and the first that differs only in ASCII case wins. The id is then made for the
          // spelling the object uses.
          duk_enum(ctx, -1, DUK_ENUM_INCLUDE_NONENUMERABLE);
          while (!found && duk_next(ctx, -1, 0)) {
            std::u16string key = StringAt(ctx, -1);
            duk_pop(ctx);
            if (EqualsIgnoringAsciiCase(key, wanted)) {
              found = true;
              found_name = key;
            }
          }
          duk_pop(ctx);
        }
        // The caller wants the member to exist, so it is created as undefined; script sees the new
        // property from then on.
        if (!found && (flags & fdexNameEnsure)) {
          PushU16(ctx, wanted);
          duk_push_undefined(ctx);
          duk_put_prop(ctx, -3);
          found = true;
          found_name = wanted;
        }
      },
      nullptr, false);
  // Also the answer when the lookup itself threw, as a script proxy or the time limit can make it
  // do. Such errors are not reported to the page.
  if (!found)
    return DISP_E_UNKNOWNNAME;
  *id = IdForName(context->bridge(), found_name);
  return S_OK;
}

HRESULT ScriptObjectDispatch::InvokeEx(DISPID id, LCID, WORD flags, DISPPARAMS* params,
                                       VARIANT* result, EXCEPINFO* exception, IServiceProvider*) {
  ScriptContext* context = GetContext();
  if (!context)
    return E_UNEXPECTED;
  if (result)
    VariantInit(result);
  const std::u16string* name = id == DISPID_VALUE ? nullptr : NameForId(context->bridge(), id);
  if (id != DISPID_VALUE && !name)
    return DISP_E_MEMBERNOTFOUND;
  // A copy, because the script run below can add names to the table that the pointer leads into.
  const std::u16string member = name ? *name : std::u16string();
  HRESULT answer = S_OK;
  std::u16string message;
  ScriptContext::Entry entry(context);
  const bool ok = Protected(
      context,
      [&](duk_context* ctx) {
        duk_push_heapptr(ctx, object_);
        // An absolute index, so it still names the object after more values are pushed.
        const duk_idx_t object = duk_get_top_index(ctx);
        // Writes are checked first, then calls, then reads, because callers may combine flags. The
        // new value is the first entry of the argument array.
        if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
          if (!params || params->cArgs < 1) {
            answer = DISP_E_BADPARAMCOUNT;
            return;
          }
          if (id == DISPID_VALUE) {
            answer = DISP_E_MEMBERNOTFOUND;
            return;
          }
          PushU16(ctx, member);
          PushVariant(context, params->rgvarg[0]);
          duk_put_prop(ctx, object);
          return;
        }
        if (flags & DISPATCH_METHOD) {
          if (id == DISPID_VALUE) {
            if (!duk_is_callable(ctx, object)) {
              answer = DISP_E_MEMBERNOTFOUND;
              return;
            }
            // The call needs the function, then its "this", then the arguments on the stack. An
            // object called as a function itself gets the global object as "this"; a member gets
            // the object it was read from.
            duk_dup(ctx, object);
            duk_push_global_object(ctx);
          } else {
            PushU16(ctx, member);
            duk_get_prop(ctx, object);
            if (!duk_is_callable(ctx, -1)) {
              // With both flags set the caller leaves it open whether the name is a method or a
              // property, so a value that cannot be called is returned as a read.
              if (flags & DISPATCH_PROPERTYGET) {
                if (result)
                  ScriptValueToVariant(context, -1, result);
                return;
              }
              answer = DISP_E_MEMBERNOTFOUND;
              return;
            }
            duk_dup(ctx, object);
          }
          const duk_idx_t count = PushArguments(context, params);
          duk_call_method(ctx, count);
          if (result)
            ScriptValueToVariant(context, -1, result);
          return;
        }
        if (flags & DISPATCH_PROPERTYGET) {
          if (id == DISPID_VALUE)
            duk_dup(ctx, object);
          else {
            PushU16(ctx, member);
            duk_get_prop(ctx, object);
          }
          if (result)
            ScriptValueToVariant(context, -1, result);
          return;
        }
        answer = E_INVALIDARG;
      },
      &message);
  // The script threw or was stopped. The caller gets the text through the exception record, and
  // Protected has already reported the error to the page.
  if (!ok) {
    if (result)
      VariantClear(result);
    FillException(exception, message);
    return DISP_E_EXCEPTION;
  }
  if (FAILED(answer) && result)
    VariantClear(result);
  return answer;
}

HRESULT ScriptObjectDispatch::DeleteMemberByName(BSTR name, DWORD) {
  ScriptContext* context = GetContext();
  if (!context)
    return E_UNEXPECTED;
  const std::u16string member = BstrToU16String(name);
  bool deleted = false;
  Protected(
      context,
      [&](duk_context* ctx) {
        duk_push_heapptr(ctx, object_);
        PushU16(ctx, member);
        // Deleting a property that does not exist counts as success. One that cannot be deleted
        // throws, which leaves the flag false and gives S_FALSE.
        deleted = duk_del_prop(ctx, -2);
      },
      nullptr, false);
  return deleted ? S_OK : S_FALSE;
}

HRESULT ScriptObjectDispatch::DeleteMemberByDispID(DISPID id) {
  ScriptContext* context = GetContext();
  if (!context)
    return E_UNEXPECTED;
  // The default member has no name in the table, so DISPID_VALUE cannot be deleted.
  const std::u16string* name = NameForId(context->bridge(), id);
  if (!name)
    return DISP_E_MEMBERNOTFOUND;
  ScopedBstr text(*name);
  return DeleteMemberByName(text.Get(), 0);
}

HRESULT ScriptObjectDispatch::GetMemberProperties(DISPID, DWORD, DWORD* properties) {
  if (properties)
    *properties = 0;
  return E_NOTIMPL;
}

// Answers for any id this context has handed out, whether or not this object has such a member.
// The caller owns the returned string.
HRESULT ScriptObjectDispatch::GetMemberName(DISPID id, BSTR* name) {
  if (!name)
    return E_POINTER;
  *name = nullptr;
  ScriptContext* context = GetContext();
  if (!context)
    return E_UNEXPECTED;
  const std::u16string* member = NameForId(context->bridge(), id);
  if (!member)
    return DISP_E_MEMBERNOTFOUND;
  *name = AllocBstr(*member);
  return *name ? S_OK : E_OUTOFMEMORY;
}

HRESULT ScriptObjectDispatch::GetNextDispID(DWORD, DISPID id, DISPID* next) {
  if (!next)
    return E_POINTER;
  *next = DISPID_UNKNOWN;
  ScriptContext* context = GetContext();
  if (!context)
    return E_UNEXPECTED;
  std::vector<std::u16string> keys;
  Protected(
      context,
      [&](duk_context* ctx) {
        duk_push_heapptr(ctx, object_);
        // The for-in order of the engine: own and inherited enumerable keys.
        duk_enum(ctx, -1, 0);
        while (duk_next(ctx, -1, 0)) {
          keys.push_back(StringAt(ctx, -1));
          duk_pop(ctx);
        }
      },
      nullptr, false);
  // The id names the previous key, and the walk goes on behind it. With keys a and b, the start
  // value gives a, the id of a gives b, and the id of b gives S_FALSE.
  size_t at = 0;
  if (id != DISPID_STARTENUM) {
    const std::u16string* current = NameForId(context->bridge(), id);
    if (!current)
      return S_FALSE;
    // The keys are read afresh on each call, so a key deleted since the last step is not found and
    // the walk ends there.
    auto it = std::find(keys.begin(), keys.end(), *current);
    if (it == keys.end())
      return S_FALSE;
    at = static_cast<size_t>(it - keys.begin()) + 1;
  }
  if (at >= keys.size())
    return S_FALSE;
  *next = IdForName(context->bridge(), keys[at]);
  return S_OK;
}

HRESULT ScriptObjectDispatch::GetNameSpaceParent(IUnknown** parent) {
  if (parent)
    *parent = nullptr;
  return E_NOTIMPL;
}

// Answers the document of the wrapper's context, whichever object is wrapped. QueryInterface adds
// the reference that the caller must release.
HRESULT ScriptObjectDispatch::get_document(IHTMLDocument2** document) {
  if (!document)
    return E_POINTER;
  *document = nullptr;
  ScriptContext* context = GetContext();
  if (!context)
    return E_UNEXPECTED;
  ComPtr<IDispatch> root = context->NodeCom(context->document()->root());
  if (!root)
    return E_FAIL;
  return root->QueryInterface(IID_IHTMLDocument2, reinterpret_cast<void**>(document));
}

}  // namespace ovp
