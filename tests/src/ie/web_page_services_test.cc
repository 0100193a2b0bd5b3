/*
 * Runs page script against the plug-in's script context and checks both what the script gets back
 * and what changed on the native side. The fixture serves one HTML page from a loopback server,
 * and a ScriptedPage opens it on the application thread. Once the page's script has registered a
 * stub builder, ctx hands out built-in services as stubs whose calls return to native objects.
 * Trust is a settings override, which has to be in place before the page that needs it is opened.
 * The cookie jar, the stats log and the stored preferences are shared beyond one page, so tests
 * clear them, seed them or compare them with an earlier count.
 */
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "platform/browser/page.h"
#include "platform/com/apartment.h"
#include "platform/com/bstr.h"
#include "platform/com/com_object.h"
#include "platform/com/marshal.h"
#include "platform/com/object_site.h"
#include "src/core/app/instance_id.h"
#include "src/core/app/settings_override.h"
#include "src/core/app/shared_service_mgr.h"
#include "src/core/app/stored_property_group.h"
#include "src/core/app/string_utils.h"
#include "src/core/feeds/cookie_jar.h"
#include "src/core/feeds/java_script_page_handler.h"
#include "src/core/feeds/site_hosts.h"
#include "src/core/feeds/web_page.h"
#include "src/core/service/stats_log.h"
#include "src/ie/dom_document_ie.h"
#include "src/ie/orvella_context.h"
#include "src/ie/plugin_ie.h"
#include "tests/src/core/feeds/counting_page_delegate.h"
#include "tests/src/ie/scripted_page.h"
#include "tests/support/app_thread.h"
#include "tests/support/fresh_profile.h"
#include "tests/support/test_data.h"
#include "tests/support/test_http_server.h"

namespace lumetra {
namespace {

class WebPageServicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_.Route("/services.html",
                  ovtest::TestHttpServer::Response::Text(
                      ovtest::ReadTestData("feeds/services_page.html"), "text/html"));
    // The jar is a single shared instance, so a cookie left by an earlier test would still be
    // readable here.
    CookieJar::Instance().Clear();
    // A context handed a site starts the plug-in, and with it the shared
    // services; started here, that start-up is over before a test begins.
    PluginIE::Instance();
    // Expiring cookies go to the settings store, which belongs to the
    // application thread (the browser storage it reads says so).
    ovtest::RunOnAppThread([&] { profile_.OpenSettings(); });
  }
  // Overrides are set through free functions and do not go away with the fixture. Left in place,
  // they would make the pages of the next test trusted too.
  void TearDown() override { ClearSettingOverrides(); }
  // Needs both overrides: one names the host, the other extends trust to plain http. Call it
  // before making the ScriptedPage that is to be trusted.
  void TrustTheLoopbackServer() {
    SetSettingOverride(kSiteHostsSettingsGroup, kTrustedHostsKey, u"127.0.0.1");
    SetSettingOverride(kSiteHostsSettingsGroup, kTrustHttpKey, u"true");
  }
  std::string PageUrl() { return server_.Url("/services.html"); }

  // Members are destroyed in reverse order, so the server goes before the profile.
  ovtest::FreshProfile profile_;
  ovtest::TestHttpServer server_;
};

