#pragma once

// The embeddable control that shows the wall inside a page, scripted through
// IOrvellaObject and raising DOrvellaEvents. For now it answers its
// scripting and event interfaces; OLE embedding and the wall come with the
// control itself, and until then the feed members answer E_NOTIMPL.

#include "src/ie/dispatch_event_obj.h"
#include "src/ie/type_library.h"

namespace lumetra {

class OrvellaActiveX : public DualDispatchObj<CDispatchEventObj, IOrvellaObject> {
 public:
  OrvellaActiveX();

  HRESULT get_feed(BSTR* feed) override;
  HRESULT put_feed(BSTR feed) override;
  HRESULT get_feedTitle(BSTR* title) override;
  HRESULT get_version(BSTR* version) override;
  HRESULT registerServices() override;
};

}  // namespace lumetra
