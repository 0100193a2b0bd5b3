/*
 * Checks calls on COM objects from a thread other than the one that owns them. A Counter is made
 * on an ApartmentThread, marshalled into a stream or the global interface table, and unmarshalled
 * on the test thread as a CounterProxy, which sends each call back to the owner's message loop.
 * Counter refuses Add from a foreign thread, so a call that skipped marshalling fails visibly. The
 * tests also cover identity, release, ended apartments, nested calls and time-outs, the last under
 * a manual clock that must exist before the call it times.
 */
#include "platform/com/marshal.h"

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/com/apartment.h"
#include "platform/com/class_registry.h"
#include "platform/com/com_object.h"
#include "platform/com/dispatch.h"
#include "platform/com/global_interface_table.h"
#include "platform/com/object_site.h"
#include "platform/win32/sync.h"
#include "platform/win32/user.h"
#include "tests/support/manual_clock.h"
#include "tests/support/wait_deadline.h"

// A small interface of the tests, with a proxy, so objects can be called
// across threads.
// {8B2D0E71-4C5A-4F6E-9A3B-2E7D61C0F5A4}
inline constexpr IID IID_IOvCounter = {
    0x8b2d0e71, 0x4c5a, 0x4f6e, {0x9a, 0x3b, 0x2e, 0x7d, 0x61, 0xc0, 0xf5, 0xa4}};

struct IOvCounter : IUnknown {
  using Base = IUnknown;
  static constexpr const IID& kIid = IID_IOvCounter;
  virtual HRESULT Add(LONG amount, LONG* total) = 0;
  virtual HRESULT GetThread(DWORD* thread) = 0;
  virtual HRESULT GetChild(IOvCounter** child) = 0;
  // Asks |other| to Add |amount| and answers its total.
  virtual HRESULT AddThrough(IOvCounter* other, LONG amount, LONG* total) = 0;
  // Holds its thread until the test lets it go, then answers the total.
  virtual HRESULT Pause(LONG* total) = 0;

 protected:
  // Protected so that nobody deletes an object through the interface; lifetime goes through
  // Release.
  ~IOvCounter() = default;
};

namespace {

// Stands in for a Counter in other apartments. Each method wraps the call in a lambda that
// receives the real object, and the base class has it run on the owner's thread. A new method of
// IOvCounter needs an override here as well.
class CounterProxy final : public ovp::InterfaceProxy<IOvCounter> {
 public:
  using InterfaceProxy::InterfaceProxy;
  HRESULT Add(LONG amount, LONG* total) override {
    // The lambda captures the caller's stack by reference. That holds because the caller stays in
    // Remote until the call has ended or has been withdrawn without running.
    return Remote([&](IOvCounter* r) { return r->Add(amount, total); });
  }
  HRESULT GetThread(DWORD* thread) override {
    return Remote([&](IOvCounter* r) { return r->GetThread(thread); });
  }
  HRESULT GetChild(IOvCounter** child) override {
    // The raw child pointer belongs to the owner's apartment, so it goes through RemoteOut, which
    // hands the caller a proxy instead. Plain Remote would pass the bare pointer across threads.
    return RemoteOut(child, [&](IOvCounter* r, IOvCounter** raw) { return r->GetChild(raw); });
  }
  HRESULT AddThrough(IOvCounter* other, LONG amount, LONG* total) override {
    // Prepares the caller's object for use in the other apartment. Get is called inside the
    // lambda, hence on the owner's thread, and gives a pointer that thread may call.
    InArg<IOvCounter> arg(other);
    return Remote([&](IOvCounter* r) { return r->AddThrough(arg.Get().Get(), amount, total); });
  }
  HRESULT Pause(LONG* total) override {
    return Remote([&](IOvCounter* r) { return r->Pause(total); });
  }
};
// Constructed at namespace scope, so the proxy class is registered before the tests start.
ovp::ProxyRegistration<CounterProxy, IOvCounter> g_counter_proxy;

// Counts only destructions that happen on the thread that made the object. It is shared by the
// whole process, so a test compares it with an earlier reading.
std::atomic<int> g_destroyed_on_owner{0};
// The events of Counter::Pause, made by the test that uses it.
HANDLE g_pause_entered = nullptr;
HANDLE g_pause_release = nullptr;

class Counter final : public ovp::ComObject<IOvCounter> {
 public:
  // The constructing thread becomes the owner, so a test must make the object inside the apartment
  // it should belong to.
  Counter() : owner_(GetCurrentThreadId()) {}
  ~Counter() override {
    if (GetCurrentThreadId() == owner_)
      ++g_destroyed_on_owner;
  }
  HRESULT Add(LONG amount, LONG* total) override {
    // Turns a call that arrived without marshalling into an error the tests can see. GetThread has
    // no such check because it reports where it ran.
    if (GetCurrentThreadId() != owner_)
      return RPC_E_WRONG_THREAD;
    *total = (total_ += amount);
    return S_OK;
  }
  HRESULT GetThread(DWORD* thread) override {
    *thread = GetCurrentThreadId();
    return S_OK;
  }
  HRESULT GetChild(IOvCounter** child) override {
    // The child is made on first use, on the thread that runs the call, and then kept, so repeated
    // calls give the same object.
    if (!child_)
      child_ = ovp::MakeComObject<Counter>().Get();
    return child_.CopyTo(child);
  }
  HRESULT AddThrough(IOvCounter* other, LONG amount, LONG* total) override {
    if (!other)
      return E_POINTER;
    // When the caller lives in another apartment, other is a proxy here, and this call travels
    // back to the thread that is waiting for AddThrough.
    return other->Add(amount, total);
  }
  HRESULT Pause(LONG* total) override {
    // Signals that the call has begun, then blocks. The total is written only after the release,
    // so a caller that returned early would not see it.
    SetEvent(g_pause_entered);
    ovtest::WaitFor(g_pause_release, "the test to end the pause");
    *total = total_;
    return S_OK;
  }

