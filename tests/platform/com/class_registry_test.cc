/*
 * Checks how CoCreateInstance finds a class. A factory registered by the host with
 * CoRegisterClassObject is tried first, then a library mapped with RegisterInprocServer. The
 * fixture puts the test thread in a single-threaded apartment, while the last test uses a bare
 * thread to show that creation is refused there. Registrations are undone within the test that
 * made them, because the tests share the same two class ids.
 */
#include "platform/com/class_registry.h"

#include <thread>

#include <gtest/gtest.h>

#include "platform/com/apartment.h"
#include "platform/com/com_object.h"
#include "platform/com/dispatch.h"

namespace {

// {3E2D7C51-0B7A-4E0F-8C34-6B51A8D0F001}
constexpr CLSID kHostClass = {
    0x3e2d7c51, 0x0b7a, 0x4e0f, {0x8c, 0x34, 0x6b, 0x51, 0xa8, 0xd0, 0xf0, 0x01}};
// The browser helper object's class id, served by the plug-in library.
constexpr CLSID kPluginClass = {
    0x0d14f886, 0x2047, 0x4760, {0xa5, 0xeb, 0x7e, 0x43, 0x77, 0x05, 0xf1, 0x6d}};

// Refuses the real work of IDispatch; what matters is that it answers the interface, which the
// library's helper object does not. That difference shows which server made an object.
class Thing : public ovp::ComObject<IDispatch> {
 public:
  HRESULT GetTypeInfoCount(UINT* count) override { *count = 0; return S_OK; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                 UINT*) override {
    return E_NOTIMPL;
  }
};

class ThingFactory : public ovp::ComObject<IClassFactory> {
 public:
  HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
    // Counted before the aggregation check, so refused requests count too.
    ++created;
    if (outer)
      return CLASS_E_NOAGGREGATION;
    // QueryInterface takes the caller's reference before the temporary pointer gives up its own.
    // If the interface is refused, the new object is destroyed at the end of the statement.
    return ovp::MakeComObject<Thing>()->QueryInterface(iid, out);
  }
  HRESULT LockServer(BOOL) override { return S_OK; }
  int created = 0;
};

struct ComThread : ::testing::Test {
  void SetUp() override { ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK); }
  void TearDown() override { CoUninitialize(); }
};

TEST_F(ComThread, HostRegisteredClassesAreCreatedUntilRevoked) {
  // Read before the block so that the comparison after it proves that the factory and the thing
  // are both gone, including the reference the registration may have held.
  long before = ovp::LiveComObjectCount();
  {
    ovp::ComPtr<ThingFactory> factory = ovp::MakeComObject<ThingFactory>();
    DWORD cookie = 0;
    ASSERT_EQ(CoRegisterClassObject(kHostClass, factory.Get(), CLSCTX_INPROC_SERVER,
                                    REGCLS_MULTIPLEUSE, &cookie),
              S_OK);
    ovp::ComPtr<IDispatch> thing;
    EXPECT_EQ(CoCreateInstance(kHostClass, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                               thing.PutVoid()),
              S_OK);
    EXPECT_TRUE(thing);
    EXPECT_EQ(factory->created, 1);
    EXPECT_EQ(CoRevokeClassObject(cookie), S_OK);
    // A cookie is good for one revocation.
    EXPECT_EQ(CoRevokeClassObject(cookie), CO_E_OBJNOTREG);
    // A non-null start value shows that a failed creation clears the result instead of leaving it
    // alone.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(CoCreateInstance(kHostClass, nullptr, CLSCTX_ALL, IID_IDispatch, &out),
              REGDB_E_CLASSNOTREG);
    EXPECT_EQ(out, nullptr);
  }
  EXPECT_EQ(ovp::LiveComObjectCount(), before);
}

TEST_F(ComThread, HostClassesComeBeforeInProcessServers) {
  ovp::RegisterInprocServer(kPluginClass, std::string(OV_LIB_DIR) + "/liborvella.so");
  ovp::ComPtr<IUnknown> from_library;
  ASSERT_EQ(CoCreateInstance(kPluginClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                             from_library.PutVoid()),
            S_OK);
  ovp::ComPtr<IDispatch> not_dispatch;
  // Confirms that the first object came from the library, since a Thing would have answered
  // IDispatch.
  EXPECT_EQ(from_library.As(&not_dispatch), E_NOINTERFACE) << "the library's helper object";

  ovp::ComPtr<ThingFactory> factory = ovp::MakeComObject<ThingFactory>();
  DWORD cookie;
  ASSERT_EQ(CoRegisterClassObject(kPluginClass, factory.Get(), CLSCTX_INPROC_SERVER,
                                  REGCLS_MULTIPLEUSE, &cookie),
            S_OK);
  ovp::ComPtr<IDispatch> from_host;
  EXPECT_EQ(CoCreateInstance(kPluginClass, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                             from_host.PutVoid()),
            S_OK);
  // The library is still mapped at this point, so a count of 1 shows that the host's factory took
  // precedence.
  EXPECT_EQ(factory->created, 1);
  CoRevokeClassObject(cookie);
  ovp::UnregisterInprocServer(kPluginClass);
}

TEST_F(ComThread, MissingLibrariesAndAggregationAreReported) {
  ovp::RegisterInprocServer(kHostClass, "/nowhere/libmissing.so");
  void* out = reinterpret_cast<void*>(1);
  EXPECT_EQ(CoCreateInstance(kHostClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &out),
            CO_E_DLLNOTFOUND);
  EXPECT_EQ(out, nullptr);
  // The first test expects REGDB_E_CLASSNOTREG for this class, so a mapping left behind could
  // change its answer when the tests run in another order.
  ovp::UnregisterInprocServer(kHostClass);

  ovp::RegisterInprocServer(kPluginClass, std::string(OV_LIB_DIR) + "/liborvella.so");
  // Any live object serves as the outer one; the request must be refused because an outer object
  // is given at all.
  ovp::ComPtr<Thing> outer = ovp::MakeComObject<Thing>();
  EXPECT_EQ(CoCreateInstance(kPluginClass, outer.Get(), CLSCTX_INPROC_SERVER, IID_IUnknown, &out),
            CLASS_E_NOAGGREGATION);
  ovp::UnregisterInprocServer(kPluginClass);
}

TEST(ClassRegistry, NeedsComOnTheCallingThread) {
  std::thread([] {
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(CoCreateInstance(kHostClass, nullptr, CLSCTX_ALL, IID_IUnknown, &out),
              CO_E_NOTINITIALIZED);
    EXPECT_EQ(out, nullptr);
  }).join();
}

}  // namespace