TEST_F(WebPageServicesTest, BuildsEachStubOnceAndRoutesCallsBackToTheService) {
  ovtest::RunOnAppThread([&] {
    ScriptedPage page(PageUrl());
    ASSERT_TRUE(page.page);
    page.Eval("ctx.registerService('stubBuilder', builder);");
    page.Eval("var jar = ctx.queryService('cookieJar');");
    // The page's builder adds one entry to built for each stub, with the method names ahead of the
    // bar. A second build would add another entry after a semicolon, so this match also proves
    // there was only one.
    EXPECT_EQ("getCookie,setCookie|", page.Eval("built.join(';')"));
    // Strict equality: the second query has to return the very same script object, not a new stub
    // for the same service. The unchanged length below confirms that nothing was built for it.
    EXPECT_EQ("true", page.Eval("ctx.queryService('cookieJar') === jar"));
    EXPECT_EQ("1", page.Eval("built.length"));

    // Script passes the domain first, then name, expiry and value. An expiry of 0 leaves the
    // cookie readable, unlike the past dates in the next test.
    page.Eval("jar.setCookie('127.0.0.1', 'seen', 0, 'yes');");
    EXPECT_EQ("yes", page.Eval("jar.getCookie('127.0.0.1', 'seen')"));
    // Another site's cookies are out of this page's reach.
    page.Eval("jar.setCookie('example.net', 'seen', 0, 'no');");
    EXPECT_EQ("undefined", page.Eval("typeof jar.getCookie('example.net', 'seen')"));
    // The script's read could be refused by itself, so the jar is asked directly to show that the
    // write was refused as well. The native call takes the name before the domain, the reverse of
    // the script's order.
    std::u16string value;
    EXPECT_FALSE(CookieJar::Instance().GetCookie(u"seen", u"example.net", value));
    // A real stub with an unknown method, then a page object that is no stub with a method that
    // does exist elsewhere: both give undefined.
    EXPECT_EQ("undefined", page.Eval("typeof ctx.invoke(jar, 'noSuchMethod', [])"));
    EXPECT_EQ("undefined", page.Eval("typeof ctx.invoke(builder, 'getCookie', ['a', 'b'])"));
  });
}

TEST_F(WebPageServicesTest, PageScriptDeletesACookieWithAPastDateAndCannotReachASuffix) {
  TrustTheLoopbackServer();  // a trusted page may use any domain but a suffix
  ovtest::RunOnAppThread([&] {
    ScriptedPage page(PageUrl());
    ASSERT_TRUE(page.page);
    page.Eval("ctx.registerService('stubBuilder', builder);");
    page.Eval("var jar = ctx.queryService('cookieJar');");
    // Expiry is in milliseconds, as Date.now() gives it: 'kept' has a minute left, while 'gone' is
    // written with a time before the epoch and again with one a second ago. Neither past date
    // leaves a readable cookie.
    page.Eval("jar.setCookie('127.0.0.1', 'kept', Date.now() + 60000, 'yes');"
              "jar.setCookie('127.0.0.1', 'gone', -1, 'yes');"
              "jar.setCookie('127.0.0.1', 'gone', Date.now() - 1000, 'yes');");
    EXPECT_EQ("yes", page.Eval("jar.getCookie('127.0.0.1', 'kept')"));
    EXPECT_EQ("undefined", page.Eval("typeof jar.getCookie('127.0.0.1', 'gone')"));
    // One suffix of a single label and one of two labels, since a check that only looked for a dot
    // would let co.uk through.
    page.Eval("jar.setCookie('com', 'planted', -1, 'x'); jar.setCookie('co.uk', 'planted', 0, 'x');");
    EXPECT_EQ("undefined", page.Eval("typeof jar.getCookie('com', 'planted')"));
    // Under the usual cookie domain rules a cookie held by com would match each host beneath it,
    // so a host under com is asked too.
    EXPECT_EQ("undefined", page.Eval("typeof jar.getCookie('www.victim.com', 'planted')"));
    EXPECT_EQ("undefined", page.Eval("typeof jar.getCookie('co.uk', 'planted')"));
  });
}

TEST_F(WebPageServicesTest, StatsOfferTheInstallationIdToTrustedPagesOnly) {
  ovtest::RunOnAppThread([&] {
    {
      // The inner block closes the untrusted page before trust is switched on for the second one.
      ScriptedPage page(PageUrl());
      ASSERT_TRUE(page.page);
      page.Eval("ctx.registerService('stubBuilder', builder);");
      page.Eval("var stats = ctx.queryService('stats');");
      EXPECT_EQ("reportEvent|", page.Eval("built.join(';')"));
      // The log is shared and may already hold events, so the test counts from here and looks only
      // at the newest entry.
      const int before = SharedStatsLog::Instance().log().javascript_stats_events_size();
      // The second call lacks its second argument and is not logged, which is why the count below
      // grows by one and not by two.
      page.Eval("stats.reportEvent('shown', 'wall'); stats.reportEvent('only one');");
      const auto& events = SharedStatsLog::Instance().log().javascript_stats_events();
      ASSERT_EQ(before + 1, events.size());
      EXPECT_EQ("shown", events.rbegin()->message_name());
      EXPECT_EQ("wall", events.rbegin()->text_protobuf());
    }
    TrustTheLoopbackServer();
    ScriptedPage trusted(PageUrl());
    ASSERT_TRUE(trusted.page);
    trusted.Eval("ctx.registerService('stubBuilder', builder);");
    trusted.Eval("var stats = ctx.queryService('stats');");
    // Trust shows in the stub itself: the untrusted page's stub had no getUuid method at all, so
    // there was nothing for its script to call.
    EXPECT_EQ("getUuid,reportEvent|", trusted.Eval("built.join(';')"));
    EXPECT_EQ(WideToUtf8String(GetInstanceId()), trusted.Eval("stats.getUuid()"));
  });
}

