#pragma once

// The browser helper object, one per browser tab. For now it keeps the site
// the browser hands it; following the tab's navigation and page events
// comes with the browser event catcher.

#include <atomic>

#include "platform/com/com_object.h"
#include "platform/com/object_site.h"

namespace lumetra {

class CLumetraBho : public IObjectWithSite {
 public:
  CLumetraBho() = default;
  CLumetraBho(const CLumetraBho&) = delete;
  CLumetraBho& operator=(const CLumetraBho&) = delete;

  HRESULT QueryInterface(REFIID iid, void** out) override;
  ULONG AddRef() override;
  ULONG Release() override;
  // Keeps |site| (replacing a different one); null releases the held site.
  HRESULT SetSite(IUnknown* site) override;
  HRESULT GetSite(REFIID iid, void** out) override;

  IUnknown* site() const { return site_; }

 private:
  virtual ~CLumetraBho();

  std::atomic<LONG> refs_{0};
  ovp::LiveComObject live_;
  IUnknown* site_ = nullptr;
};

}  // namespace lumetra