 private:
  DWORD owner_;
  LONG total_ = 0;
  ovp::ComPtr<IOvCounter> child_;
};

// A single-threaded apartment on a thread of its own, running its message
// loop until it is stopped.
class ApartmentThread {
 public:
  static constexpr UINT kRunMessage = WM_APP + 7;

  // Returns once the thread has reported its id, or records a failure at the deadline.
  ApartmentThread() {
    std::promise<DWORD> started;
    auto id = started.get_future();
    thread_ = std::thread([this, &started] {
      CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
      MSG msg;
      PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);  // makes the queue
      // The id is handed out only after the queue exists, because PostThreadMessageW fails for a
      // thread that has none.
      started.set_value(GetCurrentThreadId());
      // GetMessageW answers 0 for WM_QUIT, which is how Stop ends the loop.
      while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        // Messages posted to the thread have no window. The test on hwnd keeps a window message
        // with the same number from being taken for a task.
        if (!msg.hwnd && msg.message == kRunMessage) {
          auto* task = reinterpret_cast<std::function<void()>*>(msg.lParam);
          (*task)();
          // The sender allocated the function and passed ownership along in lParam, so the loop
          // frees it after running it.
          delete task;
          continue;
        }
        DispatchMessageW(&msg);
      }
      // Skipping this lets a test end the thread with its apartment still initialised.
      if (uninitialize_)
        CoUninitialize();
    });
    if (id.wait_for(ovtest::kWaitDeadline) == std::future_status::ready)
      thread_id_ = id.get();
    else
      ADD_FAILURE() << "the apartment thread did not start";
  }
  ~ApartmentThread() { Stop(); }

  // Runs |task| on the thread without waiting for it.
  void Post(std::function<void()> task) {
    PostThreadMessageW(thread_id_, kRunMessage, 0,
                       reinterpret_cast<LPARAM>(new std::function<void()>(std::move(task))));
  }
  // Runs |task| on the thread and waits for it.
  void Run(std::function<void()> task) {
    // Shared, so a task that ends after the deadline still finds its promise.
    auto done = std::make_shared<std::promise<void>>();
    auto finished = done->get_future();
    PostThreadMessageW(thread_id_, kRunMessage, 0,
                       reinterpret_cast<LPARAM>(new std::function<void()>([task, done] {
                         task();
                         done->set_value();
                       })));
    // The wait is bounded so that a stuck apartment fails the test instead of hanging it.
    if (finished.wait_for(ovtest::kWaitDeadline) != std::future_status::ready)
      ADD_FAILURE() << "the apartment thread did not run the task";
  }
  void Stop(bool uninitialize = true) {
    // Allows a second call: a test may stop the thread itself, and the destructor then finds
    // nothing to join.
    if (!thread_.joinable())
      return;
    // Set before WM_QUIT is posted, since the thread reads it as soon as its loop ends.
    uninitialize_ = uninitialize;
    PostThreadMessageW(thread_id_, WM_QUIT, 0, 0);
    thread_.join();
  }
  DWORD id() const { return thread_id_; }

 private:
  std::thread thread_;
  DWORD thread_id_ = 0;
  bool uninitialize_ = true;
};

class MarshalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    // Read before the test body makes anything, as the baseline for leak checks.
    live_before_ = ovp::LiveComObjectCount();
  }
  void TearDown() override { CoUninitialize(); }

  // A counter made on |thread|, marshalled there into a stream.
  IStream* CounterStream(ApartmentThread& thread) {
    IStream* stream = nullptr;
    // The local pointer goes away when the task ends, so from then on the reference held by the
    // stream is what keeps the counter alive. The caller must unmarshal or release the stream.
    thread.Run([&] {
      auto counter = ovp::MakeComObject<Counter>();
      EXPECT_EQ(CoMarshalInterThreadInterfaceInStream(IID_IOvCounter, counter.Get(), &stream),
                S_OK);
    });
    return stream;
  }
  // A proxy of a counter made on |thread|, with |start| added through it.
  ovp::ComPtr<IOvCounter> RemoteCounter(ApartmentThread& thread, LONG start) {
    ovp::ComPtr<IOvCounter> counter;
    // Uses up the stream, so the proxy is what holds the counter afterwards.
    EXPECT_EQ(CoGetInterfaceAndReleaseStream(CounterStream(thread), IID_IOvCounter,
                                             counter.PutVoid()),
              S_OK);
    LONG total = 0;
    if (counter) {
      EXPECT_EQ(counter->Add(start, &total), S_OK);
    }
    return counter;
  }

  long live_before_ = 0;
};

// Drains this thread's messages, so releases posted here have run.
void Pump() {
  MSG msg;
  // Does not block: the loop stops as soon as the queue is empty.
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
    DispatchMessageW(&msg);
}

TEST_F(MarshalTest, StreamProxyRunsEachCallOnTheOwningThread) {
  ApartmentThread owner;
  ovp::ComPtr<IOvCounter> counter;
  ASSERT_EQ(CoGetInterfaceAndReleaseStream(CounterStream(owner), IID_IOvCounter,
                                           counter.PutVoid()),
            S_OK);
  EXPECT_TRUE(ovp::IsProxy(counter.Get()));
  DWORD thread = 0;
  ASSERT_EQ(counter->GetThread(&thread), S_OK);
  EXPECT_EQ(thread, owner.id());
  LONG total = 0;
  EXPECT_EQ(counter->Add(2, &total), S_OK);
  EXPECT_EQ(counter->Add(3, &total), S_OK);
  // 2 + 3 = 5 shows that both calls reached the same object and that its state lasted between
  // them.
  EXPECT_EQ(total, 5);
}

TEST_F(MarshalTest, InterfaceTableGivesTheSameAnswersAsTheOwner) {
  ApartmentThread owner;
  ovp::ComPtr<IGlobalInterfaceTable> table;
  ASSERT_EQ(CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr, CLSCTX_INPROC_SERVER,
                             IID_IGlobalInterfaceTable, table.PutVoid()),
            S_OK);
  DWORD cookie = 0;
  LONG owner_total = 0;
  owner.Run([&] {
    auto counter = ovp::MakeComObject<Counter>();
    counter->Add(10, &owner_total);
    ASSERT_EQ(table->RegisterInterfaceInGlobal(static_cast<IOvCounter*>(counter.Get()),
                                               IID_IOvCounter, &cookie),
              S_OK);
  });
  ovp::ComPtr<IOvCounter> here;
  ASSERT_EQ(table->GetInterfaceFromGlobal(cookie, IID_IOvCounter, here.PutVoid()), S_OK);
  LONG total = 0;
  ASSERT_EQ(here->Add(1, &total), S_OK);
  // The owner added 10 directly and the proxy added 1, so both work on one total, 11.
  EXPECT_EQ(total, owner_total + 1);
  // On its own thread the table gives the object itself, with the same state.
  owner.Run([&] {
    ovp::ComPtr<IOvCounter> own;
    ASSERT_EQ(table->GetInterfaceFromGlobal(cookie, IID_IOvCounter, own.PutVoid()), S_OK);
    EXPECT_FALSE(ovp::IsProxy(own.Get()));
    LONG again = 0;
    // Adding 0 reads the total without changing it.
    own->Add(0, &again);
    EXPECT_EQ(again, 11);
  });
  EXPECT_EQ(table->RevokeInterfaceFromGlobal(cookie), S_OK);
  // The cookie is dead after the first revocation, for revoking and for lookups alike.
  EXPECT_EQ(table->RevokeInterfaceFromGlobal(cookie), E_INVALIDARG);
  ovp::ComPtr<IOvCounter> gone;
  EXPECT_EQ(table->GetInterfaceFromGlobal(cookie, IID_IOvCounter, gone.PutVoid()), E_INVALIDARG);
}