TEST_F(WebPageServicesTest, PageServicesWinAndTheObjectHolderNeedsNoBuilder) {
  ovtest::RunOnAppThread([&] {
    ScriptedPage page(PageUrl());
    ASSERT_TRUE(page.page);
    EXPECT_EQ("undefined", page.Eval("typeof ctx.queryService('cookieJar')"))
        << "no stub builder yet";
    // The object holder answers before a builder is registered, so it does not depend on a stub.
    // It gives the same answer after registration, and built stays empty.
    EXPECT_EQ("0", page.Eval("ctx.queryService('objectHolder')"));
    page.Eval("ctx.registerService('stubBuilder', builder);");
    // A service registered by the page takes precedence over the built-in one of the same name. No
    // cookie jar stub is built, as the length of 0 below shows.
    page.Eval("var mine = {}; ctx.registerService('cookieJar', mine);");
    EXPECT_EQ("true", page.Eval("ctx.queryService('cookieJar') === mine"));
    EXPECT_EQ("0", page.Eval("ctx.queryService('objectHolder')"));
    EXPECT_EQ("0", page.Eval("built.length"));
    EXPECT_EQ("undefined", page.Eval("typeof ctx.queryService('noSuchService')"));
  });
}

// Both pages have the same address, so only the WebPage object tells them apart. Stubs are looked
// up per page: FindStub goes from native service to stub, FindObjectWrapper from stub back to
// service.
TEST_F(WebPageServicesTest, AStubOfOnePageFindsNothingOnAnother) {
  ovtest::RunOnAppThread([&] {
    ScriptedPage first(PageUrl());
    ScriptedPage second(PageUrl());
    ASSERT_TRUE(first.page && second.page);
    first.Eval("ctx.registerService('stubBuilder', builder);");
    first.Eval("ctx.queryService('cookieJar');");
    VariantPtr stub =
        first.web_page->FindStub(first.web_page->builtInServices.at(kCookieJarService));
    ASSERT_TRUE(stub);
    EXPECT_TRUE(first.web_page->FindObjectWrapper(stub));
    EXPECT_FALSE(second.web_page->FindObjectWrapper(stub));
  });
}

TEST_F(WebPageServicesTest, TheSitesPageHandlerArrivesOnceAndDrivesLaunchable) {
  ovtest::RunOnAppThread([&] {
    // Declared before the page so that it outlives it; the page holds a plain pointer to the
    // delegate.
    CountingPageDelegate delegate;
    ScriptedPage page(PageUrl(), &delegate);
    ASSERT_TRUE(page.page);
    WebPage& web_page = *page.web_page;
    // Opening the page accounts for one delegate call already. The later counts of 2 and 3 build
    // on it: one for the handler's arrival, one for the change to false.
    EXPECT_EQ(1, delegate.calls);
    int woken = 0;
    // The wait is placed before the service exists. Two registrations follow under the same name,
    // yet the callback runs once, for the first.
    web_page.WaitForService(kPageHandlerService, [&](const VariantPtr&) { ++woken; });
    page.Eval("ctx.registerService('stubBuilder', builder);");
    page.Eval("ctx.registerService('pageHandler', handler);");
    page.Eval("ctx.registerService('pageHandler', {other: 1});");
    EXPECT_EQ(1, woken);

    // The page offers a weak reference here; the locked pointer keeps the handler alive through
    // the checks.
    auto handler = web_page.pageHandlerRef.lock();
    ASSERT_TRUE(handler);
    EXPECT_TRUE(handler->scriptObject);
    EXPECT_FALSE(handler->builtInHandlersEnabled);
    EXPECT_TRUE(web_page.launchable);
    EXPECT_EQ(2, delegate.calls);

    // The handler subscribed to the script object's event through its stub.
    EXPECT_EQ("function", page.Eval("typeof listeners.launchableChanged"));
    // Calls the stored listener by hand, as the script object would when raising its event.
    page.Eval("listeners.launchableChanged(false);");
    EXPECT_FALSE(web_page.launchable);
    EXPECT_EQ(3, delegate.calls);
    page.Eval("listeners.launchableChanged(false);");
    EXPECT_EQ(3, delegate.calls) << "no change, no call";
  });
}

