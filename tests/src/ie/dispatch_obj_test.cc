/*
 * Checks the IDispatch, object safety and site handling that scripts and the browser rely on,
 * using a feed holder and a context object. The dispatch tests look up member ids, build argument
 * blocks and compare results and error codes with those the platform defines. The site tests give
 * a holder a fake page site with a chosen address, then ask whether that page may use the object.
 * The address is read once per holder, so tests that try several addresses make a new holder for
 * each. Setting overrides reach beyond a single object and must be cleared by the test that sets
 * them.
 */
#include "src/ie/dispatch_obj.h"

#include <gtest/gtest.h>

#include "platform/com/bstr.h"
#include "src/core/app/settings_override.h"
#include "src/core/app/trust.h"
#include "src/ie/orvella_context.h"
#include "tests/src/ie/fake_page_site.h"
#include "tests/src/ie/feed_holder.h"
#include "tests/support/variant_values.h"

namespace {

using ovtest::FakePageSite;
using ovtest::FeedHolder;

// Neither neutral nor English, so it is refused until the type information has been loaded through
// another locale.
constexpr LCID kGerman = 0x407;

ovp::ComPtr<FeedHolder> NewHolder() {
  return ovp::ComPtr<FeedHolder>(new FeedHolder);
}

// Looks up one name and returns its id. The id starts at 12345, so a lookup that writes nothing
// cannot pass for a real member. Pass hr_out when the result code matters as well.
DISPID IdOf(IDispatch* object, const char16_t* name, LCID lcid = LOCALE_USER_DEFAULT,
            HRESULT* hr_out = nullptr) {
  LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
  DISPID id = 12345;
  HRESULT hr = object->GetIDsOfNames(IID_NULL, names, 1, lcid, &id);
  if (hr_out)
    *hr_out = hr;
  return id;
}

TEST(CDispatchObj, TypeInformationNeedsANeutralOrEnglishLocaleUntilCached) {
  ovp::ComPtr<lumetra::OrvellaContext> context(new lumetra::OrvellaContext);
  HRESULT hr;
  // The order matters: German fails on the fresh object, the neutral lookup then loads the type
  // information, and the same German lookup succeeds from what was loaded.
  IdOf(context.Get(), u"launch", kGerman, &hr);
  EXPECT_EQ(hr, E_FAIL);
  EXPECT_EQ(IdOf(context.Get(), u"launch", LOCALE_USER_DEFAULT, &hr), 2);
  EXPECT_EQ(hr, S_OK);
  EXPECT_EQ(IdOf(context.Get(), u"launch", kGerman, &hr), 2);
  EXPECT_EQ(hr, S_OK);

  // New objects are used for the other locales so that the type information held by the first one
  // does not answer for them.
  ovp::ComPtr<lumetra::OrvellaContext> english(new lumetra::OrvellaContext);
  EXPECT_EQ(IdOf(english.Get(), u"invokeAsync", 0x409, &hr), 11);
  ovp::ComPtr<lumetra::OrvellaContext> system(new lumetra::OrvellaContext);
  EXPECT_EQ(IdOf(system.Get(), u"getConfigProperty", LOCALE_SYSTEM_DEFAULT, &hr), 4);
}

TEST(CDispatchObj, GivesOneTypeInformation) {
  ovp::ComPtr<FeedHolder> holder = NewHolder();
  UINT count = 0;
  EXPECT_EQ(holder->GetTypeInfoCount(&count), S_OK);
  EXPECT_EQ(count, 1u);
  ITypeInfo* info = reinterpret_cast<ITypeInfo*>(1);
  // Index 0 is the one valid index, in line with the count of 1. Any other must fail and also
  // clear the output, which is why info starts as a non-null value.
  EXPECT_EQ(holder->GetTypeInfo(1, LOCALE_USER_DEFAULT, &info), TYPE_E_ELEMENTNOTFOUND);
  EXPECT_EQ(info, nullptr);
  ovp::ComPtr<ITypeInfo> vtable;
  ASSERT_EQ(holder->GetTypeInfo(0, LOCALE_USER_DEFAULT, vtable.Put()), S_OK);
  TYPEATTR* attr;
  ASSERT_EQ(vtable->GetTypeAttr(&attr), S_OK);
  EXPECT_EQ(attr->guid, lumetra::IID_IOrvellaObject);
  // The description is of the vtable side of the dual interface, not of its TKIND_DISPATCH side.
  EXPECT_EQ(attr->typekind, TKIND_INTERFACE);
  vtable->ReleaseTypeAttr(attr);
}

// Arguments are given last first, as script engines pass them.
struct Args {
  // Holds the argument values that params points into. The vector must not grow and the struct
  // must not be copied, or rgvarg would point at the wrong storage.
  std::vector<VARIANT> v;
  DISPPARAMS params{nullptr, nullptr, 0, 0};
  // A member rather than a local in Named, because params keeps its address until the call is
  // made.
  DISPID put = DISPID_PROPERTYPUT;
  explicit Args(std::initializer_list<VARIANT> last_first) : v(last_first) {
    params.rgvarg = v.data();
    params.cArgs = static_cast<UINT>(v.size());
  }
  // Marks the argument as the new value of a property, which is how COM callers pass the value of
  // a property put.
  Args& Named() {
    params.rgdispidNamedArgs = &put;
    params.cNamedArgs = 1;
    return *this;
  }
  // Clears the values given to the constructor, so callers must not clear them as well.
  ~Args() {
    for (VARIANT& a : v)
      VariantClear(&a);
  }
};

using ovtest::Text;
VARIANT Number(double d) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_R8;
  v.dblVal = d;
  return v;
}

