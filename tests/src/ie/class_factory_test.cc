/*
 * Tests the COM side of the plug-in library, mostly through its exported DllGetClassObject: the
 * entry hands out a class factory, and the factory creates an object that answers certain
 * interfaces. Several tests compare LiveComObjectCount before and after, so a leaked factory or
 * object shows as a difference even when the result codes are right. Others reach a class through
 * CoCreateInstance, build a factory directly, or check the module handle and its lock.
 */
#include "src/ie/class_factory.h"

#include <dlfcn.h>

#include <string>

#include <gtest/gtest.h>

#include "common/class_ids.h"
#include "platform/com/apartment.h"
#include "platform/com/bstr.h"
#include "platform/com/class_registry.h"
#include "platform/com/com_object.h"
#include "platform/com/connection_point.h"
#include "platform/com/object_site.h"
#include "platform/com/ole_command_target.h"
#include "platform/win32/module.h"
#include "src/ie/dll_module.h"
#include "src/ie/thread_queue_ie.h"
#include "src/ie/type_library.h"
#include "tests/support/run_until_idle.h"

namespace {

// dlsym returns an untyped pointer, so nothing checks this signature against the exported
// function; the two must be kept in step by hand.
typedef HRESULT (*DllGetClassObjectFn)(REFCLSID, REFIID, LPVOID*);

// The entry as the browser reaches it: through the loaded library.
DllGetClassObjectFn LoadedEntry() {
  std::string path = std::string(OV_LIB_DIR) + "/liborvella.so";
  // RTLD_NOW resolves the library's functions at once, so an unresolved one fails here with a
  // message from dlerror and not in the middle of a test. The handle is not closed, which keeps
  // the returned function pointer valid.
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  EXPECT_NE(module, nullptr) << dlerror();
  return module ? reinterpret_cast<DllGetClassObjectFn>(dlsym(module, "DllGetClassObject"))
                : nullptr;
}

struct ServedClass {
  const char* name;
  CLSID clsid;
};

const ServedClass kServed[] = {
    {"browser helper object", lumetra::CLSID_LumetraBho},
    {"scripting context", lumetra::CLSID_OrvellaContext},
    {"toolbar launch-button handler", lumetra::CLSID_LaunchButtonHandler},
    {"ActiveX control", lumetra::CLSID_OrvellaActiveX},
};

TEST(ClassFactory, EachServedClassHasItsOwnNewFactory) {
  // LoadedEntry gives null when the library or its entry is not found, hence the fatal check
  // before get is called.
  DllGetClassObjectFn get = LoadedEntry();
  ASSERT_NE(get, nullptr);
  long before = ovp::LiveComObjectCount();
  for (const ServedClass& c : kServed) {
    SCOPED_TRACE(c.name);
    ovp::ComPtr<IClassFactory> a, b;
    ASSERT_EQ(get(c.clsid, IID_IClassFactory, a.PutVoid()), S_OK);
    ASSERT_EQ(get(c.clsid, IID_IUnknown, b.PutVoid()), S_OK);
    // Both factories are still held here, so two addresses mean two objects; had the first been
    // released, the second could have reused its memory.
    EXPECT_NE(a.Get(), b.Get());

    ovp::ComPtr<IDispatch> dispatch;
    EXPECT_EQ(a.As(&dispatch), E_NOINTERFACE);
    EXPECT_EQ(dispatch.Get(), nullptr);
    EXPECT_EQ(a->LockServer(TRUE), E_NOTIMPL);
    EXPECT_EQ(a->LockServer(FALSE), E_NOTIMPL);

    // Asking for an interface the factory lacks destroys the new factory.
    void* out = reinterpret_cast<void*>(1);
    // a and b are alive at this point, so the count is taken afresh; comparing with before would
    // be off by these two.
    long with_factories = ovp::LiveComObjectCount();
    EXPECT_EQ(get(c.clsid, IID_IDispatch, &out), E_NOINTERFACE);
    // out started as 1, so a null here proves that the entry cleared it on failure.
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(ovp::LiveComObjectCount(), with_factories);
  }
  EXPECT_EQ(ovp::LiveComObjectCount(), before);
}

TEST(ClassFactory, UnknownClassesAreNotAvailable) {
  DllGetClassObjectFn get = LoadedEntry();
  ASSERT_NE(get, nullptr);
  // The type library's control class is not served either.
  const CLSID unknown[] = {lumetra::CLSID_OrvellaControl, lumetra::IID_IOrvellaObject,
                           GUID_NULL};
  // An interface id and the null GUID are also tried, since the entry accepts any GUID as a class.
  for (const CLSID& clsid : unknown) {
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(get(clsid, IID_IClassFactory, &out), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(out, nullptr);
  }
}

TEST(ClassFactory, RefusesAggregationAndCreatesNothing) {
  DllGetClassObjectFn get = LoadedEntry();
  ASSERT_NE(get, nullptr);
  for (const ServedClass& c : kServed) {
    SCOPED_TRACE(c.name);
    ovp::ComPtr<IClassFactory> factory;
    ASSERT_EQ(get(c.clsid, IID_IClassFactory, factory.PutVoid()), S_OK);
    // Any non-null IUnknown can play the outer object, and a second factory is at hand. The call
    // asks for IID_IUnknown, which COM requires when aggregating, so the refusal cannot be blamed
    // on the interface.
    ovp::ComPtr<IClassFactory> outer;
    ASSERT_EQ(get(c.clsid, IID_IClassFactory, outer.PutVoid()), S_OK);
    // Counted once both factories exist, so only an object made by CreateInstance could change it.
    long before = ovp::LiveComObjectCount();
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(factory->CreateInstance(outer.Get(), IID_IUnknown, &out), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(ovp::LiveComObjectCount(), before);
  }
}

// Which interfaces each new object answers.
TEST(ClassFactory, ObjectsAnswerTheirInterfaces) {
  struct Case {
    const char* name;
    CLSID clsid;
    IID iid;
    bool answered;
  } cases[] = {
      {"bho unknown", lumetra::CLSID_LumetraBho, IID_IUnknown, true},
      {"bho site", lumetra::CLSID_LumetraBho, IID_IObjectWithSite, true},
      {"bho dispatch", lumetra::CLSID_LumetraBho, IID_IDispatch, false},
      {"context dispatch", lumetra::CLSID_OrvellaContext, IID_IDispatch, true},
      {"context dual", lumetra::CLSID_OrvellaContext, lumetra::IID_IOrvellaContext, true},
      {"context safety", lumetra::CLSID_OrvellaContext, IID_IObjectSafety, true},
      {"context site", lumetra::CLSID_OrvellaContext, IID_IObjectWithSite, true},
      {"context no events", lumetra::CLSID_OrvellaContext, IID_IConnectionPointContainer, false},
      {"button command target", lumetra::CLSID_LaunchButtonHandler, IID_IOleCommandTarget, true},
      {"button site", lumetra::CLSID_LaunchButtonHandler, IID_IObjectWithSite, true},
      {"button dispatch", lumetra::CLSID_LaunchButtonHandler, IID_IDispatch, false},
      {"control dual", lumetra::CLSID_OrvellaActiveX, lumetra::IID_IOrvellaObject, true},
      {"control events", lumetra::CLSID_OrvellaActiveX, IID_IConnectionPointContainer, true},
      {"control class info", lumetra::CLSID_OrvellaActiveX, IID_IProvideClassInfo2, true},
      {"control safety", lumetra::CLSID_OrvellaActiveX, IID_IObjectSafety, true},
      {"control not a context", lumetra::CLSID_OrvellaActiveX, lumetra::IID_IOrvellaContext,
       false},
  };
  DllGetClassObjectFn get = LoadedEntry();
  ASSERT_NE(get, nullptr);
  long before = ovp::LiveComObjectCount();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ovp::ComPtr<IClassFactory> factory;
    ASSERT_EQ(get(c.clsid, IID_IClassFactory, factory.PutVoid()), S_OK);
    void* out = reinterpret_cast<void*>(1);
    // With a refused interface the factory may already have made the object; it must then destroy
    // it, which the count after the loop verifies.
    HRESULT hr = factory->CreateInstance(nullptr, c.iid, &out);
    if (c.answered) {
      ASSERT_EQ(hr, S_OK);
      ASSERT_NE(out, nullptr);
      // The caller owns the one reference.
      EXPECT_EQ(static_cast<IUnknown*>(out)->Release(), 0u);
    } else {
      EXPECT_EQ(hr, E_NOINTERFACE);
      EXPECT_EQ(out, nullptr);
    }
  }
  EXPECT_EQ(ovp::LiveComObjectCount(), before) << "every object and factory was destroyed";
  // The control started the plug-in's services on the application thread;
  // they finish starting before the test ends, not while the process exits
  // or the next test changes the environment under them.
  ovtest::FlushQueue(lumetra::ThreadQueueIE::Instance());
}

TEST(ClassFactory, ClassesReachableThroughCoCreateInstance) {
  // S_OK means this thread was not yet initialised for COM; a repeated call would give S_FALSE and
  // fail here.
  ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
  std::string path = std::string(OV_LIB_DIR) + "/liborvella.so";
  // Ties the class id to the library's path, which is how CoCreateInstance finds the library.
  ovp::RegisterInprocServer(lumetra::CLSID_OrvellaContext, path);
  ovp::ComPtr<lumetra::IOrvellaContext> context;
  EXPECT_EQ(CoCreateInstance(lumetra::CLSID_OrvellaContext, nullptr, CLSCTX_INPROC_SERVER,
                             lumetra::IID_IOrvellaContext, context.PutVoid()),
            S_OK);
  ASSERT_TRUE(context);
  ovp::ScopedBstr version;
  EXPECT_EQ(context->get_version(version.Receive()), S_OK);
  EXPECT_EQ(version.ToU16String(), u"1.11.5.29501");
  ovp::UnregisterInprocServer(lumetra::CLSID_OrvellaContext);
  // The object has to be released while COM is still initialised on this thread, so this comes
  // before CoUninitialize.
  context.Reset();
  CoUninitialize();
}

TEST(ClassFactory, LaunchButtonHandlerReportsItsCommandsEnabled) {
  lumetra::CLaunchButtonHandlerFactory* factory = new lumetra::CLaunchButtonHandlerFactory;
  factory->AddRef();
  ovp::ComPtr<IOleCommandTarget> target;
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IOleCommandTarget, target.PutVoid()), S_OK);
  // The factory is let go before its product is used, so the target must not depend on it.
  factory->Release();
  OLECMD commands[2] = {{1, 0}, {2, 0}};
  EXPECT_EQ(target->QueryStatus(nullptr, 2, commands, nullptr), S_OK);
  // The flags started at 0; 3 is OLECMDF_SUPPORTED (1) plus OLECMDF_ENABLED (2).
  EXPECT_EQ(commands[0].cmdf, 3u);
  EXPECT_EQ(commands[1].cmdf, 3u);
}

TEST(DllModule, KeepsTheModuleAndItsLock) {
  HINSTANCE module = lumetra::GetModuleInstance();
  ASSERT_NE(module, nullptr);
  // The module is looked up as orvella.dll although its file is liborvella.so, as checked below;
  // both names must lead to the same handle.
  EXPECT_EQ(module, GetModuleHandleW(u"orvella.dll"));
  OLECHAR path[4096];
  DWORD n = GetModuleFileNameW(module, path, 4096);
  ASSERT_GT(n, 0u);
  std::u16string file(path, n);
  // Without a slash rfind gives npos, and adding 1 wraps to 0, so the whole name would be
  // compared.
  EXPECT_EQ(file.substr(file.rfind(u'/') + 1), u"liborvella.so");
  // The lock is a critical section: the owning thread may enter it again.
  std::lock_guard<std::recursive_mutex> outer(lumetra::ModuleLock());
  std::lock_guard<std::recursive_mutex> inner(lumetra::ModuleLock());
}

}  // namespace
