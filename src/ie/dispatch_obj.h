#pragma once

// The common base of the library's script-visible COM objects: the dispatch
// side of a dual interface described by the type library `lumetra`, object
// safety for scripting with a site lock, IObjectWithSite, and the URL of the
// hosting page. Derived classes answer their own interfaces first in
// QueryInterface and route their dual interface's four IDispatch operations
// to the ones here.
//
// Called on the browser thread that created the object; only the reference
// count is interlocked.

#include <array>
#include <atomic>
#include <string>
#include <vector>

#include "platform/com/com_object.h"
#include "platform/com/object_site.h"
#include "platform/com/type_info.h"

namespace lumetra {

class CDispatchObj : public IObjectSafety, public IObjectWithSite {
 public:
  // The web domains whose pages the site lock accepts, with their sub-hosts:
  // the maker's hosts of the one trust setting (GetTrustedHosts, trust.h).
  static std::vector<std::u16string> AllowedDomains();

  // The options answered to an allowed site.
  static constexpr DWORD kSafetyOptions = INTERFACESAFE_FOR_UNTRUSTED_CALLER |
                                          INTERFACESAFE_FOR_UNTRUSTED_DATA |
                                          INTERFACE_USES_SECURITY_MANAGER;
  // Room for the page URL: 2083 characters and the terminator.
  static constexpr size_t kPageUrlRoom = 2084;

  CDispatchObj(const CDispatchObj&) = delete;
  CDispatchObj& operator=(const CDispatchObj&) = delete;

  // IUnknown
  HRESULT QueryInterface(REFIID iid, void** out) override;
  ULONG AddRef() override;
  ULONG Release() override;

  // IObjectSafety
  HRESULT GetInterfaceSafetyOptions(REFIID iid, DWORD* supported, DWORD* enabled) override;
  HRESULT SetInterfaceSafetyOptions(REFIID iid, DWORD mask, DWORD options) override;

  // IObjectWithSite
  HRESULT SetSite(IUnknown* site) override;
  HRESULT GetSite(REFIID iid, void** out) override;

  // The IDispatch part of the dual interface.
  HRESULT GetTypeInfoCount(UINT* count);
  HRESULT GetTypeInfo(UINT index, LCID lcid, ITypeInfo** out);
  HRESULT GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids);
  HRESULT Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params,
                 VARIANT* result, EXCEPINFO* exception, UINT* arg_error);

  const std::u16string_view page_url() const { return page_url_.data(); }

 protected:
  explicit CDispatchObj(REFIID dual_iid);
  virtual ~CDispatchObj();

  virtual void OnSiteSet();
  // Fills the page URL once from the site's browser.
  virtual HRESULT GetPageUrl();
  // The same through |site| (the browser of the site it serves).
  HRESULT GetPageUrlOf(IUnknown* site);
  // The site lock: the page URL passes IsTrustedHost (an allowed domain or
  // one of its sub-hosts over https, or a page of the installation).
  virtual bool IsSiteAllowed();

  // Whether |iid| names an interface whose safety options are asked for.
  virtual bool IsSafetyInterface(REFIID iid) const;
  // The dual interface's vtable description, cached after the first load.
  HRESULT LoadInterfaceTypeInfo(LCID lcid, ITypeInfo** out);
  // Copies |url| into the page URL, cut to 2083 characters.
  HRESULT StorePageUrl(BSTR url);

  IUnknown* site() const { return site_; }
  REFIID dual_iid() const { return dual_iid_; }

 private:
  std::atomic<LONG> refs_{0};
  ovp::LiveComObject live_;
  IID dual_iid_;
  GUID lib_id_;
  std::array<OLECHAR, kPageUrlRoom> page_url_{};
  IUnknown* site_ = nullptr;
  ITypeInfo* type_info_ = nullptr;
};

// The type library of the library's own module, as LoadTypeLib gives it.
HRESULT LoadModuleTypeLib(ITypeLib** out);

// The client version as a new BSTR, for the objects' `version` members;
// E_OUTOFMEMORY when none could be made.
HRESULT GetClientVersionBstr(BSTR* out);

// Joins a CDispatchObj base (CDispatchObj or CDispatchEventObj) with the dual
// interface it dispatches: the dual interface's IUnknown and IDispatch
// operations go to the base, and QueryInterface answers IDispatch and the
// dual interface before the base's rules.
template <typename Base, typename Dual>
class DualDispatchObj : public Base, public Dual {
 public:
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (!out)
      return E_POINTER;
    if (iid == IID_IDispatch || iid == Dual::kIid) {
      *out = static_cast<Dual*>(this);
      AddRef();
      return S_OK;
    }
    return Base::QueryInterface(iid, out);
  }
  ULONG AddRef() override { return CDispatchObj::AddRef(); }
  ULONG Release() override { return CDispatchObj::Release(); }

  HRESULT GetTypeInfoCount(UINT* count) override { return CDispatchObj::GetTypeInfoCount(count); }
  HRESULT GetTypeInfo(UINT index, LCID lcid, ITypeInfo** out) override {
    return CDispatchObj::GetTypeInfo(index, lcid, out);
  }
  HRESULT GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID lcid,
                        DISPID* ids) override {
    return CDispatchObj::GetIDsOfNames(iid, names, count, lcid, ids);
  }
  HRESULT Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params,
                 VARIANT* result, EXCEPINFO* exception, UINT* arg_error) override {
    return CDispatchObj::Invoke(id, iid, lcid, flags, params, result, exception, arg_error);
  }

 protected:
  using Base::Base;
};

}  // namespace lumetra