TEST(CDispatchObj, InvokeReachesTheDualInterfaceByMemberId) {
  ovp::ComPtr<FeedHolder> holder = NewHolder();
  // Member 1 is written and then read back through Invoke. The field is also checked directly, so
  // a put and a get that fail in the same way cannot hide each other.
  Args put({Text(u"http://example.test/feed.xml")});
  put.Named();
  EXPECT_EQ(holder->Invoke(1, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYPUT, &put.params,
                           nullptr, nullptr, nullptr),
            S_OK);
  EXPECT_EQ(holder->feed_, u"http://example.test/feed.xml");

  Args none({});
  VARIANT result;
  VariantInit(&result);
  EXPECT_EQ(holder->Invoke(1, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none.params,
                           &result, nullptr, nullptr),
            S_OK);
  ASSERT_EQ(result.vt, VT_BSTR);
  EXPECT_EQ(ovp::BstrToU16String(result.bstrVal), u"http://example.test/feed.xml");
  // The returned text belongs to the caller, who frees it by clearing the result.
  VariantClear(&result);

  // Script calls a method with both method and property-get flags.
  EXPECT_EQ(holder->Invoke(4, IID_NULL, LOCALE_USER_DEFAULT,
                           DISPATCH_METHOD | DISPATCH_PROPERTYGET, &none.params, nullptr,
                           nullptr, nullptr),
            S_OK);
  // Both flags were set, yet the member must run exactly once.
  EXPECT_EQ(holder->registered, 1);

  // A number put into the text property is converted.
  Args number({Number(2.5)});
  // This put carries no named argument, unlike the first one, and is accepted all the same.
  EXPECT_EQ(holder->Invoke(1, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYPUT,
                           &number.params, nullptr, nullptr, nullptr),
            S_OK);
  EXPECT_EQ(holder->feed_, u"2.5");
}

