/*
 * Lets an interface pointer from one apartment be used in another. ObjRef::Export records the
 * object in a Stub of its apartment and counts a claim; ObjRef::Import gives the object itself in
 * that apartment and a ProxyManager elsewhere. The manager's Call runs a function on the object's
 * thread by sending a message to the apartment's window, or directly for the multithreaded
 * apartment. When the last claim goes, the object is released at once or by a sweep posted to its
 * thread. ApartmentStarted must have run on a thread before it exports its own objects or imports.
 */
#include "platform/com/marshal.h"

#include <map>
#include <mutex>
#include <vector>

#include "platform/com/com_object.h"
#include "platform/com/dispatch.h"
#include "platform/win32/sync.h"
#include "platform/win32/user.h"

namespace ovp {
namespace {

// {6A1E0C53-93D4-4F0B-9E2A-7C15D84B0E61}: answered by proxy managers only.
constexpr IID IID_IOvpProxyManager = {
    0x6a1e0c53, 0x93d4, 0x4f0b, {0x9e, 0x2a, 0x7c, 0x15, 0xd8, 0x4b, 0x0e, 0x61}};
// {2F7B94C1-0D6E-4A53-B8E4-3C9A51F27D08}: answered by our streams only.
constexpr IID IID_IOvpMarshalStream = {
    0x2f7b94c1, 0x0d6e, 0x4a53, {0xb8, 0xe4, 0x3c, 0x9a, 0x51, 0xf2, 0x7d, 0x08}};

constexpr UINT kCallMessage = WM_USER + 1;
// Posted, not sent, so a thread that drops a claim does not wait for the owner. It carries no
// stub: the sweep looks for unclaimed ones itself.
constexpr UINT kSweepMessage = WM_USER + 2;
constexpr char16_t kWindowClass[] = u"OvpApartmentWindow";

// Guards apartment tables, stub claims and proxy tables; nothing is called
// out of this file while it is held.
std::mutex& Lock() {
  // Not freed, so destructors that run late in a thread or the process can still lock it. The
  // mutex is not recursive: code that holds it must change claims directly instead of calling
  // AddClaim or DropClaim.
  static auto* lock = new std::mutex;
  return *lock;
}

// Counts Stub instances. A stub may outlive its object, because references and managers share
// ownership of it.
std::atomic<long> g_exported{0};

// GUID has no ordering of its own; a map needs only a consistent one, so raw bytes will do.
struct GuidLess {
  bool operator()(const GUID& a, const GUID& b) const {
    return std::memcmp(&a, &b, sizeof(GUID)) < 0;
  }
};

std::map<IID, ProxyFactory, GuidLess>& Factories() {
  static auto* factories = new std::map<IID, ProxyFactory, GuidLess>;
  return *factories;
}

// One call on its way to an object's thread, shared by the caller and that
// thread, so neither depends on the other's frame; the call message carries
// only its id. The fields below |call| are under Lock().
struct CallRecord {
  CallRecord() = default;
  CallRecord(const CallRecord&) = delete;
  CallRecord& operator=(const CallRecord&) = delete;
  ~CallRecord() {
    if (finished)
      CloseHandle(finished);
  }

