/*
 * Checks how a COM event source numbers its sinks, calls them in order and lets them go. The
 * fixture holds one source, three recording sinks and the journal those sinks share. A typical
 * test takes the connection point from the source, advises sinks, fires an event and compares the
 * journal with the entries it expects. The sinks check the other Invoke arguments themselves, so a
 * fired event also tests the shape of the call. After a test the count of live COM objects must be
 * back where it started, so a leaked reference fails the test that leaked it.
 */
#include "src/ie/dispatch_event_obj.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/com/bstr.h"
#include "platform/com/com_object.h"
#include "tests/src/ie/feed_holder.h"

namespace {

using ovtest::FeedHolder;

// An event sink that writes down every event it gets.
class RecordingSink : public ovp::ComObject<IDispatch> {
 public:
  // The journal is borrowed, not owned, so it must outlive the last event sent to this sink.
  // Several sinks may write to one journal, which is what makes the order between them visible.
  explicit RecordingSink(std::string name, std::vector<std::string>* journal)
      : name_(std::move(name)), journal_(journal) {}
  HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params,
                 VARIANT* result, EXCEPINFO* exception, UINT* arg_error) override {
    // An entry is the sink's name, the event id and, for a single text argument, the text: event 2
    // with "#feed" on sink a gives "a:2:#feed".
    std::string entry = name_ + ":" + std::to_string(id);
    if (params->cArgs == 1 && params->rgvarg[0].vt == VT_BSTR) {
      std::u16string text = ovp::BstrToU16String(params->rgvarg[0].bstrVal);
      // Each UTF-16 unit is narrowed to one char, which keeps the text intact for ASCII, so events
      // fired at this sink should carry ASCII text.
      entry += ":" + std::string(text.begin(), text.end());
    }
    EXPECT_EQ(iid, IID_NULL);
    EXPECT_EQ(lcid, LOCALE_USER_DEFAULT);
    EXPECT_EQ(flags, DISPATCH_METHOD);
    EXPECT_EQ(result, nullptr);
    EXPECT_EQ(exception, nullptr);
    EXPECT_EQ(arg_error, nullptr);
    // The entry is written before the callback runs, so the journal shows the event even if the
    // callback disconnects this sink.
    journal_->push_back(entry);
    if (on_event)
      on_event();
    return E_FAIL;  // ignored by the source
  }
  // Empty unless a test sets it; it lets a test act on the source in the middle of a delivery.
  std::function<void()> on_event;

 private:
  std::string name_;
  std::vector<std::string>* journal_;
};

// A sink without IDispatch.
class PlainSink : public ovp::ComObject<IObjectWithSite> {
 public:
  HRESULT SetSite(IUnknown*) override { return S_OK; }
  HRESULT GetSite(REFIID, void**) override { return E_FAIL; }
};

struct EventFixture : ::testing::Test {
  // The references are dropped here because the fixture's members are destroyed after TearDown,
  // too late for the count below. Smart pointers local to a test body are already gone by now.
  void TearDown() override {
    holder.Reset();
    a.Reset();
    b.Reset();
    c.Reset();
    EXPECT_EQ(ovp::LiveComObjectCount(), before) << "every reference was given back";
  }
  ovp::ComPtr<IConnectionPoint> Point() {
    ovp::ComPtr<IConnectionPointContainer> container;
    EXPECT_EQ(holder.As(&container), S_OK);
    ovp::ComPtr<IConnectionPoint> point;
    EXPECT_EQ(container->FindConnectionPoint(lumetra::DIID_DOrvellaEvents, point.Put()), S_OK);
    return point;
  }
  // Fires an event with one unnamed text argument. The text belongs to this method and is freed
  // after FireEvent returns, so a sink that wants to keep it must copy it.
  void Fire(DISPID id, const char16_t* text) {
    VARIANT arg;
    VariantInit(&arg);
    arg.vt = VT_BSTR;
    arg.bstrVal = SysAllocString(text);
    DISPPARAMS params{&arg, nullptr, 1, 0};
    holder->FireEvent(id, &params);
    VariantClear(&arg);
  }