TEST(CDispatchObj, InvokeErrorsAreThePlatformsCodes) {
  ovp::ComPtr<lumetra::OrvellaContext> context(new lumetra::OrvellaContext);
  ovp::ComPtr<FeedHolder> holder = NewHolder();
  // A null object of the right type. It lets the object argument pass in the "null for text" case,
  // so the error reported there is the one for the name.
  VARIANT object;
  VariantInit(&object);
  object.vt = VT_DISPATCH;
  object.pdispVal = nullptr;
  struct Case {
    const char* name;
    IDispatch* target;
    DISPID id;
    WORD flags;
    std::vector<VARIANT> args;  // last first
    bool named = false;
    HRESULT hr;
    // 99 means the call must leave the argument index untouched; the two type mismatches expect a
    // real index instead.
    UINT arg_error = 99;
  };
  VARIANT null_value;
  VariantInit(&null_value);
  null_value.vt = VT_NULL;
  // Argument indexes count in the order of rgvarg, last argument first. For registerService, text
  // in place of the object is reported at 0, and a null service name, which stands second in the
  // array, at 1.
  Case cases[] = {
      {"too few", context.Get(), 2, DISPATCH_METHOD, {Text(u"a"), Text(u"b")}, false,
       DISP_E_BADPARAMCOUNT},
      {"too many", context.Get(), 1, DISPATCH_PROPERTYGET, {Text(u"a")}, false,
       DISP_E_BADPARAMCOUNT},
      {"unknown member", context.Get(), 6, DISPATCH_METHOD, {}, false, DISP_E_MEMBERNOTFOUND},
      {"get of a method", context.Get(), 2, DISPATCH_PROPERTYGET,
       {Text(u"a"), Text(u"b"), Text(u"c")}, false, DISP_E_MEMBERNOTFOUND},
      {"put of a read-only property", holder.Get(), 2, DISPATCH_PROPERTYPUT, {Text(u"x")}, true,
       DISP_E_MEMBERNOTFOUND},
      // registerService(service_name, object): the object is the last argument, first here.
      {"text for an object", context.Get(), 9, DISPATCH_METHOD, {Text(u"x"), Text(u"name")},
       false, DISP_E_TYPEMISMATCH, 0},
      {"null for text", context.Get(), 9, DISPATCH_METHOD, {object, null_value}, false,
       DISP_E_TYPEMISMATCH, 1},
      {"named arguments", context.Get(), 2, DISPATCH_METHOD,
       {Text(u"a"), Text(u"b"), Text(u"c")}, true, DISP_E_NONAMEDARGS},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One named id serves two cases: it is the normal form for a property put, and it is what gets
    // the method call in the last case refused.
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS params{c.args.data(), c.named ? &named : nullptr,
                      static_cast<UINT>(c.args.size()), c.named ? 1u : 0u};
    UINT arg_error = 99;
    VARIANT result;
    VariantInit(&result);
    EXPECT_EQ(c.target->Invoke(c.id, IID_NULL, LOCALE_USER_DEFAULT, c.flags, &params, &result,
                               nullptr, &arg_error),
              c.hr);
    EXPECT_EQ(arg_error, c.arg_error);
    // A failed call must leave the result empty, so a caller has nothing to free.
    EXPECT_EQ(result.vt, VT_EMPTY);
    for (VARIANT& a : c.args)
      VariantClear(&a);
  }
}

TEST(CDispatchObj, AFailingMemberIsReportedAsAnException) {
  ovp::ComPtr<FeedHolder> holder = NewHolder();
  Args none({});
  EXCEPINFO exception;
  VARIANT result;
  VariantInit(&result);
  // The getter of member 2 fails with E_ACCESSDENIED. Invoke does not return that code itself: it
  // returns DISP_E_EXCEPTION and puts the member's own code in scode.
  EXPECT_EQ(holder->Invoke(2, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none.params,
                           &result, &exception, nullptr),
            DISP_E_EXCEPTION);
  EXPECT_EQ(exception.scode, E_ACCESSDENIED);
  EXPECT_EQ(result.vt, VT_EMPTY);
}

TEST(CDispatchObj, ContextReportsItsVersionThroughDispatch) {
  ovp::ComPtr<lumetra::OrvellaContext> context(new lumetra::OrvellaContext);
  Args none({});
  VARIANT result;
  VariantInit(&result);
  // Goes from name to id to call, the two steps a late-bound script makes.
  ASSERT_EQ(context->Invoke(IdOf(context.Get(), u"VERSION"), IID_NULL, LOCALE_USER_DEFAULT,
                            DISPATCH_PROPERTYGET, &none.params, &result, nullptr, nullptr),
            S_OK);
  EXPECT_EQ(ovp::BstrToU16String(result.bstrVal), u"1.11.5.29501");
  VariantClear(&result);
}