  // Because this points at the caller's function, ProxyManager::Call must not return between
  // |taken| and |ran|.
  const std::function<HRESULT()>* call = nullptr;  // the caller's, valid while it waits
  bool taken = false;         // the object's thread has begun it
  bool ran = false;           // and ended it
  HRESULT result = S_OK;
  HANDLE finished = nullptr;  // made by a caller that waits past its time-out
};

// Ids count up and are not reused, so a message that arrives late cannot match a newer call.
uint64_t g_last_call = 0;  // under Lock()

}  // namespace

namespace internal {

struct ApartmentState {
  bool single_threaded = true;
  DWORD thread_id = 0;
  HWND window = nullptr;  // made by the first export, on the apartment's thread
  bool alive = true;
  // Keyed by the IUnknown pointer, so exporting two interfaces of one object finds one stub. The
  // stub's reference keeps that address from being reused while the entry stands.
  std::map<IUnknown*, std::shared_ptr<Stub>> stubs;  // by identity
  // These pointers are not counted; a manager takes itself out in ProxyManager::Release.
  std::map<Stub*, ProxyManager*> proxies;            // proxies living here
  // Calls sent to this apartment and not yet taken, by id.
  std::map<uint64_t, std::shared_ptr<CallRecord>> calls;
  // A call to it timed out and it has taken none since.
  bool stalled = false;
};

// Stands for one exported object. |connected| goes from true to false once; an object exported
// again after that gets a new stub. Owner and stub hold each other through shared_ptr until the
// stub leaves the owner's table.
class Stub {
 public:
  Stub(std::shared_ptr<ApartmentState> owner, ComPtr<IUnknown> identity)
      : owner(std::move(owner)), object(std::move(identity)) {
    ++g_exported;
  }
  ~Stub() { --g_exported; }

  // The object's |iid| interface, asked for on the object's thread and kept
  // for the proxies until the stub goes.
  HRESULT Face(REFIID iid, void** out) {
    std::lock_guard<std::mutex> hold(faces_lock);
    for (auto& [id, face] : faces) {
      if (id == iid) {
        *out = face.Get();
        return S_OK;
      }
    }
    if (!object)
      return RPC_E_DISCONNECTED;
    IUnknown* face = nullptr;
    HRESULT hr = object->QueryInterface(iid, reinterpret_cast<void**>(&face));
    if (FAILED(hr))
      return hr;
    ComPtr<IUnknown> held;
    // Takes over the reference QueryInterface gave. |out| receives the pointer uncounted, so it
    // stays valid only while |faces| keeps this entry.
    held.Attach(face);
    faces.emplace_back(iid, std::move(held));
    *out = face;
    return S_OK;
  }

