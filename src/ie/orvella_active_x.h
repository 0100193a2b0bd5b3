#pragma once

// The embeddable control that shows the wall inside a page, scripted through
// IOrvellaObject and raising DOrvellaEvents. For now it answers its
// scripting and event interfaces; OLE embedding and the wall come with the
// control itself, and until then the feed members answer E_NOTIMPL.

#include "src/ie/dispatch_event_obj.h"
#include "src/ie/type_library.h"

namespace lumetra {

class OrvellaActiveX : public CDispatchEventObj, public IOrvellaObject {
 public:
  OrvellaActiveX();

  HRESULT QueryInterface(REFIID iid, void** out) override;
  ULONG AddRef() override { return CDispatchObj::AddRef(); }
  ULONG Release() override { return CDispatchObj::Release(); }

  HRESULT GetTypeInfoCount(UINT* count) override;
  HRESULT GetTypeInfo(UINT index, LCID lcid, ITypeInfo** out) override;
  HRESULT GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID lcid,
                        DISPID* ids) override;
  HRESULT Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params,
                 VARIANT* result, EXCEPINFO* exception, UINT* arg_error) override;

  HRESULT get_feed(BSTR* feed) override;
  HRESULT put_feed(BSTR feed) override;
  HRESULT get_feedTitle(BSTR* title) override;
  HRESULT get_version(BSTR* version) override;
  HRESULT registerServices() override;
};

}  // namespace lumetra
