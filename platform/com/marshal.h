#pragma once

// Cross-apartment marshalling. An object belongs to the apartment of the
// thread that first hands it out (marshals it); another apartment reaches it
// only through a proxy. Every call on a proxy of a single-threaded
// apartment's object runs on that apartment's thread: it is sent to the
// apartment's hidden window, and the caller keeps serving the calls sent to
// its own thread while it waits, so two apartments calling each other never
// deadlock. Objects of the multithreaded apartment are free-threaded: their
// proxies call them directly. Interface results come back as proxies, and
// each apartment holds at most one proxy per object, so IUnknown identity
// holds. Once the owning apartment has ended (its last CoUninitialize, or its
// thread is gone) every call answers RPC_E_DISCONNECTED.
//
// A call to a single-threaded apartment whose thread does not take it within
// kCallTimeoutMs is withdrawn and answers RPC_E_TIMEOUT: the object's thread
// never runs it late. A call the thread has begun is waited for to its end,
// as it runs on the caller's arguments. After a time-out, calls to that
// apartment wait only kStalledCallTimeoutMs until it takes one again, so a
// stuck apartment costs each caller one full time-out, not one per call.
//
// Only interfaces with a registered proxy cross apartments; others answer
// E_NOINTERFACE, as an interface without a proxy does on the platform.

#include <atomic>
#include <functional>
#include <memory>

#include "platform/com/com_ptr.h"
#include "platform/com/variant.h"

constexpr HRESULT RPC_E_DISCONNECTED = static_cast<HRESULT>(0x80010108);
constexpr HRESULT RPC_E_WRONG_THREAD = static_cast<HRESULT>(0x8001010E);
constexpr HRESULT RPC_E_TIMEOUT = static_cast<HRESULT>(0x8001011F);

