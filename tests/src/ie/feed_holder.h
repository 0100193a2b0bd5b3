#pragma once

// A scriptable object over the control's interfaces whose feed is a plain
// field, to drive the dispatch and event base from tests.

#include <string>

#include "platform/com/bstr.h"
#include "src/ie/dispatch_event_obj.h"
#include "src/ie/type_library.h"

namespace ovtest {

class FeedHolder : public lumetra::CDispatchEventObj, public lumetra::IOrvellaObject {
 public:
  FeedHolder()
      : CDispatchEventObj(lumetra::IID_IOrvellaObject, lumetra::CLSID_OrvellaControl,
                          lumetra::DIID_DOrvellaEvents) {}

  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (iid == IID_IDispatch || iid == lumetra::IID_IOrvellaObject) {
      *out = static_cast<lumetra::IOrvellaObject*>(this);
      AddRef();
      return S_OK;
    }
    return CDispatchEventObj::QueryInterface(iid, out);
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

  HRESULT get_feed(BSTR* feed) override {
    *feed = ovp::AllocBstr(feed_);
    return S_OK;
  }
  HRESULT put_feed(BSTR feed) override {
    feed_ = ovp::BstrToU16String(feed);
    return S_OK;
  }
  HRESULT get_feedTitle(BSTR*) override { return E_ACCESSDENIED; }
  HRESULT get_version(BSTR* version) override {
    *version = SysAllocString(u"test");
    return S_OK;
  }
  HRESULT registerServices() override {
    ++registered;
    return S_OK;
  }

  HRESULT PageUrl() { return GetPageUrl(); }
  bool SiteAllowed() { return IsSiteAllowed(); }
  using CDispatchObj::page_url;

  std::u16string feed_;
  int registered = 0;
  int sites_set = 0;

 protected:
  void OnSiteSet() override { ++sites_set; }
};

}  // namespace ovtest