  const std::shared_ptr<ApartmentState> owner;
  ComPtr<IUnknown> object;  // released on the owner's thread
  std::mutex faces_lock;
  std::vector<std::pair<IID, ComPtr<IUnknown>>> faces;
  // One for each ObjRef and each ProxyManager that refers to this stub.
  long claims = 0;         // under Lock()
  bool connected = true;   // under Lock()
};

}  // namespace internal

using internal::ApartmentState;
using internal::Stub;

namespace {

thread_local std::shared_ptr<ApartmentState> t_apartment;

void EndApartment(std::shared_ptr<ApartmentState> apartment, bool thread_exit);

// A thread that ends without its last CoUninitialize still ends its
// apartment, so its objects are released and callers see it disconnected.
struct ThreadExitGuard {
  ~ThreadExitGuard() {
    // The multithreaded apartment is left alone, since other threads share it. Moving the pointer
    // out first leaves this thread with no apartment while its objects are released, so they
    // cannot export into a dying one.
    if (t_apartment && t_apartment->single_threaded)
      EndApartment(std::move(t_apartment), true);
  }
};
thread_local ThreadExitGuard t_exit_guard;

// One state for all threads of this apartment. It has no window and is not ended by
// ApartmentEnding.
std::shared_ptr<ApartmentState> SharedMultithreadedApartment() {
  static auto* mta = [] {
    auto state = std::make_shared<ApartmentState>();
    state->single_threaded = false;
    return new std::shared_ptr<ApartmentState>(state);
  }();
  return *mta;
}

// Releases |stub|'s object when nothing claims it any more; on the owner's
// thread (any thread for the multithreaded apartment).
void ReleaseIfUnclaimed(const std::shared_ptr<Stub>& stub) {
  // Both locals are declared before the guards, so they are destroyed after the unlocks,
  // interfaces first and the identity last. A Release may run a destructor that drops other claims
  // and needs Lock() again.
  ComPtr<IUnknown> object;
  std::vector<std::pair<IID, ComPtr<IUnknown>>> faces;
  {
    std::lock_guard<std::mutex> hold(Lock());
    // Checked again here because an export may have claimed the stub since the caller saw it at
    // zero.
    if (stub->claims > 0 || !stub->connected)
      return;
    stub->connected = false;
    auto& stubs = stub->owner->stubs;
    auto it = stubs.find(stub->object.Get());
    if (it != stubs.end() && it->second == stub)
      stubs.erase(it);
    object = std::move(stub->object);
  }
  std::lock_guard<std::mutex> hold(stub->faces_lock);
  faces.swap(stub->faces);
}

// Collects first and releases afterwards: ReleaseIfUnclaimed takes Lock() itself and erases from
// the very map walked here.
void Sweep(ApartmentState* apartment) {
  std::vector<std::shared_ptr<Stub>> unclaimed;
  {
    std::lock_guard<std::mutex> hold(Lock());
    for (auto& [identity, stub] : apartment->stubs) {
      if (stub->claims == 0)
        unclaimed.push_back(stub);
    }
  }
  for (auto& stub : unclaimed)
    ReleaseIfUnclaimed(stub);
}

void AddClaim(Stub* stub) {
  std::lock_guard<std::mutex> hold(Lock());
  ++stub->claims;
}

// The last claim may go on any thread, but a single-threaded object must be released on its own.
// On that thread the release happens here; elsewhere the sweep message hands it over.
void DropClaim(const std::shared_ptr<Stub>& stub) {
  HWND window = nullptr;
  bool here = false;
  {
    std::lock_guard<std::mutex> hold(Lock());
    if (--stub->claims > 0 || !stub->connected)
      return;
    ApartmentState& owner = *stub->owner;
    // EndApartment releases the objects of an apartment that is no longer alive.
    if (!owner.alive)
      return;
    here = !owner.single_threaded || owner.thread_id == GetCurrentThreadId();
    window = owner.window;
  }
  if (here)
    ReleaseIfUnclaimed(stub);
  else if (window)
    PostMessageW(window, kSweepMessage, 0, 0);
}

LRESULT ApartmentWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == kCallMessage) {
    std::shared_ptr<CallRecord> record;
    {
      std::lock_guard<std::mutex> hold(Lock());
      if (ApartmentState* here = t_apartment.get()) {
        // Even a withdrawn call shows that the thread is taking messages again, so later callers
        // get the full time-out back.
        here->stalled = false;
        auto it = here->calls.find(static_cast<uint64_t>(lParam));
        if (it != here->calls.end()) {
          record = std::move(it->second);
          here->calls.erase(it);
          // From here on the caller can no longer withdraw the call and must wait for its end.
          record->taken = true;
        }
      }
    }
    if (!record)
      return 0;  // withdrawn by its caller, which has answered already
    const HRESULT result = (*record->call)();
    HANDLE finished = nullptr;
    {
      std::lock_guard<std::mutex> hold(Lock());
      record->result = result;
      record->ran = true;
      // Read under the same lock that sets |ran|: the caller either sees |ran| when it stores its
      // event, or stored the event in time for it to be set below. No wake-up is lost.
      finished = record->finished;
    }
    if (finished)
      SetEvent(finished);
    return 0;
  }
  if (msg == kSweepMessage) {
    if (t_apartment)
      Sweep(t_apartment.get());
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// The window belongs to the thread that creates it, so that thread receives its messages. The
// class is registered once for the process; the window has no size and is not shown.
HWND CreateApartmentWindow() {
  static std::once_flag registered;
  std::call_once(registered, [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = ApartmentWindowProc;
    wc.lpszClassName = kWindowClass;
    RegisterClassExW(&wc);
  });
  return CreateWindowExW(0, kWindowClass, u"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr,
                         nullptr);
}

ProxyManager* AsProxyManager(IUnknown* object) {
  void* out = nullptr;
  if (!object || FAILED(object->QueryInterface(IID_IOvpProxyManager, &out)))
    return nullptr;
  auto* manager = static_cast<ProxyManager*>(out);
  manager->Release();  // the caller holds |object|, which holds the manager
  return manager;
}

class MarshalStream final : public ComObject<IStream> {
 public:
  explicit MarshalStream(ObjRef ref) : ref_(std::move(ref)) {}
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (iid == IID_IOvpMarshalStream && out) {
      *out = this;
      AddRef();
      return S_OK;
    }
    return ComObject::QueryInterface(iid, out);
  }
  ObjRef Take() { return std::move(ref_); }

 private:
  ObjRef ref_;
};

// Marks the apartment dead and empties its tables under Lock(), so new exports and calls are
// refused before any object goes. Callers waiting on the destroyed window get RPC_E_DISCONNECTED.
void EndApartment(std::shared_ptr<ApartmentState> apartment, bool thread_exit) {
  std::map<IUnknown*, std::shared_ptr<Stub>> stubs;
  HWND window = nullptr;
  std::map<uint64_t, std::shared_ptr<CallRecord>> calls;
  {
    std::lock_guard<std::mutex> hold(Lock());
    apartment->alive = false;
    stubs.swap(apartment->stubs);
    calls.swap(apartment->calls);
    window = std::exchange(apartment->window, nullptr);
  }
  // The window goes first, so no call still waiting reaches a released
  // object; at thread exit the window layer has already destroyed it.
  if (window && !thread_exit)
    DestroyWindow(window);
  // Each pass drops its object with no lock held, since a Release may come back into this code.
  // Stubs still held by other apartments remain, but disconnected.
  for (auto& [identity, stub] : stubs) {
    ComPtr<IUnknown> object;
    {
      std::lock_guard<std::mutex> hold(Lock());
      stub->connected = false;
      object = std::move(stub->object);
    }
    std::vector<std::pair<IID, ComPtr<IUnknown>>> faces;
    {
      std::lock_guard<std::mutex> hold(stub->faces_lock);
      faces.swap(stub->faces);
    }
  }
}

}  // namespace

