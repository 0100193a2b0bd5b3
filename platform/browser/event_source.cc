/*
 * Delivers a page object's events to the sinks advised on it, and keeps a process-wide table of
 * extra interfaces for such objects. A source builds one point per event interface and registers
 * its container in that table, where QueryHostFace finds it. Clients go from the container to a
 * point and advise a sink there, and Fire later invokes that sink. Points are reference counted
 * and can outlive the source, so destruction cuts them off from the container. The table is
 * guarded by a mutex, while the sink lists have no lock.
 */
#include "platform/browser/event_source.h"

#include <cstring>
#include <map>
#include <mutex>

#include "platform/com/com_object.h"

namespace ovp {
namespace {

constexpr HRESULT CONNECT_E_CANNOTCONNECT = static_cast<HRESULT>(0x80040202);

// Allocated once and not deleted, so sources destroyed during static destruction can still take
// the lock.
std::mutex& RegistryLock() {
  static auto* lock = new std::mutex;
  return *lock;
}

struct FaceKey {
  IUnknown* identity;
  IID iid;
  bool operator<(const FaceKey& other) const {
    // Orders by object first, then by the bytes of the IID, so one object can have several faces,
    // one per interface.
    if (identity != other.identity)
      return identity < other.identity;
    return std::memcmp(&iid, &other.iid, sizeof iid) < 0;
  }
};

std::map<FaceKey, IUnknown*>& Registry() {
  static auto* registry = new std::map<FaceKey, IUnknown*>;
  return *registry;
}

}  // namespace

// A tear-off: its IUnknown is the outer object's.
class EventSource::Container final : public IConnectionPointContainer {
 public:
  Container(EventSource* source, IUnknown* outer) : source_(source), outer_(outer) {}
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (iid == IID_IConnectionPointContainer && out) {
      *out = static_cast<IConnectionPointContainer*>(this);
      AddRef();
      return S_OK;
    }
    return outer_->QueryInterface(iid, out);
  }
  // References count on the outer object; the container itself is owned by the source's
  // unique_ptr.
  ULONG AddRef() override { return outer_->AddRef(); }
  ULONG Release() override { return outer_->Release(); }
  HRESULT EnumConnectionPoints(IEnumConnectionPoints** out) override {
    if (out)
      *out = nullptr;
    return E_NOTIMPL;
  }
  HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint** out) override;

  IUnknown* outer() const { return outer_; }

 private:
  EventSource* source_;
  IUnknown* outer_;
};

class EventSource::Point final : public ComObject<IConnectionPoint> {
 public:
  Point(Container* container, REFIID iid) : container_(container), iid_(iid) {}

  HRESULT GetConnectionInterface(IID* iid) override {
    if (!iid)
      return E_POINTER;
    *iid = iid_;
    return S_OK;
  }
  HRESULT GetConnectionPointContainer(IConnectionPointContainer** out) override {
    if (!out)
      return E_POINTER;
    *out = container_;
    if (!container_)
      return E_UNEXPECTED;
    container_->AddRef();
    return S_OK;
  }
  HRESULT Advise(IUnknown* sink, DWORD* cookie) override {
    if (!sink || !cookie)
      return E_POINTER;
    *cookie = 0;
    if (!container_)
      return E_UNEXPECTED;
    ComPtr<IDispatch> dispatch;
    // The event interface is asked for first, then plain IDispatch, since events reach the sink
    // only through Invoke.
    if (FAILED(sink->QueryInterface(iid_, dispatch.PutVoid())) &&
        FAILED(sink->QueryInterface(IID_IDispatch, dispatch.PutVoid())))
      return CONNECT_E_CANNOTCONNECT;
    *cookie = next_cookie_++;
    // Cookies count up from 1 and are not handed out again after Unadvise: with 1 and 2 given and
    // 1 dropped, the next is 3. Zero is left for failure.
    sinks_.push_back({*cookie, dispatch});
    return S_OK;
  }
  HRESULT Unadvise(DWORD cookie) override {
    for (auto it = sinks_.begin(); it != sinks_.end(); ++it) {
      if (it->cookie == cookie) {
        ComPtr<IDispatch> dropped = std::move(it->sink);  // released after the erase
        sinks_.erase(it);
        return S_OK;
      }
    }
    return CONNECT_E_NOCONNECTION;
  }
  HRESULT EnumConnections(IEnumConnections** out) override {
    if (out)
      *out = nullptr;
    return E_NOTIMPL;
  }

