// The ITypeLib and ITypeInfo objects over code-declared descriptions, and
// the generic late-bound call.

#include <mutex>
#include <vector>

#include "platform/com/bstr.h"
#include "platform/com/com_object.h"
#include "platform/com/type_description.h"
#include "platform/win32/module.h"
#include "platform/win32/text.h"

namespace ovp {
namespace {

// Base slots counted into cbSizeVft, ahead of the members a description lists.
constexpr WORD kDispatchVtableEntries = 7;  // IUnknown's three, IDispatch's four
constexpr WORD kUnknownVtableEntries = 3;

// Neither field is owned. A TypeLib copies the library pointer, so the description has to live as
// long as a TypeLib or TypeInfo made from it, even after UnregisterTypeLibrary.
struct Registration {
  HMODULE module;
  const TypeLibraryDescription* library;
};

// Created on first use and never destroyed, so static constructors and destructors in other
// translation units can register and unregister whatever the order in which they run.
std::mutex& RegistryLock() {
  static std::mutex* lock = new std::mutex;
  return *lock;
}
// Callers hold RegistryLock() for as long as they use the returned reference.
std::vector<Registration>& Registrations() {
  static auto* registrations = new std::vector<Registration>;
  return *registrations;
}

// A null out means the caller does not want this string, which counts as success. Otherwise the
// caller owns the new string.
HRESULT SetOptionalBstr(BSTR* out, const std::u16string& text) {
  if (!out)
    return S_OK;
  *out = AllocBstr(text);
  return *out ? S_OK : E_OUTOFMEMORY;
}

class TypeLib;

// One type of a library. A dual interface has two: its dispatch description
// and, behind implemented type -1, the description of its vtable.
class TypeInfo : public ComObject<ITypeInfo> {
 public:
  TypeInfo(TypeLib* lib, UINT index, bool vtable_half);

  HRESULT GetTypeAttr(TYPEATTR** out) override;
  HRESULT GetRefTypeOfImplType(UINT index, HREFTYPE* out) override;
  HRESULT GetImplTypeFlags(UINT index, INT* flags) override;
  HRESULT GetIDsOfNames(LPOLESTR* names, UINT count, MEMBERID* ids) override;
  HRESULT Invoke(void* instance, MEMBERID id, WORD flags, DISPPARAMS* params, VARIANT* result,
                 EXCEPINFO* exception, UINT* arg_error) override;
  HRESULT GetDocumentation(MEMBERID id, BSTR* name, BSTR* doc, DWORD* help_context,
                           BSTR* help_file) override;
  HRESULT GetRefTypeInfo(HREFTYPE ref, ITypeInfo** out) override;
  HRESULT GetContainingTypeLib(ITypeLib** lib, UINT* index) override;
  void ReleaseTypeAttr(TYPEATTR* attr) override { delete attr; }

 private:
  // Does not check index_. GetTypeInfo and GetRefTypeInfo test the range before they construct a
  // TypeInfo, and a new creator must do the same.
  const TypeDescription& Type() const;
  bool IsDual() const { return Type().flags & TYPEFLAG_FDUAL; }
  const MemberDescription* FindMember(MEMBERID id, WORD flags, bool* id_known) const;

  // Keeps the library object alive while a TypeInfo is in use. TypeLib keeps no TypeInfo in
  // return, so there is no reference cycle.
  ComPtr<TypeLib> lib_;
  UINT index_;
  bool vtable_half_;
};

class TypeLib : public ComObject<ITypeLib> {
 public:
  explicit TypeLib(const TypeLibraryDescription* d) : d_(d) {}
  const TypeLibraryDescription& Description() const { return *d_; }