TEST_F(WebPageServicesTest, ConfigurationIsOpenToTrustedPagesOnly) {
  ovtest::RunOnAppThread([&] {
    profile_.OpenSettings();
    StoredPropertyGroup* prefs = SharedServiceMgr::Instance().localConfig.get();
    ASSERT_TRUE(prefs);
    // Seeded from native code so that the untrusted page has a real value to read or overwrite.
    prefs->Set(u"com.orvella.test.kept", u"stored", PropertyGroup::kChangeUser);
    std::u16string value;
    {
      ScriptedPage page(PageUrl());
      ASSERT_TRUE(page.page);
      // Refused quietly: the page's script goes on, and nothing is done.
      EXPECT_TRUE(
          page.page->RunScript("ctx.setConfigProperty('com.orvella.test.untrusted', 'v');"));
      EXPECT_TRUE(page.page->RunScript("ctx.setConfigProperty('com.orvella.test.kept', 'v');"));
      // A marker other than the expected result: finding it empty afterwards shows that the call
      // replaced it.
      std::string read = "unread";
      EXPECT_TRUE(page.page->RunScript("ctx.getConfigProperty('com.orvella.test.kept');", &read));
      EXPECT_EQ(read, "");
      EXPECT_FALSE(prefs->Get(u"com.orvella.test.untrusted", value)) << "an untrusted write landed";
      ASSERT_TRUE(prefs->Get(u"com.orvella.test.kept", value));
      EXPECT_EQ(value, u"stored") << "an untrusted write changed a value";
    }
    TrustTheLoopbackServer();
    ScriptedPage trusted(PageUrl());
    ASSERT_TRUE(trusted.page);
    EXPECT_EQ("stored", trusted.Eval("ctx.getConfigProperty('com.orvella.test.kept')"));
    trusted.Eval("ctx.setConfigProperty('com.orvella.test.trusted', 'value');");
    EXPECT_EQ("value", trusted.Eval("ctx.getConfigProperty('com.orvella.test.trusted')"));
    // Reading through the native group shows that the write reached the store and not just the
    // script's view of it.
    ASSERT_TRUE(prefs->Get(u"com.orvella.test.trusted", value));
    EXPECT_EQ(value, u"value");
  });
}

TEST_F(WebPageServicesTest, AMissingNameOrValueChangesNothing) {
  ovtest::RunOnAppThread([&] {
    profile_.OpenSettings();
    TrustTheLoopbackServer();
    StoredPropertyGroup* prefs = SharedServiceMgr::Instance().localConfig.get();
    ASSERT_TRUE(prefs);
    prefs->Set(u"com.orvella.test.kept", u"stored", PropertyGroup::kChangeUser);
    ScriptedPage trusted(PageUrl());
    ASSERT_TRUE(trusted.page);
    // These calls go straight to the context's COM methods, because there a null BSTR can be
    // passed for either argument. Each one succeeds with S_OK and leaves the stored value as it
    // was.
    ovp::ScopedBstr name(u"com.orvella.test.kept");
    ovp::ScopedBstr value(u"changed");
    EXPECT_EQ(S_OK, trusted.context->setConfigProperty(name.Get(), nullptr));
    EXPECT_EQ(S_OK, trusted.context->setConfigProperty(nullptr, value.Get()));
    std::u16string stored;
    ASSERT_TRUE(prefs->Get(u"com.orvella.test.kept", stored));
    EXPECT_EQ(stored, u"stored");
    EXPECT_FALSE(prefs->Get(u"", stored)) << "nothing is stored without a name";
    BSTR read = nullptr;
    EXPECT_EQ(S_OK, trusted.context->getConfigProperty(nullptr, &read));
    EXPECT_EQ(read, nullptr) << "no answer without a name";
    // The caller owns a returned BSTR, and SysFreeString accepts null. Freeing before the next
    // call matters because that call overwrites the pointer.
    SysFreeString(read);
    EXPECT_EQ(S_OK, trusted.context->getConfigProperty(name.Get(), &read));
    EXPECT_EQ(ovp::BstrToU16String(read), u"stored");
    SysFreeString(read);
  });
}

