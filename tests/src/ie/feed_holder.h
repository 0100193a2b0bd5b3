#pragma once

// A scriptable object over the control's interfaces whose feed is a plain
// field, to drive the dispatch and event base from tests.

#include <string>

#include "platform/com/bstr.h"
#include "src/ie/dispatch_event_obj.h"
#include "src/ie/type_library.h"

namespace ovtest {

class FeedHolder
    : public lumetra::DualDispatchObj<lumetra::CDispatchEventObj, lumetra::IOrvellaObject> {
 public:
  FeedHolder()
      : DualDispatchObj(lumetra::IID_IOrvellaObject, lumetra::CLSID_OrvellaControl,
                        lumetra::DIID_DOrvellaEvents) {}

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
