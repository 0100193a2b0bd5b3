#pragma once

// The browser helper object, one per browser tab. For now it keeps the site
// the browser hands it; following the tab's navigation and page events
// comes with the browser event catcher.

#include "platform/com/com_object.h"
#include "platform/com/object_site.h"

namespace lumetra {

class CLumetraBho final : public ovp::ComObject<IObjectWithSite> {
 public:
  // Keeps |site| (replacing a different one); null releases the held site.
  HRESULT SetSite(IUnknown* site) override;
  HRESULT GetSite(REFIID iid, void** out) override;

  IUnknown* site() const { return site_.Get(); }

 private:
  ovp::ComPtr<IUnknown> site_;
};

}  // namespace lumetra