TEST_F(WebPageServicesTest, ADocumentWithoutPageGetsNothing) {
  ovtest::RunOnAppThread([&] {
    ScriptedPage page(PageUrl());
    ASSERT_TRUE(page.page);
    // Drops only the WebPage and leaves the browser's document and its ctx alive. Registering a
    // builder still runs, but no service is found and no stub is built.
    page.web_page.reset();
    page.Eval("ctx.registerService('stubBuilder', builder);");
    EXPECT_EQ("undefined", page.Eval("typeof ctx.queryService('cookieJar')"));
    EXPECT_EQ("0", page.Eval("built.length"));
  });
}

TEST_F(WebPageServicesTest, CallsFromAnotherThreadAreCarriedToTheApplicationThread) {
  // Without a site there is no page: the calls come back empty, and the
  // preference calls, which need a trusted page, do nothing. The calling
  // thread is an apartment of its own, as a tab's is.
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  ovp::ComPtr<OrvellaContext> context(new OrvellaContext);
  ovp::ScopedBstr name(u"cookieJar");
  // Not initialised here, so the call itself has to set the type to VT_EMPTY.
  VARIANT result;
  EXPECT_EQ(S_OK, context->queryService(name.Get(), &result));
  EXPECT_EQ(VT_EMPTY, result.vt);
  EXPECT_EQ(S_OK, context->registerService(name.Get(), nullptr));
  BSTR value = nullptr;
  EXPECT_EQ(S_OK, context->getConfigProperty(name.Get(), &value));
  EXPECT_EQ(nullptr, value);
  // The object has to be released while its apartment still exists, hence before CoUninitialize.
  context.Reset();
  CoUninitialize();
}

TEST_F(WebPageServicesTest, AScriptHandlerThatOutlivesItsPageFindsNoPage) {
  ovtest::RunOnAppThread([&] {
    // An argument list made by script, as the handler's event brings it (a
    // list made here would read as empty): caught by a native service.
    ScriptedPage script(PageUrl());
    ASSERT_TRUE(script.page);
    VariantPtr yes;
    ObjectWrapperPtr catcher = ObjectWrapper::Create();
    // Receives the call's whole argument list as one array and keeps it, so that the same list can
    // be given to the handler later.
    catcher->AddMethod(u"take", [&yes](const VariantPtr& arguments) {
      yes = arguments;
      return VariantPtr();
    });
    script.web_page->RegisterBuiltInService(u"catcher", catcher);
    script.Eval("ctx.registerService('stubBuilder', builder);");
    script.Eval("ctx.queryService('catcher').take(true);");
    ASSERT_TRUE(Variant::IsArray(yes));
    ASSERT_GE(yes->GetLength(), 1);

    CountingPageDelegate delegate;
    auto page = std::make_unique<WebPage>(u"http://a.test/", &delegate, nullptr);
    // A second owner, which keeps the handler alive after the page is destroyed below.
    std::shared_ptr<JavaScriptPageHandler> handler = page->pageHandler;
    int told = delegate.calls;
    handler->OnLaunchableChanged(yes);
    EXPECT_TRUE(page->launchable);
    EXPECT_EQ(delegate.calls, told + 1);

    // A page made after it went, perhaps where it lay in memory, is not its
    // page: the handler knows its page by number only.
    page.reset();
    auto later = std::make_unique<WebPage>(u"http://a.test/", &delegate, nullptr);
    // Taken again because making a page can itself call the delegate; only calls after this point
    // count.
    told = delegate.calls;
    handler->OnLaunchableChanged(yes);
    EXPECT_FALSE(later->launchable);
    EXPECT_EQ(delegate.calls, told);
  });
}

}  // namespace
}  // namespace lumetra