TEST_F(MarshalTest, OneProxyPerObjectKeepsIdentity) {
  ApartmentThread owner;
  IStream* first = nullptr;
  IStream* second = nullptr;
  owner.Run([&] {
    auto counter = ovp::MakeComObject<Counter>();
    CoMarshalInterThreadInterfaceInStream(IID_IOvCounter, counter.Get(), &first);
    // The same object is marshalled under two interfaces, which must not give two proxies with
    // different identities.
    CoMarshalInterThreadInterfaceInStream(IID_IUnknown, counter.Get(), &second);
  });
  ovp::ComPtr<IOvCounter> a;
  ovp::ComPtr<IUnknown> b;
  ASSERT_EQ(CoGetInterfaceAndReleaseStream(first, IID_IOvCounter, a.PutVoid()), S_OK);
  ASSERT_EQ(CoGetInterfaceAndReleaseStream(second, IID_IUnknown, b.PutVoid()), S_OK);
  ovp::ComPtr<IUnknown> a_identity;
  a.As(&a_identity);
  // COM compares objects by their IUnknown pointer, so the two must be equal although they came
  // from separate streams.
  EXPECT_EQ(a_identity.Get(), b.Get());

  // Interface results come back as proxies, the same one each time.
  ovp::ComPtr<IOvCounter> child;
  ovp::ComPtr<IOvCounter> child_again;
  ASSERT_EQ(a->GetChild(child.Put()), S_OK);
  ASSERT_EQ(a->GetChild(child_again.Put()), S_OK);
  EXPECT_TRUE(ovp::IsProxy(child.Get()));
  EXPECT_EQ(child.Get(), child_again.Get());
  DWORD thread = 0;
  child->GetThread(&thread);
  EXPECT_EQ(thread, owner.id());
  ovp::ComPtr<IUnknown> unknown_face;
  EXPECT_EQ(b->QueryInterface(IID_IStream, unknown_face.PutVoid()), E_NOINTERFACE);
}

TEST_F(MarshalTest, SameApartmentUnmarshalGivesTheObjectItself) {
  auto counter = ovp::MakeComObject<Counter>();
  IStream* stream = nullptr;
  ASSERT_EQ(CoMarshalInterThreadInterfaceInStream(IID_IOvCounter, counter.Get(), &stream), S_OK);
  ovp::ComPtr<IOvCounter> back;
  ASSERT_EQ(CoGetInterfaceAndReleaseStream(stream, IID_IOvCounter, back.PutVoid()), S_OK);
  // The stream is read in the apartment that wrote it, so no proxy is needed and the pointer comes
  // back unchanged.
  EXPECT_EQ(back.Get(), static_cast<IOvCounter*>(counter.Get()));
}