  long before = ovp::LiveComObjectCount();  // first, before the objects below
  std::vector<std::string> journal;
  ovp::ComPtr<FeedHolder> holder{new FeedHolder};
  ovp::ComPtr<RecordingSink> a = ovp::MakeComObject<RecordingSink>("a", &journal);
  ovp::ComPtr<RecordingSink> b = ovp::MakeComObject<RecordingSink>("b", &journal);
  ovp::ComPtr<RecordingSink> c = ovp::MakeComObject<RecordingSink>("c", &journal);
};

TEST_F(EventFixture, CookiesCountFromOneAndTheLastIsGivenAgain) {
  ovp::ComPtr<IConnectionPoint> point = Point();
  DWORD ca = 0, cb = 0, again = 0;
  ASSERT_EQ(point->Advise(a.Get(), &ca), S_OK);
  ASSERT_EQ(point->Advise(b.Get(), &cb), S_OK);
  EXPECT_EQ(ca, 1u);
  EXPECT_EQ(cb, 2u);
  EXPECT_EQ(point->Unadvise(2), S_OK);
  // With a on 1 and b on 2, dropping 2 frees the highest cookie and c receives 2 again. Cookie 0
  // is never handed out and 3 was not reached, so both are refused below.
  ASSERT_EQ(point->Advise(c.Get(), &again), S_OK);
  EXPECT_EQ(again, 2u);
  EXPECT_EQ(point->Unadvise(0), CONNECT_E_NOCONNECTION);
  EXPECT_EQ(point->Unadvise(3), CONNECT_E_NOCONNECTION);
  EXPECT_EQ(holder->sink_count(), 2u);
}

TEST_F(EventFixture, EventsReachTheSinksInAdviseOrder) {
  ovp::ComPtr<IConnectionPoint> point = Point();
  DWORD cookie;
  point->Advise(a.Get(), &cookie);
  point->Advise(b.Get(), &cookie);
  Fire(lumetra::DISPID_ONFEEDCHANGED, u"#feed");
  // Null parameters stand for an event without arguments. The sink reads cArgs without a null
  // test, so the source has to hand it a parameter block even here; the entries are then "a:1" and
  // "b:1".
  holder->FireEvent(lumetra::DISPID_ONEMBEDINITIALIZED, nullptr);
  EXPECT_EQ(journal, (std::vector<std::string>{"a:2:#feed", "b:2:#feed", "a:1", "b:1"}));
}

// A cookie stays with its sink: unadvising an earlier sink does not move
// the later ones onto other cookies.
TEST_F(EventFixture, UnadvisingAnEarlierSinkKeepsTheOthersCookies) {
  ovp::ComPtr<IConnectionPoint> point = Point();
  DWORD ca, cb, cc;
  point->Advise(a.Get(), &ca);
  point->Advise(b.Get(), &cb);
  EXPECT_EQ(point->Unadvise(ca), S_OK);
  point->Advise(c.Get(), &cc);
  // The freed cookie may or may not be used again; what matters is that c does not share b's, or
  // the next Unadvise could remove the wrong sink.
  EXPECT_NE(cc, cb);
  EXPECT_EQ(point->Unadvise(cb), S_OK);
  Fire(lumetra::DISPID_ONFEEDREDIRECTED, u"x");
  EXPECT_EQ(journal, (std::vector<std::string>{"c:4:x"}));
  EXPECT_EQ(point->Unadvise(cc), S_OK);
  EXPECT_EQ(holder->sink_count(), 0u);
}

TEST_F(EventFixture, ASinkMayUnadviseWhileHandlingAnEvent) {
  ovp::ComPtr<IConnectionPoint> point = Point();
  DWORD ca, cb;
  point->Advise(a.Get(), &ca);
  point->Advise(b.Get(), &cb);
  // The sink list changes while the source is delivering, and b must still get "guid" after a has
  // left. The lambda borrows the test's locals, so no event may be fired after the test body ends.
  a->on_event = [&] { point->Unadvise(ca); };
  Fire(lumetra::DISPID_ONSELECTEDITEMCHANGED, u"guid");
  Fire(lumetra::DISPID_ONSELECTEDITEMCHANGED, u"next");
  EXPECT_EQ(journal,
            (std::vector<std::string>{"a:5:guid", "b:5:guid", "b:5:next"}));
}