// {0000000C-0000-0000-C000-000000000046}
inline constexpr IID IID_IStream = {
    0x0000000c, 0x0000, 0x0000, {0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// A marshalled interface. Its bytes are read only by the unmarshalling
// calls, so no member beyond IUnknown is offered.
struct IStream : IUnknown {
  using Base = IUnknown;
  static constexpr const IID& kIid = IID_IStream;

 protected:
  ~IStream() = default;
};

// Marshals |object|'s |iid| from the calling thread's apartment into a new
// stream for one unmarshal in another apartment. Releasing the stream
// unused gives the reference back.
HRESULT CoMarshalInterThreadInterfaceInStream(REFIID iid, IUnknown* object, IStream** stream);
// Unmarshals the stream's interface into the calling apartment (the object
// itself in its own apartment, a proxy elsewhere) and releases the stream,
// whether or not that succeeds.
HRESULT CoGetInterfaceAndReleaseStream(IStream* stream, REFIID iid, void** out);

namespace ovp {

// How long a cross-apartment call waits for the object's thread to take it.
// A tab's thread stays away from its messages for one script run at most
// (the page's 5 s script limit) or a page fetch; twice the script limit lets
// a merely busy tab answer, and bounds what a stuck one costs the caller.
inline constexpr DWORD kCallTimeoutMs = 10'000;
// The wait for an apartment that let a call time out and has taken none
// since: long enough for a thread that still returns to its loop between
// script turns, short enough that a run of calls to a stuck one costs the
// caller a few frames each.
inline constexpr DWORD kStalledCallTimeoutMs = 100;

namespace internal {
class Stub;
struct ApartmentState;
}  // namespace internal
class ProxyManager;

// A counted claim on an object exported from its apartment: what a stream,
// the interface table and a call's interface arguments carry. Dropping it
// gives the claim back; the object is released on its own thread once no
// claim and no proxy is left.
class ObjRef {
 public:
  ObjRef() = default;
  ObjRef(const ObjRef& other);
  ObjRef& operator=(const ObjRef& other);
  ObjRef(ObjRef&& other) noexcept = default;
  ObjRef& operator=(ObjRef&& other) noexcept;
  ~ObjRef();

  explicit operator bool() const { return stub_ != nullptr; }

  // Exports |object| from the calling thread's apartment; a proxy exports
  // the object it stands for. Empty when |object| is null or the calling
  // thread has no apartment.
  static ObjRef Export(IUnknown* object);
  // |iid| of the object in the calling thread's apartment.
  HRESULT Import(REFIID iid, void** out) const;

 private:
  explicit ObjRef(std::shared_ptr<internal::Stub> stub);
  friend class ProxyManager;
  std::shared_ptr<internal::Stub> stub_;
};

// A VARIANT that crosses apartments: interface values travel as ObjRefs,
// every other value as it is (strings are process memory).
class VariantCarrier {
 public:
  VariantCarrier() = default;
  VariantCarrier(const VariantCarrier&) = delete;
  VariantCarrier& operator=(const VariantCarrier&) = delete;
  ~VariantCarrier();
  // Takes |value| over (leaving it empty).
  void Export(VARIANT* value);
  // Writes the value, as seen from the calling apartment, into |out|.
  HRESULT Import(VARIANT* out);

 private:
  VARIANT value_{};
  ObjRef object_;
  bool dispatch_ = false;
};

// The caller's side of one object in one apartment: its identity (the
// IUnknown it answers) and the interface proxies made for it.
class ProxyManager final : public IUnknown {
 public:
  HRESULT QueryInterface(REFIID iid, void** out) override;
  ULONG AddRef() override;
  ULONG Release() override;

  // Runs |call| on the object's thread and answers its result, or
  // RPC_E_DISCONNECTED when the object's apartment has ended, or
  // RPC_E_TIMEOUT when its thread did not take the call in time.
  HRESULT Call(const std::function<HRESULT()>& call);
  // The object's ObjRef, for passing it on.
  ObjRef Ref() const;

 private:
  friend class ObjRef;
  struct Entry;
  ProxyManager(std::shared_ptr<internal::Stub> stub,
               std::shared_ptr<internal::ApartmentState> apartment);
  ~ProxyManager();

  std::shared_ptr<internal::Stub> stub_;
  std::shared_ptr<internal::ApartmentState> apartment_;
  std::atomic<ULONG> refs_{1};
  std::unique_ptr<Entry> entries_;
};

// The base of the interface proxies: IUnknown goes to the manager, and
// Remote runs a call with the real interface on the object's thread.
class InterfaceProxyBase {
 public:
  virtual ~InterfaceProxyBase() = default;
};

template <typename I>
class InterfaceProxy : public I, public InterfaceProxyBase {
 public:
  InterfaceProxy(ProxyManager* manager, I* remote) : manager_(manager), remote_(remote) {}
  HRESULT QueryInterface(REFIID iid, void** out) override {
    return manager_->QueryInterface(iid, out);
  }
  ULONG AddRef() override { return manager_->AddRef(); }
  ULONG Release() override { return manager_->Release(); }

 protected:
  template <typename F>
  HRESULT Remote(F&& f) {
    return manager_->Call([&] { return f(remote_); });
  }
  // A call with one interface out parameter, which comes back as seen from
  // the calling apartment.
  template <typename J, typename F>
  HRESULT RemoteOut(J** out, F&& f) {
    return RemoteOutAs(J::kIid, reinterpret_cast<void**>(out), [&](I* remote, IUnknown** raw) {
      return f(remote, reinterpret_cast<J**>(raw));
    });
  }
  // The same for an out parameter whose interface is named by |iid|.
  template <typename F>
  HRESULT RemoteOutAs(REFIID iid, void** out, F&& f) {
    if (!out)
      return E_POINTER;
    *out = nullptr;
    ObjRef ref;
    HRESULT hr = Remote([&](I* remote) {
      IUnknown* raw = nullptr;
      HRESULT result = f(remote, &raw);
      if (raw) {
        ref = ObjRef::Export(raw);
        raw->Release();
      }
      return result;
    });
    if (ref) {
      HRESULT imported = ref.Import(iid, out);
      if (FAILED(imported) && SUCCEEDED(hr))
        hr = imported;
    }
    return hr;
  }
  // The interface as seen from the object's thread: call Get() there.
  template <typename J>
  class InArg {
   public:
    explicit InArg(J* value) : ref_(ObjRef::Export(value)) {}
    // Runs on the object's thread; null when no interface was given.
    ComPtr<J> Get() const {
      ComPtr<J> value;
      if (ref_)
        ref_.Import(J::kIid, value.PutVoid());
      return value;
    }

   private:
    ObjRef ref_;
  };

  ProxyManager* manager_;
  I* remote_;
};

// Makes the proxy of one interface; |remote| is the object's own interface,
// to be used only inside Remote.
using ProxyFactory = InterfaceProxyBase* (*)(ProxyManager* manager, void* remote,
                                             IUnknown** face);
void RegisterInterfaceProxy(REFIID iid, ProxyFactory factory);

template <typename Proxy, typename I>
InterfaceProxyBase* MakeInterfaceProxy(ProxyManager* manager, void* remote, IUnknown** face) {
  auto* proxy = new Proxy(manager, static_cast<I*>(remote));
  *face = static_cast<I*>(proxy);
  return proxy;
}

// Registers Proxy (an InterfaceProxy<I>) for I at load time.
template <typename Proxy, typename I>
struct ProxyRegistration {
  ProxyRegistration() { RegisterInterfaceProxy(I::kIid, &MakeInterfaceProxy<Proxy, I>); }
};

// True when |object| is a proxy (of an object in another apartment).
bool IsProxy(IUnknown* object);
// Objects exported from single-threaded apartments and not yet released.
long ExportedObjectCount();

namespace internal {
// Called by the apartment bookkeeping on the thread concerned.
void ApartmentStarted(bool single_threaded);
void ApartmentEnding();
}  // namespace internal

}  // namespace ovp
