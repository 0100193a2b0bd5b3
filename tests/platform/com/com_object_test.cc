/*
 * Checks the reference-counted object base and its smart pointer. An object with two interfaces is
 * queried through each of them, then handed around by copy, move, detach and attach. The
 * process-wide count of live objects is compared before and after each inner block, so a lost or
 * surplus reference shows up as a difference.
 */
#include "platform/com/com_object.h"

#include <gtest/gtest.h>

#include "platform/com/dispatch.h"

namespace {

// {6F1C1B0E-3D0A-4C55-9D1B-2E6A0F6C7A11}
constexpr IID IID_ITestCounter = {
    0x6f1c1b0e, 0x3d0a, 0x4c55, {0x9d, 0x1b, 0x2e, 0x6a, 0x0f, 0x6c, 0x7a, 0x11}};

struct ITestCounter : IUnknown {
  using Base = IUnknown;
  static constexpr const IID& kIid = IID_ITestCounter;
  virtual int Next() = 0;
};

// Both bases derive from IUnknown, so the object contains two IUnknown subobjects at different
// addresses. QueryInterface has to settle on one of them for COM identity to hold.
class Counter : public ovp::ComObject<ITestCounter, IClassFactory> {
 public:
  int Next() override { return ++n_; }
  HRESULT CreateInstance(IUnknown*, REFIID, void**) override { return E_NOTIMPL; }
  HRESULT LockServer(BOOL) override { return E_NOTIMPL; }

 private:
  int n_ = 0;
};

TEST(ComObject, AnswersItsInterfacesAndCountsReferences) {
  long before = ovp::LiveComObjectCount();
  {
    ovp::ComPtr<Counter> counter = ovp::MakeComObject<Counter>();
    EXPECT_EQ(ovp::LiveComObjectCount(), before + 1);
    ovp::ComPtr<ITestCounter> as_counter;
    ASSERT_EQ(counter.As(&as_counter), S_OK);
    EXPECT_EQ(as_counter->Next(), 1);
    ovp::ComPtr<IClassFactory> as_factory;
    ASSERT_EQ(counter.As(&as_factory), S_OK);
    ovp::ComPtr<IUnknown> a, b;
    ASSERT_EQ(as_counter.As(&a), S_OK);
    ASSERT_EQ(as_factory.As(&b), S_OK);
    EXPECT_EQ(a.Get(), b.Get()) << "one identity whichever interface asks";
    ovp::ComPtr<IDispatch> none;
    EXPECT_EQ(counter.As(&none), E_NOINTERFACE);
    EXPECT_EQ(none.Get(), nullptr);
  }
  EXPECT_EQ(ovp::LiveComObjectCount(), before);
}

TEST(ComPtr, CopiesMovesAndDetaches) {
  long before = ovp::LiveComObjectCount();
  {
    ovp::ComPtr<Counter> a = ovp::MakeComObject<Counter>();
    ovp::ComPtr<Counter> b = a;
    ovp::ComPtr<Counter> c = std::move(b);
    EXPECT_EQ(b.Get(), nullptr);
    EXPECT_EQ(c, a);
    // Detach gives up the pointer without releasing it and Attach adopts it without adding a
    // reference, so the pair leaves the count unchanged.
    Counter* raw = c.Detach();
    EXPECT_EQ(c.Get(), nullptr);
    ovp::ComPtr<Counter> d;
    d.Attach(raw);
    ITestCounter* out = nullptr;
    ovp::ComPtr<ITestCounter>(d.Get()).CopyTo(&out);
    // The temporary pointer has gone by now, leaving a, d and out: three references, so this
    // release answers 2.
    EXPECT_EQ(out->Release(), 2u);  // a and d remain
    a = nullptr;
    EXPECT_EQ(ovp::LiveComObjectCount(), before + 1);
  }
  EXPECT_EQ(ovp::LiveComObjectCount(), before);
}

}  // namespace
