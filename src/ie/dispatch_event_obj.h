#pragma once

// A CDispatchObj that raises events: class information (IProvideClassInfo2)
// and one connection point for one event dispinterface. Sinks are called in
// the order they were advised. Called on the creating thread, which is
// recorded so a derived class can raise events only there.

#include <thread>
#include <vector>

#include "platform/com/connection_point.h"
#include "src/ie/dispatch_obj.h"

namespace lumetra {

class CDispatchEventObj : public CDispatchObj,
                          public IProvideClassInfo2,
                          public IConnectionPointContainer,
                          public IConnectionPoint {
 public:
  // IUnknown, shared by every part.
  HRESULT QueryInterface(REFIID iid, void** out) override;
  ULONG AddRef() override { return CDispatchObj::AddRef(); }
  ULONG Release() override { return CDispatchObj::Release(); }

  // IProvideClassInfo2
  HRESULT GetClassInfo(ITypeInfo** out) override;
  HRESULT GetGUID(DWORD kind, GUID* out) override;

  // IConnectionPointContainer
  HRESULT EnumConnectionPoints(IEnumConnectionPoints** out) override;
  HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint** out) override;

  // IConnectionPoint
  HRESULT GetConnectionInterface(IID* iid) override;
  HRESULT GetConnectionPointContainer(IConnectionPointContainer** out) override;
  HRESULT Advise(IUnknown* sink, DWORD* cookie) override;
  HRESULT Unadvise(DWORD cookie) override;
  HRESULT EnumConnections(IEnumConnections** out) override;

  // Calls every sink's Invoke(dispid) as a method with |arguments|; the
  // sinks' answers are ignored.
  virtual void FireEvent(DISPID dispid, DISPPARAMS* arguments);

  size_t sink_count() const { return sinks_.size(); }

 protected:
  CDispatchEventObj(REFIID dual_iid, REFCLSID coclass_id, REFIID events_iid);
  ~CDispatchEventObj() override;

  bool IsSafetyInterface(REFIID iid) const override;
  std::thread::id creating_thread() const { return creating_thread_; }

 private:
  struct Sink {
    DWORD cookie;
    IDispatch* sink;
  };

  CLSID coclass_id_;
  IID events_iid_;
  std::thread::id creating_thread_;
  std::vector<Sink> sinks_;
};

}  // namespace lumetra
