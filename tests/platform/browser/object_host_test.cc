// Controls a page embeds with <object classid>: made through the class
// registry, reached from script through their element only when they
// declare themselves safe for untrusted callers, and let go with the page.

#include "platform/browser/object_host.h"

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "platform/browser/page.h"
#include "platform/com/apartment.h"
#include "platform/com/bstr.h"
#include "platform/com/class_registry.h"
#include "platform/com/com_object.h"
#include "platform/com/object_site.h"

namespace ovp {
namespace {

// {5D0C2E11-7A41-4C53-9F0E-1B2C3D4E5F01} and ...02: classes of this test.
constexpr CLSID kSafeClass = {
    0x5d0c2e11, 0x7a41, 0x4c53, {0x9f, 0x0e, 0x1b, 0x2c, 0x3d, 0x4e, 0x5f, 0x01}};
constexpr CLSID kUnsafeClass = {
    0x5d0c2e11, 0x7a41, 0x4c53, {0x9f, 0x0e, 0x1b, 0x2c, 0x3d, 0x4e, 0x5f, 0x02}};
// GetIDsOfNames hands out this id for "answer", and Invoke accepts no other, so a lookup and a
// call have to agree on it.
constexpr DISPID kAnswerId = 7;

// A control with one property, "answer"; |safe| ones declare themselves
// safe for script.
class Control final : public ComObject<IDispatch, IObjectSafety, IObjectWithSite> {
 public:
  explicit Control(bool safe) : safe_(safe) {}
  HRESULT GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR* names, UINT, LCID, DISPID* ids) override {
    // The comparison is exact, so a name in another case is unknown to the control. The element's
    // own members, such as id, are unknown to it too.
    if (std::u16string_view(names[0]) != u"answer")
      return DISP_E_UNKNOWNNAME;
    ids[0] = kAnswerId;
    return S_OK;
  }
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                 EXCEPINFO*, UINT*) override {
    if (id != kAnswerId)
      return DISP_E_MEMBERNOTFOUND;
    if (flags & DISPATCH_PROPERTYPUT) {
      // A put carries its value in the first argument. Anything but a VT_I4 is stored as -1, so
      // the test reads 7 back only if the script's number arrives as a 32-bit integer.
      answer_ = params->rgvarg[0].vt == VT_I4 ? params->rgvarg[0].lVal : -1;
      return S_OK;
    }
    result->vt = VT_I4;
    result->lVal = answer_;
    return S_OK;
  }
  HRESULT GetInterfaceSafetyOptions(REFIID, DWORD*, DWORD*) override { return E_NOTIMPL; }
  // This return value is the control's whole declaration. GetInterfaceSafetyOptions fails for both
  // kinds, so it cannot tell a safe control from an unsafe one.
  HRESULT SetInterfaceSafetyOptions(REFIID, DWORD, DWORD) override {
    return safe_ ? S_OK : E_FAIL;
  }
  HRESULT SetSite(IUnknown* site) override {
    // Only the fact of having a site is kept, not a reference to it; a null site means that the
    // control is being let go.
    sited_ = site != nullptr;
    ++site_calls_;
    return S_OK;
  }
  HRESULT GetSite(REFIID, void**) override { return E_FAIL; }

  bool sited_ = false;
  int site_calls_ = 0;

 private:
  bool safe_;
  LONG answer_ = 42;
};

class Factory final : public ComObject<IClassFactory> {
 public:
  explicit Factory(bool safe) : safe_(safe) {}
  HRESULT CreateInstance(IUnknown*, REFIID iid, void** out) override {
    // The factory keeps its latest control, and a second creation replaces the first in made.
    // QueryInterface gives the caller a reference of its own, so the test can still look at the
    // control after the host has dropped it.
    made = MakeComObject<Control>(safe_);
    return made->QueryInterface(iid, out);
  }
  HRESULT LockServer(BOOL) override { return S_OK; }
  ComPtr<Control> made;

 private:
  bool safe_;
};

class ObjectHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The apartment has to exist before the class objects are registered in it, and each cookie is
    // kept because revoking needs it.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    CoRegisterClassObject(kSafeClass, safe_.Get(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                          &safe_cookie_);
    CoRegisterClassObject(kUnsafeClass, unsafe_.Get(), CLSCTX_INPROC_SERVER,
                          REGCLS_MULTIPLEUSE, &unsafe_cookie_);
  }
  void TearDown() override {
    CoRevokeClassObject(safe_cookie_);
    CoRevokeClassObject(unsafe_cookie_);
    // Members are destroyed after TearDown returns. Resetting them here frees the factories, and
    // the controls held in made, before CoUninitialize.
    safe_.Reset();
    unsafe_.Reset();
    CoUninitialize();
  }
  std::string Eval(Page& page, const std::string& source) {
    std::string result;
    // A script that fails is recorded with its source, and the test goes on with whatever text the
    // result holds.
    EXPECT_TRUE(page.RunScript(source, &result)) << source;
    return result;
  }

  ComPtr<Factory> safe_ = MakeComObject<Factory>(true);
  ComPtr<Factory> unsafe_ = MakeComObject<Factory>(false);
  DWORD safe_cookie_ = 0;
  DWORD unsafe_cookie_ = 0;
};

TEST_F(ObjectHostTest, OnlyASafeControlIsScriptedThroughItsElement) {
  // The page is given a pointer to the host. Declared first, the host is destroyed last and
  // outlives the page.
  ObjectHost host{ObjectHost::Hooks{}};
  std::unique_ptr<Page> page = Page::FromMarkup(
      "<html><body>"
      "<object id='safe' classid='clsid:5D0C2E11-7A41-4C53-9F0E-1B2C3D4E5F01'></object>"
      "<object id='unsafe' classid='CLSID:{5d0c2e11-7a41-4c53-9f0e-1b2c3d4e5f02}'></object>"
      "<object id='unknown' classid='clsid:00000000-0000-0000-0000-00000000BEEF'></object>"
      "<object id='plain' data='movie.swf'></object>"
      "<script>var early = document.getElementById('safe').answer;</script>"
      "</body></html>",
      "http://pages.test/", nullptr, &host);
  ASSERT_TRUE(page);
  // Of the four elements two count: "unknown" names a class that nobody registered, and "plain"
  // has no classid. The two that count also show that a class id is read with or without braces
  // and in either case.
  EXPECT_EQ(host.object_count(), 2u) << "no class, no object";
  EXPECT_EQ(Eval(*page, "early"), "42") << "in place before the page's scripts ran";
  EXPECT_EQ(Eval(*page, "var s = document.getElementById('safe'); s.answer = 7; s.answer"), "7");
  EXPECT_EQ(Eval(*page, "s.id + ' ' + s.tagName"), "safe OBJECT") << "the element's own members";
  EXPECT_EQ(Eval(*page, "typeof document.getElementById('unsafe').answer"), "undefined");
  ASSERT_TRUE(unsafe_->made);
  EXPECT_TRUE(unsafe_->made->sited_) << "an unsafe control is still placed";

  // An element script inserts is embedded as it joins the page.
  Eval(*page, "var late = document.createElement('object');"
              "late.setAttribute('classid', 'clsid:5D0C2E11-7A41-4C53-9F0E-1B2C3D4E5F01');"
              "document.body.appendChild(late);");
  EXPECT_EQ(host.object_count(), 3u);
  // The late element has a control of its own: it answers 42, not the 7 put into the first one.
  EXPECT_EQ(Eval(*page, "late.answer"), "42");

  // By now made holds the control of the late element, the second one this factory created. Its
  // reference keeps the control alive, so sited_ can be read after the host has let go.
  Control* control = safe_->made.Get();
  host.TearDown();
  EXPECT_EQ(host.object_count(), 0u);
  EXPECT_FALSE(control->sited_) << "the site is taken back";
  EXPECT_EQ(Eval(*page, "typeof late.answer"), "undefined") << "script lets go too";
}

}  // namespace
}  // namespace ovp