// ObjRef

ObjRef::ObjRef(std::shared_ptr<Stub> stub) : stub_(std::move(stub)) {}

ObjRef::ObjRef(const ObjRef& other) : stub_(other.stub_) {
  if (stub_)
    AddClaim(stub_.get());
}

// The new claim is added before the old one is dropped, so assigning a reference to itself cannot
// bring the count to zero.
ObjRef& ObjRef::operator=(const ObjRef& other) {
  ObjRef copy(other);
  std::swap(stub_, copy.stub_);
  return *this;
}

ObjRef& ObjRef::operator=(ObjRef&& other) noexcept {
  ObjRef moved(std::move(other));
  std::swap(stub_, moved.stub_);
  return *this;
}

ObjRef::~ObjRef() {
  if (stub_)
    DropClaim(stub_);
}

ObjRef ObjRef::Export(IUnknown* object) {
  if (!object)
    return {};
  // A proxy is exported as a reference to the original stub, so passing it on to a third apartment
  // does not build a proxy to a proxy.
  if (ProxyManager* manager = AsProxyManager(object))
    return manager->Ref();
  std::shared_ptr<ApartmentState> apartment = t_apartment;
  if (!apartment)
    return {};
  ComPtr<IUnknown> identity;
  if (FAILED(object->QueryInterface(IID_IUnknown, identity.PutVoid())) || !identity)
    return {};
  if (apartment->single_threaded && !apartment->window) {
    HWND window = CreateApartmentWindow();
    if (!window)
      return {};
    std::lock_guard<std::mutex> hold(Lock());
    apartment->window = window;
  }
  std::lock_guard<std::mutex> hold(Lock());
  if (!apartment->alive)
    return {};
  std::shared_ptr<Stub>& stub = apartment->stubs[identity.Get()];
  if (!stub)
    stub = std::make_shared<Stub>(apartment, identity);
  // Counted under the same lock as the lookup, so no sweep can release the stub in between. The
  // constructor below takes this claim over and adds none.
  ++stub->claims;
  return ObjRef(stub);
}

