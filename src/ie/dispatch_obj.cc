/*
 * Implements the shared half of a scriptable COM object: lifetime, site, page URL, site lock and
 * type-library dispatch. A script call runs through Invoke, which fetches the dual interface from
 * the derived class and lets the type information call the right member. A safety query runs
 * through IsSiteAllowed, which reads the page URL from the site's browser and checks it for trust,
 * so SetSite must come before it unless a URL is already stored. The type description and the page
 * URL are both kept in the object after the first successful load.
 */
#include "src/ie/dispatch_obj.h"

#include "platform/browser/web_browser.h"
#include "platform/com/bstr.h"
#include "platform/com/com_ptr.h"
#include "platform/com/error_info.h"
#include "platform/win32/module.h"
#include "src/core/app/client_version.h"
#include "src/core/app/trust.h"
#include "src/ie/dll_module.h"
#include "src/ie/type_library.h"

namespace lumetra {
namespace {

// Linux paths are longer than the 260 characters of the Windows limit.
constexpr DWORD kModulePathRoom = 4096;

// Primary languages the type library is described in: neutral and English.
constexpr LCID kLanguageMask = 0x3ff;
// A locale's low ten bits are its primary language: 0x409 masks to 9 and is accepted, 0x407 masks
// to 7 and is refused.
constexpr LCID kLanguageNeutral = 0;
constexpr LCID kLanguageEnglish = 9;

}  // namespace

std::vector<std::u16string> CDispatchObj::AllowedDomains() {
  return GetTrustedHosts();
}

HRESULT LoadModuleTypeLib(ITypeLib** out) {
  HINSTANCE module = GetModuleInstance();
  if (!module)
    return E_FAIL;
  OLECHAR path[kModulePathRoom];
  DWORD n = GetModuleFileNameW(module, path, kModulePathRoom);
  // GetModuleFileNameW returns 0 on failure and the full buffer size when the path was cut, so a
  // cut path is never passed to LoadTypeLib.
  if (n == 0 || n >= kModulePathRoom)
    return E_FAIL;
  return LoadTypeLib(path, out);
}

HRESULT GetClientVersionBstr(BSTR* out) {
  if (!out)
    return E_POINTER;
  // Each byte is widened to one UTF-16 unit, which is right only while the version text is plain
  // ASCII.
  std::string_view version(kClientVersion);
  *out = ovp::AllocBstr(std::u16string(version.begin(), version.end()));
  return *out ? S_OK : E_OUTOFMEMORY;
}

// The count starts at zero, so the creator must take a reference, usually through QueryInterface,
// before anything calls Release.
CDispatchObj::CDispatchObj(REFIID dual_iid) : dual_iid_(dual_iid), lib_id_(LIBID_lumetra) {}

CDispatchObj::~CDispatchObj() {
  if (type_info_)
    type_info_->Release();
  if (site_)
    site_->Release();
}

HRESULT CDispatchObj::QueryInterface(REFIID iid, void** out) {
  if (!out)
    return E_POINTER;
  // Two bases each carry an IUnknown. COM compares objects by that pointer, so the answer must
  // come from the same base every time.
  if (iid == IID_IUnknown || iid == IID_IObjectSafety) {
    *out = static_cast<IObjectSafety*>(this);
  } else if (iid == IID_IObjectWithSite) {
    *out = static_cast<IObjectWithSite*>(this);
  } else {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

ULONG CDispatchObj::AddRef() {
  return static_cast<ULONG>(++refs_);
}

ULONG CDispatchObj::Release() {
  // The result is kept in a local because refs_ is gone once the object has deleted itself.
  LONG left = --refs_;
  if (left == 0)
    delete this;
  return static_cast<ULONG>(left);
}

bool CDispatchObj::IsSafetyInterface(REFIID iid) const {
  return iid == IID_IDispatch || iid == dual_iid_;
}

HRESULT CDispatchObj::GetInterfaceSafetyOptions(REFIID iid, DWORD* supported, DWORD* enabled) {
  if (!IsSafetyInterface(iid))
    return E_NOINTERFACE;
  // The lock is checked before the pointers, so a page that is not allowed gets E_FAIL whatever
  // arguments it passes.
  if (!IsSiteAllowed())
    return E_FAIL;
  if (!supported || !enabled)
    return E_POINTER;
  *supported = kSafetyOptions;
  *enabled = kSafetyOptions;
  return S_OK;
}

// The requested mask and options are ignored, since the set of options is fixed; only the
// interface and the page decide the answer.
HRESULT CDispatchObj::SetInterfaceSafetyOptions(REFIID iid, DWORD, DWORD) {
  if (!IsSafetyInterface(iid))
    return E_NOINTERFACE;
  return IsSiteAllowed() ? S_OK : E_FAIL;
}

HRESULT CDispatchObj::SetSite(IUnknown* site) {
  if (!site) {
    // site_ is changed before the old site is released, so a call made back from that Release does
    // not meet a dying pointer.
    if (IUnknown* old = std::exchange(site_, nullptr))
      old->Release();
    return S_OK;
  }
  if (site != site_) {
    site->AddRef();
    if (IUnknown* old = std::exchange(site_, site))
      old->Release();
  }
  // Runs even when the same site is set again, so an override must cope with repeated calls;
  // clearing the site does not reach it.
  OnSiteSet();
  return S_OK;
}

HRESULT CDispatchObj::GetSite(REFIID, void**) {
  return E_FAIL;
}

void CDispatchObj::OnSiteSet() {}

HRESULT CDispatchObj::GetTypeInfoCount(UINT* count) {
  if (!count)
    return E_POINTER;
  *count = 1;
  return S_OK;
}

HRESULT CDispatchObj::GetTypeInfo(UINT index, LCID lcid, ITypeInfo** out) {
  if (!out)
    return E_POINTER;
  *out = nullptr;
  if (index != 0)
    return TYPE_E_ELEMENTNOTFOUND;
  return LoadInterfaceTypeInfo(lcid, out);
}

HRESULT CDispatchObj::GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID lcid,
                                    DISPID* ids) {
  ovp::ComPtr<ITypeInfo> info;
  HRESULT hr = LoadInterfaceTypeInfo(lcid, info.Put());
  if (FAILED(hr))
    return hr;
  return info->GetIDsOfNames(names, count, ids);
}

HRESULT CDispatchObj::Invoke(DISPID id, REFIID, LCID lcid, WORD flags, DISPPARAMS* params,
                             VARIANT* result, EXCEPINFO* exception, UINT* arg_error) {
  ovp::ComPtr<IUnknown> dual;
  // The call is virtual and reaches the derived class, which answers the dual interface; this
  // class alone would return E_NOINTERFACE.
  HRESULT hr = QueryInterface(dual_iid_, dual.PutVoid());
  if (FAILED(hr))
    return hr;
  ovp::ComPtr<ITypeInfo> info;
  hr = LoadInterfaceTypeInfo(lcid, info.Put());
  if (FAILED(hr))
    return hr;
  // Clears the thread's error object, so an error left by an earlier call is not taken for this
  // one's.
  SetErrorInfo(0, nullptr);
  // The type information calls the dual interface's members by their ids.
  return info->Invoke(dual.Get(), id, flags, params, result, exception, arg_error);
}

HRESULT CDispatchObj::LoadInterfaceTypeInfo(LCID lcid, ITypeInfo** out) {
  *out = nullptr;
  if (type_info_) {
    type_info_->AddRef();
    *out = type_info_;
    return S_OK;
  }
  LCID language = lcid & kLanguageMask;
  if (language != kLanguageNeutral && language != kLanguageEnglish)
    return E_FAIL;
  ovp::ComPtr<ITypeLib> lib;
  HRESULT hr = LoadModuleTypeLib(lib.Put());
  if (FAILED(hr))
    return hr;
  ovp::ComPtr<ITypeInfo> dispatch_info;
  hr = lib->GetTypeInfoOfGuid(dual_iid_, dispatch_info.Put());
  if (FAILED(hr))
    return hr;
  HREFTYPE vtable_ref;
  // Index -1 asks a dual interface's dispatch description for its vtable counterpart, which is
  // what lets ITypeInfo::Invoke call the members directly through the vtable.
  hr = dispatch_info->GetRefTypeOfImplType(static_cast<UINT>(-1), &vtable_ref);
  if (FAILED(hr))
    return hr;
  ovp::ComPtr<ITypeInfo> vtable_info;
  hr = dispatch_info->GetRefTypeInfo(vtable_ref, vtable_info.Put());
  if (FAILED(hr))
    return hr;
  // The detached reference belongs to the cache until the destructor; the added one belongs to the
  // caller.
  type_info_ = vtable_info.Detach();
  type_info_->AddRef();
  *out = type_info_;
  return S_OK;
}

HRESULT CDispatchObj::StorePageUrl(BSTR url) {
  std::u16string_view text = ovp::BstrView(url);
  // A BSTR may hold embedded nulls, but page_url() reads up to the first, so the text is cut there
  // before it is measured. find's npos keeps the whole text.
  text = text.substr(0, text.find(u'\0'));
  // A URL of 3000 characters keeps 2083, with the terminator in the last slot, and the call
  // reports the cut as an error.
  size_t keep = std::min(text.size(), kPageUrlRoom - 1);
  std::copy(text.begin(), text.begin() + static_cast<ptrdiff_t>(keep), page_url_.begin());
  page_url_[keep] = 0;
  return keep < text.size() ? HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER) : S_OK;
}

HRESULT CDispatchObj::GetPageUrl() {
  return GetPageUrlOf(site_);
}

HRESULT CDispatchObj::GetPageUrlOf(IUnknown* site) {
  if (page_url_[0] != 0)
    return S_OK;
  if (!site)
    return E_UNEXPECTED;
  // The site is not the browser itself: its service provider leads to the browser, whose location
  // is the page's URL.
  ovp::ComPtr<IServiceProvider> services;
  HRESULT hr = site->QueryInterface(IID_IServiceProvider, services.PutVoid());
  if (FAILED(hr))
    return hr;
  ovp::ComPtr<IWebBrowser2> browser;
  hr = services->QueryService(SID_SWebBrowserApp, IID_IWebBrowser2, browser.PutVoid());
  if (FAILED(hr))
    return hr;
  if (!browser)
    return E_FAIL;
  ovp::ScopedBstr url;
  hr = browser->get_LocationURL(url.Receive());
  if (FAILED(hr))
    return hr;
  return StorePageUrl(url.Get());
}

bool CDispatchObj::IsSiteAllowed() {
  // A URL that cannot be obtained counts as a refusal.
  if (FAILED(GetPageUrl()))
    return false;
  return IsTrustedHost(std::u16string(page_url()));
}

}  // namespace lumetra