TEST(CDispatchObj, SiteLockAcceptsTheAllowedDomainsAndTheirSubHosts) {
  // The host must equal an allowed domain or end in a dot followed by one. So "a.b.lumetra.com"
  // passes with its port and "notorvella.com" does not, although it ends in the same letters. User
  // name, path and query do not count as part of the host.
  struct Case {
    const char16_t* url;
    bool allowed;
  } cases[] = {
      {u"https://orvella.com/tab", true},
      {u"https://www.orvella.com/tab#url=x", true},
      {u"https://WWW.Lumetra.COM/", true},
      {u"https://a.b.lumetra.com:8443/x", true},
      {u"https://user@www.orvella.com/", true},
      {u"https://notorvella.com/", false},
      {u"https://orvella.com.example.net/", false},
      {u"https://example.net/?orvella.com", false},
      {u"https://example.net/orvella.com", false},
      {u"https://.orvella.com/", true},
      {u"http://www.orvella.com/", false},  // trust needs https
      {u"about:blank", false},
      {u"file:///home/user/orvella.com", false},
      {u"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.url, c.url + std::char_traits<char16_t>::length(c.url)));
    ovp::ComPtr<FeedHolder> holder = NewHolder();
    ovp::ComPtr<FakePageSite> site = ovp::MakeComObject<FakePageSite>(c.url);
    ASSERT_EQ(holder->SetSite(site.Get()), S_OK);
    // Zeros, so that a refused call which wrote its outputs anyway would be noticed.
    DWORD supported = 0, enabled = 0;
    HRESULT hr = holder->GetInterfaceSafetyOptions(IID_IDispatch, &supported, &enabled);
    if (c.allowed) {
      EXPECT_EQ(hr, S_OK);
      EXPECT_EQ(supported, 11u);
      EXPECT_EQ(enabled, 11u);
      EXPECT_EQ(holder->SetInterfaceSafetyOptions(lumetra::IID_IOrvellaObject, 1, 1), S_OK);
    } else {
      EXPECT_EQ(hr, E_FAIL);
      EXPECT_EQ(supported, 0u) << "outputs are not written";
      EXPECT_EQ(holder->SetInterfaceSafetyOptions(lumetra::IID_IOrvellaObject, 1, 1), E_FAIL);
    }
  }
}

TEST(CDispatchObj, SiteLockFollowsTheOneTrustSetting) {
  EXPECT_EQ(lumetra::CDispatchObj::AllowedDomains(),
            (std::vector<std::u16string>{u"orvella.com", u"lumetra.com"}));
  // Makes a new holder for each question, since a holder keeps the address it has read.
  auto allowed = [](const char16_t* url) {
    ovp::ComPtr<FeedHolder> holder = NewHolder();
    ovp::ComPtr<FakePageSite> site = ovp::MakeComObject<FakePageSite>(url);
    holder->SetSite(site.Get());
    return holder->SiteAllowed();
  };
  EXPECT_FALSE(allowed(u"http://www.orvella.com/"));
  lumetra::SetSettingOverride(lumetra::kSiteHostsSettingsGroup, lumetra::kTrustHttpKey, u"true");
  EXPECT_TRUE(allowed(u"http://www.orvella.com/"));
  lumetra::SetSettingOverride(lumetra::kSiteHostsSettingsGroup, lumetra::kTrustedHostsKey,
                              u"127.0.0.1");
  EXPECT_EQ(lumetra::CDispatchObj::AllowedDomains(), (std::vector<std::u16string>{u"127.0.0.1"}));
  EXPECT_TRUE(allowed(u"http://127.0.0.1:8080/tab"));
  EXPECT_FALSE(allowed(u"https://www.orvella.com/"));
  // Without this, later tests in the same process would still see the changed hosts. The checks
  // above are EXPECTs, so a failing one does not skip this line.
  lumetra::ClearSettingOverrides();
}

TEST(CDispatchObj, SafetyOptionsAreAskedOnlyForTheScriptedInterfaces) {
  ovp::ComPtr<FeedHolder> holder = NewHolder();
  ovp::ComPtr<FakePageSite> site = ovp::MakeComObject<FakePageSite>(u"https://orvella.com/");
  holder->SetSite(site.Get());
  DWORD supported, enabled;
  // The page itself is allowed here, so the refusal can only come from the interface asked about.
  EXPECT_EQ(holder->GetInterfaceSafetyOptions(lumetra::IID_IOrvellaContext, &supported, &enabled),
            E_NOINTERFACE);
  EXPECT_EQ(holder->GetInterfaceSafetyOptions(lumetra::DIID_DOrvellaEvents, &supported, &enabled),
            S_OK);
  EXPECT_EQ(holder->SetInterfaceSafetyOptions(IID_IUnknown, 0, 0), E_NOINTERFACE);
}

TEST(CDispatchObj, ContextIsSafeOnEveryPage) {
  // No site is ever set, so the answers cannot depend on a page address.
  ovp::ComPtr<lumetra::OrvellaContext> context(new lumetra::OrvellaContext);
  DWORD supported = 0, enabled = 0;
  EXPECT_EQ(context->GetInterfaceSafetyOptions(IID_IDispatch, &supported, &enabled), S_OK);
  EXPECT_EQ(supported, 11u);
  EXPECT_EQ(context->GetInterfaceSafetyOptions(lumetra::IID_IOrvellaContext, &supported,
                                               &enabled),
            S_OK);
}

TEST(CDispatchObj, PageUrlIsReadOnceAndCutToItsRoom) {
  ovp::ComPtr<FeedHolder> holder = NewHolder();
  // This failure must not be remembered: once a site is set, the next call has to read the
  // address.
  EXPECT_EQ(holder->PageUrl(), E_UNEXPECTED) << "no site yet";
  std::u16string long_url = u"https://www.orvella.com/" + std::u16string(3000, u'a');
  ovp::ComPtr<FakePageSite> site = ovp::MakeComObject<FakePageSite>(long_url);
  holder->SetSite(site.Get());
  // The address is 24 + 3000 = 3024 characters long. The first call reports that it did not fit
  // but keeps the first 2083; the second finds it stored and returns S_OK. The host lies within
  // the kept part, so the site check still works.
  EXPECT_EQ(holder->PageUrl(), HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(holder->page_url(), std::u16string_view(long_url).substr(0, 2083));
  EXPECT_EQ(holder->PageUrl(), S_OK);
  EXPECT_TRUE(holder->SiteAllowed());
  EXPECT_EQ(site->browser->reads, 1);
}

TEST(CDispatchObj, SiteIsHeldUntilReplacedOrCleared) {
  long before = ovp::LiveComObjectCount();
  {
    ovp::ComPtr<FeedHolder> holder = NewHolder();
    ovp::ComPtr<FakePageSite> a = ovp::MakeComObject<FakePageSite>(u"https://orvella.com/");
    ovp::ComPtr<FakePageSite> b = ovp::MakeComObject<FakePageSite>(u"https://orvella.com/");
    EXPECT_EQ(holder->SetSite(a.Get()), S_OK);
    // Setting the same site again counts as another call but must not add a reference, as the
    // count of 3 below shows.
    EXPECT_EQ(holder->SetSite(a.Get()), S_OK);
    EXPECT_EQ(holder->sites_set, 2) << "told of every non-null site";
    EXPECT_EQ(a->AddRef(), 3u);  // ours, the holder's, this one
    a->Release();
    holder->SetSite(b.Get());
    // Two references remain, the test's and this one, so the holder let a go when b replaced it.
    EXPECT_EQ(a->AddRef(), 2u);
    a->Release();
    void* out = reinterpret_cast<void*>(1);
    // The holder has a site at this point, and still does not give it out.
    EXPECT_EQ(holder->GetSite(IID_IUnknown, &out), E_FAIL);
    EXPECT_EQ(holder->SetSite(nullptr), S_OK);
    // Three calls carried a site: a, a and b. Clearing with null is not counted.
    EXPECT_EQ(holder->sites_set, 3);
    EXPECT_EQ(b->AddRef(), 2u);
    b->Release();
    holder->SetSite(a.Get());  // released with the holder
  }
  // Compared after the inner block, when the smart pointers in it have let go of the holder and
  // both sites.
  EXPECT_EQ(ovp::LiveComObjectCount(), before);
}

}  // namespace