  UINT GetTypeInfoCount() override { return static_cast<UINT>(d_->types.size()); }
  // Makes a new object on each call, so two requests for the same index give different pointers;
  // compare types by GUID, not by address.
  HRESULT GetTypeInfo(UINT index, ITypeInfo** out) override {
    if (!out)
      return E_INVALIDARG;
    *out = nullptr;
    if (index >= d_->types.size())
      return TYPE_E_ELEMENTNOTFOUND;
    *out = MakeComObject<TypeInfo>(this, index, false).Detach();
    return S_OK;
  }
  HRESULT GetTypeInfoType(UINT index, TYPEKIND* kind) override {
    if (!kind)
      return E_INVALIDARG;
    if (index >= d_->types.size())
      return TYPE_E_ELEMENTNOTFOUND;
    *kind = d_->types[index].kind;
    return S_OK;
  }
  HRESULT GetTypeInfoOfGuid(REFGUID guid, ITypeInfo** out) override {
    if (!out)
      return E_INVALIDARG;
    *out = nullptr;
    int index = IndexOf(guid);
    if (index < 0)
      return TYPE_E_ELEMENTNOTFOUND;
    return GetTypeInfo(static_cast<UINT>(index), out);
  }
  // The block belongs to the caller until it is handed back through ReleaseTLibAttr, which deletes
  // it.
  HRESULT GetLibAttr(TLIBATTR** out) override {
    if (!out)
      return E_INVALIDARG;
    *out = new TLIBATTR{d_->id, d_->lcid, d_->major, d_->minor};
    return S_OK;
  }
  HRESULT GetDocumentation(INT index, BSTR* name, BSTR* doc, DWORD* help_context,
                           BSTR* help_file) override {
    if (help_context)
      *help_context = 0;
    if (help_file)
      *help_file = nullptr;
    if (index == -1) {
      HRESULT hr = SetOptionalBstr(name, d_->name);
      return SUCCEEDED(hr) ? SetOptionalBstr(doc, d_->help) : hr;
    }
    if (index < 0 || static_cast<size_t>(index) >= d_->types.size())
      return TYPE_E_ELEMENTNOTFOUND;
    if (doc)
      *doc = nullptr;
    return SetOptionalBstr(name, d_->types[index].name);
  }
  void ReleaseTLibAttr(TLIBATTR* attr) override { delete attr; }

  // Linear search in declaration order. If two types share a GUID, the first is found; -1 means
  // none.
  int IndexOf(REFGUID guid) const {
    for (size_t i = 0; i < d_->types.size(); ++i) {
      if (d_->types[i].guid == guid)
        return static_cast<int>(i);
    }
    return -1;
  }

