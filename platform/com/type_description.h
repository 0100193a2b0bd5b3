#pragma once

// Type libraries declared in code. A library lists its types; an interface
// lists its members (name, member id, kind, parameters) and, for the
// members of a dual interface, a call adaptor that turns converted
// arguments into the C++ call on the interface. DualMember builds both from
// the interface's member function:
//
//   ovp::DualMember<&IOrvellaContext::launch>(2, u"launch", INVOKE_FUNC,
//                                             {u"feedUrl", u"itemKey", u"itemValue"})
//
// A trailing pointer parameter (BSTR*, VARIANT*, LONG*, ...) is the
// [out, retval] parameter. Register a library for the module that carries it;
// LoadTypeLib on that module's path then finds it.

#include <initializer_list>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/com/type_info.h"

namespace ovp {

struct ParamDescription {
  std::u16string name;  // may be empty
  VARTYPE type;         // the value's type; an out parameter points at one
  USHORT flags;         // PARAMFLAG_*
};

// Calls the member on |instance| (a pointer to the described interface) with
// the in-arguments converted to their declared types, in declaration order,
// and stores an [out, retval] value in |result|.
using CallAdaptor = HRESULT (*)(void* instance, VARIANT* args, VARIANT* result);

struct MemberDescription {
  MEMBERID id;
  std::u16string name;
  INVOKEKIND kind;
  std::vector<ParamDescription> params;
  VARTYPE result = VT_HRESULT;  // VT_VOID for the members of a dispinterface
  CallAdaptor call = nullptr;
};

struct ImplementedType {
  GUID guid;
  INT flags;  // IMPLTYPEFLAG_*
};

struct TypeDescription {
  std::u16string name;
  TYPEKIND kind;
  GUID guid;
  WORD flags;  // TYPEFLAG_*
  std::vector<MemberDescription> members;
  std::vector<ImplementedType> implemented;  // a coclass's interfaces
};

struct TypeLibraryDescription {
  std::u16string name;
  GUID id;
  WORD major;
  WORD minor;
  LCID lcid;
  std::u16string help;
  std::vector<TypeDescription> types;
};

// |library| must outlive its registration.
void RegisterTypeLibrary(HMODULE module, const TypeLibraryDescription* library);
void UnregisterTypeLibrary(HMODULE module);

namespace internal {

template <typename T>
struct InArg;
template <>
struct InArg<BSTR> {
  static constexpr VARTYPE kType = VT_BSTR;
  static BSTR Get(VARIANT& v) { return v.bstrVal; }
};
template <>
struct InArg<LONG> {
  static constexpr VARTYPE kType = VT_I4;
  static LONG Get(VARIANT& v) { return v.lVal; }
};
template <>
struct InArg<VARIANT_BOOL> {
  static constexpr VARTYPE kType = VT_BOOL;
  static VARIANT_BOOL Get(VARIANT& v) { return v.boolVal; }
};
template <>
struct InArg<double> {
  static constexpr VARTYPE kType = VT_R8;
  static double Get(VARIANT& v) { return v.dblVal; }
};
template <>
struct InArg<IDispatch*> {
  static constexpr VARTYPE kType = VT_DISPATCH;
  static IDispatch* Get(VARIANT& v) { return v.pdispVal; }
};
template <>
struct InArg<IUnknown*> {
  static constexpr VARTYPE kType = VT_UNKNOWN;
  static IUnknown* Get(VARIANT& v) { return v.punkVal; }
};
template <>
struct InArg<VARIANT> {
  static constexpr VARTYPE kType = VT_VARIANT;
  static VARIANT Get(VARIANT& v) { return v; }
};

template <typename T>
struct RetArg;
template <>
struct RetArg<BSTR*> {
  static constexpr VARTYPE kType = VT_BSTR;
  using Value = BSTR;
  static void Put(VARIANT* r, BSTR v) { r->vt = VT_BSTR; r->bstrVal = v; }
};
template <>
struct RetArg<LONG*> {
  static constexpr VARTYPE kType = VT_I4;
  using Value = LONG;
  static void Put(VARIANT* r, LONG v) { r->vt = VT_I4; r->lVal = v; }
};
template <>
struct RetArg<VARIANT_BOOL*> {
  static constexpr VARTYPE kType = VT_BOOL;
  using Value = VARIANT_BOOL;
  static void Put(VARIANT* r, VARIANT_BOOL v) { r->vt = VT_BOOL; r->boolVal = v; }
};
template <>
struct RetArg<IDispatch**> {
  static constexpr VARTYPE kType = VT_DISPATCH;
  using Value = IDispatch*;
  static void Put(VARIANT* r, IDispatch* v) { r->vt = VT_DISPATCH; r->pdispVal = v; }
};
template <>
struct RetArg<VARIANT*> {
  static constexpr VARTYPE kType = VT_VARIANT;
  using Value = VARIANT;
  static void Put(VARIANT* r, VARIANT v) { *r = v; }
};

template <typename T>
concept IsRetArg = requires { RetArg<T>::kType; };

template <typename M>
struct MethodTraits;
template <typename I, typename... A>
struct MethodTraits<HRESULT (I::*)(A...)> {
  using Interface = I;
  using Args = std::tuple<A...>;
  static constexpr size_t kCount = sizeof...(A);
  static constexpr bool kHasRet = [] {
    if constexpr (kCount == 0)
      return false;
    else
      return IsRetArg<std::tuple_element_t<kCount - 1, Args>>;
  }();
  static constexpr size_t kIn = kHasRet ? kCount - 1 : kCount;
};

template <auto Method>
HRESULT CallDual(void* instance, VARIANT* args, VARIANT* result) {
  using T = MethodTraits<decltype(Method)>;
  auto* self = static_cast<typename T::Interface*>(instance);
  return [&]<size_t... I>(std::index_sequence<I...>) -> HRESULT {
    if constexpr (T::kHasRet) {
      using R = RetArg<std::tuple_element_t<T::kCount - 1, typename T::Args>>;
      typename R::Value out{};
      if constexpr (std::is_same_v<typename R::Value, VARIANT>)
        VariantInit(&out);
      HRESULT hr = (self->*Method)(
          InArg<std::tuple_element_t<I, typename T::Args>>::Get(args[I])..., &out);
      if (SUCCEEDED(hr))
        R::Put(result, out);
      return hr;
    } else {
      return (self->*Method)(InArg<std::tuple_element_t<I, typename T::Args>>::Get(args[I])...);
    }
  }(std::make_index_sequence<T::kIn>{});
}

template <typename Args, size_t... I>
std::vector<ParamDescription> InParams([[maybe_unused]] const std::u16string* names, std::index_sequence<I...>) {
  return {ParamDescription{names[I], InArg<std::tuple_element_t<I, Args>>::kType,
                           PARAMFLAG_FIN}...};
}

}  // namespace internal

template <auto Method>
MemberDescription DualMember(MEMBERID id, std::u16string name, INVOKEKIND kind,
                             std::initializer_list<std::u16string> param_names) {
  using T = internal::MethodTraits<decltype(Method)>;
  std::vector<std::u16string> names(param_names);
  names.resize(T::kCount);
  MemberDescription m{id, std::move(name), kind, {}, VT_HRESULT, &internal::CallDual<Method>};
  m.params =
      internal::InParams<typename T::Args>(names.data(), std::make_index_sequence<T::kIn>{});
  if constexpr (T::kHasRet) {
    using R = internal::RetArg<std::tuple_element_t<T::kCount - 1, typename T::Args>>;
    m.params.push_back({names.back(), R::kType, PARAMFLAG_FOUT | PARAMFLAG_FRETVAL});
  }
  return m;
}

}  // namespace ovp