  REFIID iid() const { return iid_; }
  void Fire(DISPID id, std::vector<VARIANT>& args) {
    // The copy holds a reference to each sink, so Advise and Unadvise during Invoke cannot disturb
    // the loop. A sink removed meanwhile still gets this event; one added waits for the next.
    std::vector<ComPtr<IDispatch>> sinks;
    for (auto& entry : sinks_)
      sinks.push_back(entry.sink);
    // DISPPARAMS holds the arguments last one first.
    std::vector<VARIANT> reversed(args.rbegin(), args.rend());
    // The sinks share one argument array, so each sees what earlier ones wrote. Arguments {a, b,
    // c} are passed as {c, b, a}.
    for (auto& sink : sinks) {
      DISPPARAMS params{reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
      sink->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, nullptr, nullptr,
                   nullptr);
    }
    // Out arguments written by the sinks go back to the caller.
    std::copy(reversed.rbegin(), reversed.rend(), args.begin());
  }
  // The list is emptied before the sinks are released, so a sink that calls back while being
  // released finds no entries, and Advise fails with E_UNEXPECTED.
  void Detach() {
    container_ = nullptr;
    std::vector<Sink> dropped;
    dropped.swap(sinks_);
  }
  size_t size() const { return sinks_.size(); }

 private:
  struct Sink {
    DWORD cookie;
    ComPtr<IDispatch> sink;
  };
  Container* container_;
  IID iid_;
  DWORD next_cookie_ = 1;
  std::vector<Sink> sinks_;
};

HRESULT EventSource::Container::FindConnectionPoint(REFIID iid, IConnectionPoint** out) {
  if (!out)
    return E_POINTER;
  *out = nullptr;
  for (auto& point : source_->points_) {
    if (point->iid() == iid) {
      *out = point.Get();
      point->AddRef();
      return S_OK;
    }
  }
  return CONNECT_E_NOCONNECTION;
}

EventSource::EventSource(IUnknown* outer, std::vector<IID> interfaces)
    : container_(std::make_unique<Container>(this, outer)) {
  for (const IID& iid : interfaces)
    points_.push_back(MakeComObject<Point>(container_.get(), iid));
  RegisterHostFace(outer, IID_IConnectionPointContainer, container_.get());
}

// The face is revoked first, so the table stops handing out the container before it is freed.
// Points still held by clients then lose their pointer to it.
EventSource::~EventSource() {
  RevokeHostFace(container_->outer(), IID_IConnectionPointContainer, container_.get());
  DisconnectAll();
}

HRESULT EventSource::QueryContainer(void** out) {
  if (!out)
    return E_POINTER;
  *out = static_cast<IConnectionPointContainer*>(container_.get());
  container_->AddRef();
  return S_OK;
}

void EventSource::Fire(REFIID iid, DISPID id, std::vector<VARIANT> args) {
  // A sink may end the object, and this source with it, while it runs.
  std::vector<ComPtr<Point>> points = points_;
  // The copied references keep the points alive even if a sink destroys this source, so the loop
  // must not touch members.
  for (auto& point : points) {
    if (point->iid() == iid)
      point->Fire(id, args);
  }
}

void EventSource::DisconnectAll() {
  for (auto& point : points_)
    point->Detach();
}

size_t EventSource::SinkCount(REFIID iid) const {
  for (auto& point : points_) {
    if (point->iid() == iid)
      return point->size();
  }
  return 0;
}

void RegisterHostFace(IUnknown* identity, REFIID iid, IUnknown* face) {
  std::lock_guard<std::mutex> hold(RegistryLock());
  // Registering again for the same object and interface replaces the earlier face. No reference is
  // taken, so the owner must revoke the face before freeing it.
  Registry()[FaceKey{identity, iid}] = face;
}

void RevokeHostFace(IUnknown* identity, REFIID iid, IUnknown* face) {
  std::lock_guard<std::mutex> hold(RegistryLock());
  auto it = Registry().find(FaceKey{identity, iid});
  // The face must match, so a late revoke by an old owner leaves its replacement registered.
  if (it != Registry().end() && it->second == face)
    Registry().erase(it);
}

HRESULT QueryHostFace(IUnknown* identity, REFIID iid, void** out) {
  if (!out)
    return E_POINTER;
  *out = nullptr;
  // The mutex is not recursive: a face must answer its registered interface without coming back to
  // this table. The container does so, adding only a reference on the outer object.
  std::lock_guard<std::mutex> hold(RegistryLock());
  auto it = Registry().find(FaceKey{identity, iid});
  if (it == Registry().end())
    return E_NOINTERFACE;
  // Asked under the lock, so a face being revoked is not reached.
  return it->second->QueryInterface(iid, out);
}

}  // namespace ovp