TEST_F(MarshalTest, EndedApartmentAnswersDisconnected) {
  struct Case {
    const char* name;
    bool uninitialize;
  };
  // An apartment can end by its last CoUninitialize or simply because its thread exits. Proxies
  // must notice both.
  const Case cases[] = {{"last CoUninitialize", true}, {"thread ended without it", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ovp::ComPtr<IOvCounter> counter;
    {
      // The inner block ends the owner while the proxy outlives it.
      ApartmentThread owner;
      ASSERT_EQ(CoGetInterfaceAndReleaseStream(CounterStream(owner), IID_IOvCounter,
                                               counter.PutVoid()),
                S_OK);
      owner.Stop(c.uninitialize);
    }
    LONG total = 0;
    EXPECT_EQ(counter->Add(1, &total), RPC_E_DISCONNECTED);
    ovp::ComPtr<IOvCounter> child;
    EXPECT_EQ(counter->GetChild(child.Put()), RPC_E_DISCONNECTED);
    ovp::ComPtr<IDispatch> other;
    // The proxy has not been asked for this interface before, so it cannot answer alone, and the
    // lost connection is reported rather than E_NOINTERFACE.
    EXPECT_EQ(counter->QueryInterface(IID_IServiceProvider, other.PutVoid()),
              RPC_E_DISCONNECTED);
  }
  EXPECT_EQ(ovp::LiveComObjectCount(), live_before_);
}

TEST_F(MarshalTest, CallBackIntoAWaitingCallerCompletes) {
  // This thread calls the owner, which calls back into an object of this
  // thread while this thread waits for its answer.
  ApartmentThread owner;
  ovp::ComPtr<IOvCounter> remote;
  ASSERT_EQ(CoGetInterfaceAndReleaseStream(CounterStream(owner), IID_IOvCounter,
                                           remote.PutVoid()),
            S_OK);
  auto local = ovp::MakeComObject<Counter>();
  LONG total = 0;
  // If the waiting thread did not serve incoming calls, both threads would wait for each other.
  // S_OK also proves that the inner Add ran on this thread, since Counter refuses any other.
  ASSERT_EQ(remote->AddThrough(local.Get(), 4, &total), S_OK);
  EXPECT_EQ(total, 4);
  local->Add(0, &total);
  EXPECT_EQ(total, 4);  // the Add ran here, on the object's own thread
}

TEST_F(MarshalTest, ReleasingTheLastProxyReleasesTheObjectOnItsThread) {
  const int before = g_destroyed_on_owner;
  const long exported = ovp::ExportedObjectCount();
  {
    ApartmentThread owner;
    ovp::ComPtr<IOvCounter> counter;
    ASSERT_EQ(CoGetInterfaceAndReleaseStream(CounterStream(owner), IID_IOvCounter,
                                             counter.PutVoid()),
              S_OK);
    ovp::ComPtr<IOvCounter> child;
    counter->GetChild(child.Put());
    counter.Reset();
    child.Reset();
    // A stream dropped without unmarshalling gives its reference back too.
    CounterStream(owner)->Release();
    owner.Run([] {});  // the owner has swept its released objects
    owner.Run([] {});
    EXPECT_EQ(ovp::ExportedObjectCount(), exported);
  }
  // The three are the first counter, its child, and the counter in the dropped stream. Objects
  // destroyed on another thread would not be counted here.
  EXPECT_EQ(g_destroyed_on_owner, before + 3);
  EXPECT_EQ(ovp::LiveComObjectCount(), live_before_);
  Pump();
}

TEST_F(MarshalTest, UninitialisedThreadsCannotMarshal) {
  std::thread([] {
    // Making the object needs no apartment; marshalling it does, because a proxy needs an owner to
    // call back.
    auto counter = ovp::MakeComObject<Counter>();
    IStream* stream = nullptr;
    EXPECT_EQ(CoMarshalInterThreadInterfaceInStream(IID_IOvCounter, counter.Get(), &stream),
              CO_E_NOTINITIALIZED);
    EXPECT_EQ(stream, nullptr);
  }).join();
  // The other half: a stream written properly here is refused on a thread without COM.
  auto counter = ovp::MakeComObject<Counter>();
  IStream* stream = nullptr;
  ASSERT_EQ(CoMarshalInterThreadInterfaceInStream(IID_IOvCounter, counter.Get(), &stream), S_OK);
  std::thread([stream] {
    void* out = nullptr;
    EXPECT_EQ(CoGetInterfaceAndReleaseStream(stream, IID_IOvCounter, &out), CO_E_NOTINITIALIZED);
  }).join();
}

HANDLE NewEvent() {
  // Manual reset, initially unset. The owner waits on the release event at several points, so once
  // set it must stay set.
  return CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

// Until |release| is set, waits on the thread's queue without serving it.
// The wait returns when a call is sent to the thread.
bool WaitForASentCall(HANDLE release) {
  // With one handle, WAIT_OBJECT_0 means that release was set, and WAIT_OBJECT_0 + 1 means that a
  // message arrived. The wait only notices the sent call; it does not take it.
  return MsgWaitForMultipleObjects(1, &release, FALSE, INFINITE, QS_SENDMESSAGE) ==
         WAIT_OBJECT_0 + 1;
}

// The owner sees two calls arrive but takes neither. The first must time out after kCallTimeoutMs
// and the second after the shorter kStalledCallTimeoutMs, and neither may run later.
TEST_F(MarshalTest, ACallItsThreadDoesNotTakeIsWithdrawnAndTheNextWaitsLess) {
  ovtest::ManualClock clock;
  ApartmentThread owner;
  ovp::ComPtr<IOvCounter> counter = RemoteCounter(owner, 1);
  ASSERT_TRUE(counter);
  LONG total = 0;
  HANDLE holding = NewEvent(), first_arrived = NewEvent(), first_answered = NewEvent(),
         second_arrived = NewEvent(), release = NewEvent();
  // The owner stays away from its loop: it only notes each call sent to it.
  owner.Post([=] {
    SetEvent(holding);
    if (WaitForASentCall(release))
      SetEvent(first_arrived);
    // Waiting until the first call has been answered keeps it from being mistaken for the second.
    if (ovtest::WaitFor(first_answered, "the first call to be answered") &&
        WaitForASentCall(release))
      SetEvent(second_arrived);
    ovtest::WaitFor(release, "the test to release the owner");
  });
  ASSERT_TRUE(ovtest::WaitFor(holding, "the owner to hold its loop"));
  // Each call is given just its own time-out of clock once it is queued.
  std::atomic<bool> second_returned{false};
  bool needed_more_time = false;
  std::thread mover([&] {
    // The clock moves only once the call has reached the owner, so the time-out is already running
    // when its full length passes.
    if (ovtest::WaitFor(first_arrived, "the first call to reach the owner"))
      clock.AdvanceMillis(ovp::kCallTimeoutMs);
    if (ovtest::WaitFor(second_arrived, "the second call to reach the owner"))
      clock.AdvanceMillis(ovp::kStalledCallTimeoutMs);
    // If the short time-out is not enough, the full one is added after the deadline. The second
    // Add can then return, and the test fails with a message instead of hanging.
    ovtest::WaitDeadline deadline("the second call to time out");
    while (!second_returned && !deadline.expired())
      std::this_thread::yield();
    if (!second_returned) {
      needed_more_time = true;
      clock.AdvanceMillis(ovp::kCallTimeoutMs);
    }
  });
  EXPECT_EQ(counter->Add(10, &total), RPC_E_TIMEOUT);
  SetEvent(first_answered);
  EXPECT_EQ(counter->Add(100, &total), RPC_E_TIMEOUT);
  second_returned = true;
  // Joined before needed_more_time is read, because that flag is a plain bool written by the
  // mover.
  mover.join();
  EXPECT_FALSE(needed_more_time) << "a stalled apartment gets the short time-out";
  SetEvent(release);
  // Tasks run in order, so when this one has finished the holding task is over and the owner is
  // back at its loop.
  owner.Run([] {});
  // Back at its loop, the owner takes calls again; the withdrawn ones never ran.
  ASSERT_EQ(counter->Add(0, &total), S_OK);
  // The total is still the starting 1; had the withdrawn calls run late, it would be 1 + 10 + 100
  // = 111.
  EXPECT_EQ(total, 1);
  for (HANDLE h : {holding, first_arrived, first_answered, second_arrived, release})
    CloseHandle(h);
}

TEST_F(MarshalTest, ACallItsThreadHasBegunIsWaitedForPastTheTimeOut) {
  ovtest::ManualClock clock;
  ApartmentThread owner;
  ovp::ComPtr<IOvCounter> counter = RemoteCounter(owner, 3);
  ASSERT_TRUE(counter);
  // Both events must exist before the mover and Pause use them.
  g_pause_entered = NewEvent();
  g_pause_release = NewEvent();
  std::thread mover([&] {
    // Waits until the owner is inside Pause, so the clock passes the time-out while the call is
    // running rather than queued.
    if (ovtest::WaitFor(g_pause_entered, "the owner to begin the call"))
      clock.AdvanceMillis(2 * ovp::kCallTimeoutMs);
    // Set even if the wait above failed, so that the owner can leave Pause.
    SetEvent(g_pause_release);
  });
  // The owner writes |paused| when it ends the call, past the time-out.
  LONG paused = -1;
  // The owner writes through a pointer to this stack variable, so returning at the time-out would
  // leave it a dead address. The caller therefore waits, and gets S_OK and the total 3 despite
  // twice the time-out having passed.
  EXPECT_EQ(counter->Pause(&paused), S_OK);
  mover.join();
  EXPECT_EQ(paused, 3);
  // Closed only after Pause has returned and the mover has been joined, when no thread uses the
  // events any more.
  CloseHandle(g_pause_entered);
  CloseHandle(g_pause_release);
}

}  // namespace