 private:
  const TypeLibraryDescription* d_;
};

TypeInfo::TypeInfo(TypeLib* lib, UINT index, bool vtable_half)
    : lib_(lib), index_(index), vtable_half_(vtable_half) {}

const TypeDescription& TypeInfo::Type() const {
  return lib_->Description().types[index_];
}

HRESULT TypeInfo::GetTypeAttr(TYPEATTR** out) {
  if (!out)
    return E_INVALIDARG;
  const TypeDescription& t = Type();
  // Value-initialized, so cbSizeVft stays 0 for kinds that the branches below do not set, such as
  // a coclass.
  auto* attr = new TYPEATTR{};
  attr->guid = t.guid;
  attr->lcid = lib_->Description().lcid;
  // Both halves of a dual interface read the same description; only the reported kind and the
  // table size differ.
  attr->typekind = vtable_half_ ? TKIND_INTERFACE : t.kind;
  attr->cFuncs = static_cast<WORD>(t.members.size());
  attr->cImplTypes = t.kind == TKIND_COCLASS ? static_cast<WORD>(t.implemented.size()) : 1;
  if (t.kind == TKIND_INTERFACE || vtable_half_) {
    // With 8-byte pointers, five members give (3 + 5) * 8 = 64 bytes for a plain interface and (7
    // + 5) * 8 = 96 for the vtable half of a dual one.
    WORD base = (t.kind == TKIND_INTERFACE) ? kUnknownVtableEntries : kDispatchVtableEntries;
    attr->cbSizeVft = static_cast<WORD>((base + t.members.size()) * sizeof(void*));
  } else if (t.kind == TKIND_DISPATCH) {
    attr->cbSizeVft = kDispatchVtableEntries * sizeof(void*);
  }
  attr->wTypeFlags = t.flags;
  attr->wMajorVerNum = lib_->Description().major;
  attr->wMinorVerNum = lib_->Description().minor;
  *out = attr;
  return S_OK;
}

// A reference names a type of the same library: its index, and whether it is
// the vtable half of a dual interface.
HRESULT TypeInfo::GetRefTypeOfImplType(UINT index, HREFTYPE* out) {
  if (!out)
    return E_INVALIDARG;
  const TypeDescription& t = Type();
  // Only the dispatch half answers to -1. The reference is the index shifted left with the low bit
  // set: index 3 gives 3 << 1 | 1 = 7.
  if (index == static_cast<UINT>(-1) && t.kind == TKIND_DISPATCH && IsDual() && !vtable_half_) {
    *out = index_ << 1 | 1;
    return S_OK;
  }
  if (t.kind == TKIND_COCLASS && index < t.implemented.size()) {
    // A coclass may name an interface that this library does not describe; IndexOf then gives -1,
    // which must not be shifted into a reference. A found index 2 becomes 4, low bit clear.
    int target = lib_->IndexOf(t.implemented[index].guid);
    if (target < 0)
      return TYPE_E_ELEMENTNOTFOUND;
    *out = static_cast<HREFTYPE>(target) << 1;
    return S_OK;
  }
  // IUnknown and IDispatch live in the standard library, which we do not carry.
  return TYPE_E_ELEMENTNOTFOUND;
}

HRESULT TypeInfo::GetImplTypeFlags(UINT index, INT* flags) {
  if (!flags)
    return E_INVALIDARG;
  const TypeDescription& t = Type();
  if (t.kind == TKIND_COCLASS) {
    if (index >= t.implemented.size())
      return TYPE_E_ELEMENTNOTFOUND;
    *flags = t.implemented[index].flags;
    return S_OK;
  }
  // Types other than a coclass have a single entry, index 0, which carries no flags.
  if (index != 0)
    return TYPE_E_ELEMENTNOTFOUND;
  *flags = 0;
  return S_OK;
}

HRESULT TypeInfo::GetRefTypeInfo(HREFTYPE ref, ITypeInfo** out) {
  if (!out)
    return E_INVALIDARG;
  *out = nullptr;
  // Undoes the packing of GetRefTypeOfImplType: 7 gives index 3 and the vtable half, 4 gives index
  // 2 and the ordinary description. The value comes from the caller, hence the range check.
  UINT index = ref >> 1;
  if (index >= lib_->Description().types.size())
    return TYPE_E_ELEMENTNOTFOUND;
  *out = MakeComObject<TypeInfo>(lib_.Get(), index, (ref & 1) != 0).Detach();
  return S_OK;
}

HRESULT TypeInfo::GetContainingTypeLib(ITypeLib** lib, UINT* index) {
  // Either output may be null. The library pointer gets its own reference, which the caller
  // releases.
  if (lib) {
    *lib = lib_.Get();
    (*lib)->AddRef();
  }
  if (index)
    *index = index_;
  return S_OK;
}

HRESULT TypeInfo::GetDocumentation(MEMBERID id, BSTR* name, BSTR* doc, DWORD* help_context,
                                   BSTR* help_file) {
  if (doc)
    *doc = nullptr;
  if (help_context)
    *help_context = 0;
  if (help_file)
    *help_file = nullptr;
  if (id == MEMBERID_NIL)
    return SetOptionalBstr(name, Type().name);
  // A property's getter and setter can share one id; the name of the first one declared is
  // returned.
  for (const MemberDescription& m : Type().members) {
    if (m.id == id)
      return SetOptionalBstr(name, m.name);
  }
  return TYPE_E_ELEMENTNOTFOUND;
}

// Names match without regard to case. After the member's name come names
// of its parameters, which map to their positions.
HRESULT TypeInfo::GetIDsOfNames(LPOLESTR* names, UINT count, MEMBERID* ids) {
  if (!names || !ids || count == 0)
    return E_INVALIDARG;
  // Set beforehand so that names left unresolved read as DISPID_UNKNOWN on the failure paths
  // below.
  for (UINT i = 0; i < count; ++i)
    ids[i] = DISPID_UNKNOWN;
  const MemberDescription* member = nullptr;
  for (const MemberDescription& m : Type().members) {
    if (names[0] && EqualsIgnoringAsciiCase(m.name, names[0])) {
      member = &m;
      break;
    }
  }
  if (!member)
    return DISP_E_UNKNOWNNAME;
  ids[0] = member->id;
  HRESULT hr = S_OK;
  // With launch (id 2) taking feedUrl, itemKey and itemValue, the names "launch", "ITEMKEY" give
  // ids 2 and 1.
  for (UINT i = 1; i < count; ++i) {
    for (size_t p = 0; p < member->params.size(); ++p) {
      if (names[i] && !member->params[p].name.empty() &&
          EqualsIgnoringAsciiCase(member->params[p].name, names[i]))
        ids[i] = static_cast<MEMBERID>(p);
    }
    // An unknown parameter name does not end the loop: the remaining names are still resolved, and
    // the call as a whole reports the error.
    if (ids[i] == DISPID_UNKNOWN)
      hr = DISP_E_UNKNOWNNAME;
  }
  return hr;
}

const MemberDescription* TypeInfo::FindMember(MEMBERID id, WORD flags, bool* id_known) const {
  *id_known = false;
  for (const MemberDescription& m : Type().members) {
    if (m.id != id)
      continue;
    *id_known = true;
    // A put bit in flags rules out methods and getters. Without one, a caller that cannot tell a
    // call from a read passes 1 | 2 = 3, which matches either: for a getter, 3 & 2 & 3 = 2. A put
    // (4) against that getter gives 0.
    bool fits = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF))
                    ? (flags & m.kind & (INVOKE_PROPERTYPUT | INVOKE_PROPERTYPUTREF)) != 0
                    : (flags & m.kind & (INVOKE_FUNC | INVOKE_PROPERTYGET)) != 0;
    if (fits)
      return &m;
  }
  return nullptr;
}