HRESULT ObjRef::Import(REFIID iid, void** out) const {
  if (!out)
    return E_POINTER;
  *out = nullptr;
  if (!stub_)
    return E_INVALIDARG;
  std::shared_ptr<ApartmentState> apartment = t_apartment;
  if (!apartment)
    return CO_E_NOTINITIALIZED;
  // Back in its own apartment the object is used directly, without a proxy.
  if (stub_->owner == apartment) {
    ComPtr<IUnknown> object;
    {
      std::lock_guard<std::mutex> hold(Lock());
      if (stub_->connected)
        object = stub_->object;
    }
    return object ? object->QueryInterface(iid, out) : RPC_E_DISCONNECTED;
  }
  ProxyManager* manager = nullptr;
  {
    std::lock_guard<std::mutex> hold(Lock());
    if (!stub_->connected || !stub_->owner->alive)
      return RPC_E_DISCONNECTED;
    auto it = apartment->proxies.find(stub_.get());
    if (it != apartment->proxies.end()) {
      // Reuse the manager unless its last reference is on its way out.
      ULONG refs = it->second->refs_.load();
      // Raises the count only from a non-zero value: 1 becomes 2 and the manager is reused. Zero
      // means its Release has begun and is about to delete it, so a new manager takes its place in
      // the table.
      while (refs && !it->second->refs_.compare_exchange_weak(refs, refs + 1)) {
      }
      if (refs)
        manager = it->second;
    }
    if (!manager) {
      // The manager's own claim, given back in its destructor.
      ++stub_->claims;
      manager = new ProxyManager(stub_, apartment);
      apartment->proxies[stub_.get()] = manager;
    }
  }
  // Done outside Lock(), because the query takes that lock itself and may have to call the
  // object's thread.
  HRESULT hr = manager->QueryInterface(iid, out);
  manager->Release();
  return hr;
}

// VariantCarrier

VariantCarrier::~VariantCarrier() {
  VariantClear(&value_);
}

// Takes the value over and leaves |value| empty. An interface becomes an ObjRef, so this must run
// in the apartment where the pointer is valid.
void VariantCarrier::Export(VARIANT* value) {
  VariantClear(&value_);
  if (value->vt == VT_DISPATCH || value->vt == VT_UNKNOWN) {
    dispatch_ = value->vt == VT_DISPATCH;
    object_ = ObjRef::Export(value->punkVal);
    value_.vt = value->vt;  // keeps a null interface null
    value_.punkVal = nullptr;
    VariantClear(value);
    return;
  }
  value_ = *value;
  // The contents were copied bit by bit; marking the source empty leaves one owner, so a string,
  // say, is freed once.
  value->vt = VT_EMPTY;
}

HRESULT VariantCarrier::Import(VARIANT* out) {
  VariantInit(out);
  if (object_) {
    void* face = nullptr;
    HRESULT hr = object_.Import(dispatch_ ? IID_IDispatch : IID_IUnknown, &face);
    if (FAILED(hr))
      return hr;
    out->vt = dispatch_ ? VT_DISPATCH : VT_UNKNOWN;
    out->punkVal = static_cast<IUnknown*>(face);
    value_.vt = VT_EMPTY;
    return S_OK;
  }
  *out = value_;
  value_.vt = VT_EMPTY;
  return S_OK;
}

// ProxyManager

struct ProxyManager::Entry {
  // |proxy| is owned and deleted with the manager; |face| is the interface pointer the factory
  // returned for it.
  struct Face {
    IID iid;
    InterfaceProxyBase* proxy;
    IUnknown* face;
  };
  std::mutex lock;
  std::vector<Face> faces;
};

ProxyManager::ProxyManager(std::shared_ptr<Stub> stub, std::shared_ptr<ApartmentState> apartment)
    : stub_(std::move(stub)), apartment_(std::move(apartment)), entries_(new Entry) {}

ProxyManager::~ProxyManager() {
  for (auto& face : entries_->faces)
    delete face.proxy;
  DropClaim(stub_);
}