TEST_F(EventFixture, SinksMustAnswerDispatch) {
  ovp::ComPtr<IConnectionPoint> point = Point();
  ovp::ComPtr<PlainSink> plain = ovp::MakeComObject<PlainSink>();
  // A value that no call here would hand out, to show that a refused Advise leaves the cookie
  // alone.
  DWORD cookie = 7;
  EXPECT_EQ(point->Advise(plain.Get(), &cookie), E_NOINTERFACE);
  EXPECT_EQ(cookie, 7u);
  EXPECT_EQ(point->Advise(nullptr, &cookie), E_POINTER);
}

TEST_F(EventFixture, SinksStillAdvisedAreReleasedWithTheSource) {
  ovp::ComPtr<IConnectionPoint> point = Point();
  DWORD cookie;
  point->Advise(a.Get(), &cookie);
  point.Reset();
  holder.Reset();
  // AddRef returns the new count: the fixture's reference plus this one makes 2. A source that
  // kept its sink would make it 3.
  EXPECT_EQ(a->AddRef(), 2u);
  a->Release();
}

TEST_F(EventFixture, OneConnectionPointForTheEventsOrDispatch) {
  ovp::ComPtr<IConnectionPointContainer> container;
  ASSERT_EQ(holder.As(&container), S_OK);
  ovp::ComPtr<IConnectionPoint> by_events, by_dispatch, other;
  EXPECT_EQ(container->FindConnectionPoint(lumetra::DIID_DOrvellaEvents, by_events.Put()), S_OK);
  EXPECT_EQ(container->FindConnectionPoint(IID_IDispatch, by_dispatch.Put()), S_OK);
  EXPECT_EQ(by_events.Get(), by_dispatch.Get());
  EXPECT_EQ(container->FindConnectionPoint(IID_IPropertyNotifySink, other.Put()), E_NOINTERFACE);
  EXPECT_EQ(other.Get(), nullptr);
  // The start value is neither null nor a usable pointer, so the null found afterwards must have
  // been written by the failing call.
  IEnumConnectionPoints* points = reinterpret_cast<IEnumConnectionPoints*>(1);
  EXPECT_EQ(container->EnumConnectionPoints(&points), E_NOTIMPL);
  EXPECT_EQ(points, nullptr);

  IID iid;
  EXPECT_EQ(by_events->GetConnectionInterface(&iid), S_OK);
  EXPECT_EQ(iid, lumetra::DIID_DOrvellaEvents);
  ovp::ComPtr<IConnectionPointContainer> back;
  EXPECT_EQ(by_events->GetConnectionPointContainer(back.Put()), S_OK);
  EXPECT_EQ(back.Get(), container.Get());
  IEnumConnections* connections = reinterpret_cast<IEnumConnections*>(1);
  EXPECT_EQ(by_events->EnumConnections(&connections), E_NOTIMPL);
  EXPECT_EQ(connections, nullptr);

  // The connection point is reached only through the container.
  ovp::ComPtr<IConnectionPoint> queried;
  EXPECT_EQ(holder.As(&queried), E_NOINTERFACE);
}

TEST_F(EventFixture, ClassInformationNamesTheControlAndItsEvents) {
  ovp::ComPtr<IProvideClassInfo2> info;
  ASSERT_EQ(holder.As(&info), S_OK);
  GUID events;
  EXPECT_EQ(info->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &events), S_OK);
  EXPECT_EQ(events, lumetra::DIID_DOrvellaEvents);
  EXPECT_EQ(info->GetGUID(2, &events), E_INVALIDARG);
  ovp::ComPtr<ITypeInfo> coclass;
  ASSERT_EQ(info->GetClassInfo(coclass.Put()), S_OK);
  TYPEATTR* attr;
  ASSERT_EQ(coclass->GetTypeAttr(&attr), S_OK);
  EXPECT_EQ(attr->guid, lumetra::CLSID_OrvellaControl);
  EXPECT_EQ(attr->typekind, TKIND_COCLASS);
  coclass->ReleaseTypeAttr(attr);
  // The older base interface has an id of its own, so QueryInterface must answer it separately
  // from IProvideClassInfo2.
  ovp::ComPtr<IProvideClassInfo> plain;
  EXPECT_EQ(holder.As(&plain), S_OK);
}

}  // namespace