HRESULT TypeInfo::Invoke(void* instance, MEMBERID id, WORD flags, DISPPARAMS* params,
                         VARIANT* result, EXCEPINFO* exception, UINT* arg_error) {
  if (!instance || !params || (params->cArgs && !params->rgvarg))
    return E_INVALIDARG;
  const TypeDescription& t = Type();
  // A pure dispinterface has no vtable of members: the object dispatches.
  if (t.kind == TKIND_DISPATCH && !IsDual()) {
    // The object must handle this call itself. If its Invoke handed the call back to this type
    // info, the two would recurse without end.
    return static_cast<IDispatch*>(instance)->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags,
                                                     params, result, exception, arg_error);
  }
  bool id_known;
  const MemberDescription* m = FindMember(id, flags, &id_known);
  if (!m)
    return DISP_E_MEMBERNOTFOUND;
  if (!m->call)
    return E_NOTIMPL;
  bool is_put = m->kind & (INVOKE_PROPERTYPUT | INVOKE_PROPERTYPUTREF);
  // A property put conventionally names its value DISPID_PROPERTYPUT, and that is the one named
  // argument accepted. Parameter positions from GetIDsOfNames are therefore refused here.
  if (params->cNamedArgs > 0 &&
      !(is_put && params->cNamedArgs == 1 && params->rgdispidNamedArgs &&
        params->rgdispidNamedArgs[0] == DISPID_PROPERTYPUT))
    return DISP_E_NONAMEDARGS;

  std::vector<const ParamDescription*> in;
  // The caller does not supply the return value as an argument, so a member with two inputs and a
  // result expects cArgs to be 2.
  for (const ParamDescription& p : m->params) {
    if (!(p.flags & PARAMFLAG_FRETVAL))
      in.push_back(&p);
  }
  // The count must match exactly; there are no defaults for omitted arguments.
  if (params->cArgs != in.size())
    return DISP_E_BADPARAMCOUNT;

  // The script passes the last argument first.
  std::vector<VARIANT> args(in.size());
  // Every slot is made empty before the first conversion, so clear_args can run over the whole
  // vector even when a conversion fails halfway.
  for (VARIANT& a : args)
    VariantInit(&a);
  auto clear_args = [&args] {
    for (VARIANT& a : args)
      VariantClear(&a);
  };
  for (size_t i = 0; i < in.size(); ++i) {
    // With three arguments, i = 0 reads rgvarg[2] and i = 2 reads rgvarg[0]. The value of a
    // property put, at rgvarg[0], thus lands in the last parameter.
    UINT position = params->cArgs - 1 - static_cast<UINT>(i);
    const VARIANT* source = &params->rgvarg[position];
    // A VARIANT parameter keeps whatever type the caller sent, with by-reference values resolved;
    // other parameters are converted to the declared type.
    HRESULT hr = in[i]->type == VT_VARIANT
                     ? VariantCopyInd(&args[i], source)
                     : VariantChangeType(&args[i], source, 0, in[i]->type);
    if (FAILED(hr)) {
      // Reports the index within rgvarg, which runs opposite to declaration order.
      if (arg_error)
        *arg_error = position;
      clear_args();
      return hr == E_INVALIDARG ? DISP_E_TYPEMISMATCH : hr;
    }
  }
  VARIANT value;
  VariantInit(&value);
  // The adaptor casts instance without a QueryInterface, so it must already point to the interface
  // this type describes; a pointer to another interface of the same object would call through the
  // wrong table.
  HRESULT hr = m->call(instance, args.data(), &value);
  // Frees the converted strings and references at once, on success and failure alike. A member
  // that keeps an argument has to copy it or add a reference.
  clear_args();
  if (FAILED(hr)) {
    VariantClear(&value);
    // A failing member is reported to the script as an exception.
    if (exception) {
      // Only scode is filled in; source, description and help fields stay zero.
      std::memset(exception, 0, sizeof *exception);
      exception->scode = hr;
    }
    return DISP_E_EXCEPTION;
  }
  // Ownership moves to the caller by plain copy, so value is not cleared on this path. The old
  // content of *result is overwritten without being freed and should be empty on entry.
  if (result)
    *result = value;
  else
    VariantClear(&value);
  return S_OK;
}

}  // namespace