// Looks for a proxy already made, then for a registered factory, and only then asks the real
// object on its thread. The interfaces handed out are counted on the manager, which keeps them all
// alive together.
HRESULT ProxyManager::QueryInterface(REFIID iid, void** out) {
  if (!out)
    return E_POINTER;
  *out = nullptr;
  if (iid == IID_IUnknown || iid == IID_IOvpProxyManager) {
    *out = static_cast<IUnknown*>(this);
    AddRef();
    return S_OK;
  }
  {
    std::lock_guard<std::mutex> hold(entries_->lock);
    for (auto& face : entries_->faces) {
      if (face.iid == iid) {
        *out = face.face;
        AddRef();
        return S_OK;
      }
    }
  }
  ProxyFactory factory = nullptr;
  {
    std::lock_guard<std::mutex> hold(Lock());
    auto it = Factories().find(iid);
    if (it != Factories().end())
      factory = it->second;
  }
  if (!factory)
    return E_NOINTERFACE;
  void* remote = nullptr;
  HRESULT hr = Call([&] { return stub_->Face(iid, &remote); });
  if (FAILED(hr))
    return hr;
  std::lock_guard<std::mutex> hold(entries_->lock);
  IUnknown* face = nullptr;
  // The entry lock was free during the remote call, so another thread may have added this
  // interface meanwhile; its proxy is used then.
  for (auto& existing : entries_->faces) {
    if (existing.iid == iid)
      face = existing.face;
  }
  if (!face) {
    InterfaceProxyBase* proxy = factory(this, remote, &face);
    entries_->faces.push_back({iid, proxy, face});
  }
  *out = face;
  AddRef();
  return S_OK;
}

ULONG ProxyManager::AddRef() {
  return ++refs_;
}

ULONG ProxyManager::Release() {
  ULONG left = --refs_;
  if (left)
    return left;
  {
    std::lock_guard<std::mutex> hold(Lock());
    auto it = apartment_->proxies.find(stub_.get());
    // Import may already have put a new manager in this slot after seeing the count at zero, and
    // that entry must stay.
    if (it != apartment_->proxies.end() && it->second == this)
      apartment_->proxies.erase(it);
  }
  delete this;
  return 0;
}

// Runs |call| where the object lives and returns its result. RPC_E_DISCONNECTED means the
// apartment or object is gone, RPC_E_TIMEOUT that the thread did not begin the call in time; in
// both cases |call| has not run.
HRESULT ProxyManager::Call(const std::function<HRESULT()>& call) {
  ApartmentState& owner = *stub_->owner;
  if (!owner.single_threaded || owner.thread_id == GetCurrentThreadId()) {
    {
      std::lock_guard<std::mutex> hold(Lock());
      if (!owner.alive || !stub_->connected)
        return RPC_E_DISCONNECTED;
    }
    return call();
  }
  auto record = std::make_shared<CallRecord>();
  record->call = &call;
  HWND window = nullptr;
  DWORD timeout = kCallTimeoutMs;
  uint64_t id = 0;
  {
    std::lock_guard<std::mutex> hold(Lock());
    if (!owner.alive || !stub_->connected)
      return RPC_E_DISCONNECTED;
    window = owner.window;
    if (owner.stalled)
      timeout = kStalledCallTimeoutMs;
    id = ++g_last_call;
    // Entered before the message is sent, since the window procedure finds the call by this id.
    owner.calls[id] = record;
  }
  // Sent, so the object's thread takes it even while it waits on a call of
  // its own; this thread serves the calls sent to it meanwhile.
  DWORD_PTR answer = 0;
  const bool answered =
      SendMessageTimeoutW(window, kCallMessage, 0, static_cast<LPARAM>(id), SMTO_NORMAL, timeout,
                          &answer) != 0;
  // Any other failure, such as a window destroyed during the wait, is reported as a disconnection.
  const bool timed_out = !answered && GetLastError() == ERROR_TIMEOUT;
  {
    std::lock_guard<std::mutex> hold(Lock());
    owner.calls.erase(id);
    if (!record->taken) {
      // Withdrawn: the object's thread will find nothing to run.
      if (timed_out && owner.alive)
        owner.stalled = true;
      return timed_out ? RPC_E_TIMEOUT : RPC_E_DISCONNECTED;
    }
    if (record->ran)
      return record->result;
  }
  // Begun but not ended when the time-out passed: it runs on |call| and the
  // caller's arguments, so it is waited for, still serving sent calls.
  HANDLE finished = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  bool ran = false;
  {
    std::lock_guard<std::mutex> hold(Lock());
    // Stored and |ran| read under one lock: a call that ended earlier is seen here, and one that
    // ends later finds the event.
    record->finished = finished;  // closed with the record
    ran = record->ran;
  }
  while (!ran && MsgWaitForMultipleObjects(1, &finished, FALSE, INFINITE, QS_SENDMESSAGE) !=
                     WAIT_OBJECT_0) {
    MSG msg;
    // Peeking delivers messages sent from other threads, which lets them call into this one, and
    // leaves posted messages in the queue.
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
  }
  std::lock_guard<std::mutex> hold(Lock());
  return record->result;
}