void RegisterTypeLibrary(HMODULE module, const TypeLibraryDescription* library) {
  std::lock_guard<std::mutex> hold(RegistryLock());
  for (Registration& r : Registrations()) {
    // One entry per module: registering again swaps the description for later loads, while TypeLib
    // objects already handed out keep the earlier one.
    if (r.module == module) {
      r.library = library;
      return;
    }
  }
  Registrations().push_back({module, library});
}

void UnregisterTypeLibrary(HMODULE module) {
  std::lock_guard<std::mutex> hold(RegistryLock());
  // Does nothing for a module that is not registered.
  std::erase_if(Registrations(), [module](const Registration& r) { return r.module == module; });
}

}  // namespace ovp

HRESULT LoadTypeLib(LPCOLESTR path, ITypeLib** out) {
  if (!out || !path)
    return E_INVALIDARG;
  *out = nullptr;
  constexpr DWORD kMaxPath = 4096;
  std::u16string wanted(path);
  // Held through the whole search, including the construction of the TypeLib. The mutex is not
  // recursive, so nothing called from here may register or unregister.
  std::lock_guard<std::mutex> hold(ovp::RegistryLock());
  for (const ovp::Registration& r : ovp::Registrations()) {
    OLECHAR buf[kMaxPath];
    DWORD n = GetModuleFileNameW(r.module, buf, kMaxPath);
    // A result of 0 is a failure, and one equal to the buffer size means the path was cut off;
    // both are skipped. The comparison is exact, so a different case or spelling of the same path
    // does not match.
    if (n > 0 && n < kMaxPath && wanted == std::u16string_view(buf, n)) {
      *out = ovp::MakeComObject<ovp::TypeLib>(r.library).Detach();
      return S_OK;
    }
  }
  return TYPE_E_CANTLOADLIBRARY;
}