ObjRef ProxyManager::Ref() const {
  // The private constructor does not count, so the claim is added first.
  AddClaim(stub_.get());
  return ObjRef(stub_);
}

// A later registration for the same |iid| replaces the earlier one; proxies already made are kept.
void RegisterInterfaceProxy(REFIID iid, ProxyFactory factory) {
  std::lock_guard<std::mutex> hold(Lock());
  Factories()[iid] = factory;
}

bool IsProxy(IUnknown* object) {
  return AsProxyManager(object) != nullptr;
}

long ExportedObjectCount() {
  return g_exported.load();
}

namespace internal {

void ApartmentStarted(bool single_threaded) {
  (void)t_exit_guard;  // makes the guard live for this thread
  if (!single_threaded) {
    t_apartment = SharedMultithreadedApartment();
    return;
  }
  auto apartment = std::make_shared<ApartmentState>();
  apartment->thread_id = GetCurrentThreadId();
  t_apartment = std::move(apartment);
}

void ApartmentEnding() {
  // Moved out first, so the thread has no apartment while its objects are being released.
  std::shared_ptr<ApartmentState> apartment = std::move(t_apartment);
  if (apartment && apartment->single_threaded)
    EndApartment(std::move(apartment), false);
}

}  // namespace internal
}  // namespace ovp

using ovp::ObjRef;

// Must run in the object's own apartment. The stream holds a claim, so the object stays alive
// until the stream is unmarshalled or released, even if the caller drops its own reference.
HRESULT CoMarshalInterThreadInterfaceInStream(REFIID iid, IUnknown* object, IStream** stream) {
  if (!stream)
    return E_POINTER;
  *stream = nullptr;
  if (!object)
    return E_INVALIDARG;
  if (!ovp::t_apartment)
    return CO_E_NOTINITIALIZED;
  ovp::ComPtr<IUnknown> face;
  HRESULT hr = object->QueryInterface(iid, face.PutVoid());
  if (FAILED(hr))
    return hr;
  ObjRef ref = ObjRef::Export(face.Get());
  if (!ref)
    return E_UNEXPECTED;
  *stream = ovp::MakeComObject<ovp::MarshalStream>(std::move(ref)).Detach();
  return S_OK;
}

// Once the arguments pass the null checks, the caller's stream reference is consumed, whether or
// not the import succeeds.
HRESULT CoGetInterfaceAndReleaseStream(IStream* stream, REFIID iid, void** out) {
  if (!out)
    return E_POINTER;
  *out = nullptr;
  if (!stream)
    return E_INVALIDARG;
  void* raw = nullptr;
  HRESULT hr = stream->QueryInterface(ovp::IID_IOvpMarshalStream, &raw);
  if (FAILED(hr)) {
    stream->Release();
    return E_INVALIDARG;
  }
  auto* ours = static_cast<ovp::MarshalStream*>(raw);
  // Taken out before the stream goes, so the claim outlives it until Import is done. A stream
  // already emptied answers E_UNEXPECTED.
  ObjRef ref = ours->Take();
  ours->Release();
  stream->Release();
  return ref ? ref.Import(iid, out) : E_UNEXPECTED;
}
