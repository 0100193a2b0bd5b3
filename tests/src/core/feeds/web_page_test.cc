/*
 * Tests what a page keeps while it lives: its number and URL for lookup, services and their
 * waiters, script stubs for object wrappers, and feeds. The tests work on the page's public fields
 * as well as its methods, since some rules show only in what is left behind. Pages are held by
 * unique pointers, so a test can end one at a chosen moment and look at what remains findable. The
 * last two tests cover the script config functions, which pass UTF-8 text through a fixed buffer
 * and keep it in the local config.
 */
#include "src/core/feeds/web_page.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "src/core/app/shared_service_mgr.h"
#include "src/core/app/stored_property_group.h"
#include "src/core/app/string_utils.h"
#include "src/core/feeds/java_script_page_handler.h"
#include "src/core/feeds/rss_content_feed.h"
#include "tests/support/app_thread.h"
#include "tests/support/fresh_profile.h"

namespace lumetra {
namespace {

// The page gets no delegate. Returning a unique pointer lets a test destroy the page early with
// reset().
std::unique_ptr<WebPage> MakePage(const std::u16string& url) {
  return std::make_unique<WebPage>(url, nullptr, nullptr);
}

TEST(WebPage, NumbersPagesOnceAndForgetsThemWhenGone) {
  // Pages and their services belong to the application thread.
  ovtest::RunOnAppThread([&] {
    auto first = MakePage(u"http://a.test/");
    auto second = MakePage(u"http://b.test/");
    // Only the difference is checked, as pages made by earlier tests in the same process may have
    // moved the counter on.
    EXPECT_EQ(first->pageId + 1, second->pageId);
    // Copied out first, because the page cannot be asked once it is gone.
    int32_t gone = second->pageId;
    second.reset();
    EXPECT_EQ(nullptr, WebPage::FromId(gone));
    auto third = MakePage(u"http://c.test/");
    // Numbers are not handed out again. If first had 5 and the page now gone had 6, third gets 7.
    EXPECT_EQ(gone + 1, third->pageId);
    EXPECT_EQ(first.get(), WebPage::FromId(first->pageId));
    EXPECT_EQ(third.get(), WebPage::FromId(third->pageId));
  });
}

TEST(WebPage, FindsPagesByExactUrlLowestNumberFirst) {
  // Pages and their services belong to the application thread.
  ovtest::RunOnAppThread([&] {
    auto first = MakePage(u"http://same.test/Page");
    auto second = MakePage(u"http://same.test/Page");
    EXPECT_EQ(first.get(), WebPage::FindByUrl(u"http://same.test/Page"));
    // Here the lookup respects case, in contrast to the one for feeds, so a different letter in
    // the path finds nothing.
    EXPECT_EQ(nullptr, WebPage::FindByUrl(u"http://same.test/page"));
    // Once the lower number is gone, the same URL leads to the next page that has it.
    first.reset();
    EXPECT_EQ(second.get(), WebPage::FindByUrl(u"http://same.test/Page"));
  });
}

TEST(WebPage, FirstRegistrationWinsAndWakesEachWaiterOnce) {
  // Pages and their services belong to the application thread.
  ovtest::RunOnAppThread([&] {
    auto page = MakePage(u"http://a.test/");
    std::vector<std::u16string> calls;
    auto record = [&](const VariantPtr& value) { calls.push_back(value->ToString()); };
    // The same function is added twice on purpose: each call counts as a waiter of its own and
    // gets its own answer.
    page->WaitForService(u"thing", record);
    page->WaitForService(u"thing", record);
    // This waiter is the control. Its service is not registered, so it must still be waiting at
    // the end.
    page->WaitForService(u"other", record);

    page->RegisterService(u"thing", nullptr);
    EXPECT_TRUE(calls.empty()) << "an empty object registers nothing";
    EXPECT_EQ(nullptr, page->GetService(u"thing"));

    page->RegisterService(u"thing", Variant::FromString(u"first"));
    // The second registration neither replaces the object nor calls anyone, since the two waiters
    // were used up by the first.
    page->RegisterService(u"thing", Variant::FromString(u"second"));
    EXPECT_EQ((std::vector<std::u16string>{u"first", u"first"}), calls);
    EXPECT_EQ(u"first", page->GetService(u"thing")->ToString());

    // Waiting on a service that is already there brings the third call, without a new
    // registration.
    page->WaitForService(u"thing", record);
    EXPECT_EQ(3u, calls.size()) << "a registered service answers at once";
    EXPECT_EQ(1u, page->serviceWaiters.count(u"other"));
  });
}

TEST(WebPage, BuiltInServicesAreMadeOnceAndNeverWakeWaiters) {
  // Pages and their services belong to the application thread.
  ovtest::RunOnAppThread([&] {
    auto page = MakePage(u"http://a.test/");
    bool woken = false;
    page->WaitForService(kCookieJarService, [&](const VariantPtr&) { woken = true; });
    // Merely waiting for a built-in service does not create the set; the first GetService below
    // does.
    EXPECT_FALSE(page->defaultServicesRegistered);
    // Without a stub builder a built-in service has no script face.
    EXPECT_EQ(nullptr, page->GetService(kCookieJarService));
    EXPECT_TRUE(page->defaultServicesRegistered);
    // Comparing the whole list shows that one request creates all four services and nothing else.
    std::vector<std::u16string> names;
    for (const auto& [name, wrapper] : page->builtInServices)
      names.push_back(name);
    EXPECT_EQ((std::vector<std::u16string>{kCookieJarService, kExperimentsService,
                                           kObjectHolderService, kStatsService}),
              names);
    // The cookie jar has been made by now, yet its waiter stays silent: waiters answer to
    // RegisterService and not to the built-in set.
    EXPECT_FALSE(woken);
    // The holder's stub is the number 0, no builder needed.
    VariantPtr holder = page->GetService(kObjectHolderService);
    ASSERT_TRUE(holder);
    EXPECT_EQ(Variant::kInt32, holder->GetType());
    EXPECT_EQ(0, holder->ToInt32());
  });
}

TEST(WebPage, StubsBelongToTheirPageAndDieWithTheirWrapper) {
  // Pages and their services belong to the application thread.
  ovtest::RunOnAppThread([&] {
    auto page = MakePage(u"http://a.test/");
    auto other = MakePage(u"http://b.test/");
    ObjectWrapperPtr wrapper = ObjectWrapper::Create();
    VariantPtr stub = Variant::FromString(u"stub");
    page->AddStub(wrapper, stub);
    // The first stub stays. A second one for the same wrapper is ignored, as the next check shows
    // by comparing pointers.
    page->AddStub(wrapper, Variant::FromString(u"later"));
    EXPECT_EQ(stub, page->FindStub(wrapper));
    EXPECT_EQ(wrapper, page->FindObjectWrapper(stub));
    // Stubs are looked up within one page, so another page does not know this one.
    EXPECT_EQ(nullptr, other->FindObjectWrapper(stub));

    size_t before = page->stubs.size();
    // This drops the last reference. The page must not keep the wrapper alive through its stub
    // entry, or the lookup below would still find it.
    wrapper.reset();
    EXPECT_EQ(nullptr, page->FindObjectWrapper(stub));
    // Adding is what clears out dead entries: one goes and one comes, so the size stays as it was.
    page->AddStub(ObjectWrapper::Create(), Variant::FromString(u"new"));
    EXPECT_EQ(before, page->stubs.size()) << "the dead wrapper's entry is dropped";
  });
}

TEST(WebPage, HoldsOneObjectForScript) {
  // Pages and their services belong to the application thread.
  ovtest::RunOnAppThread([&] {
    auto page = MakePage(u"http://a.test/");
    // Called for its effect only. It creates the built-in services, without which at() below would
    // throw.
    page->GetService(kObjectHolderService);
    ObjectWrapperPtr holder = page->builtInServices.at(kObjectHolderService);
    VariantPtr value = Variant::FromString(u"kept");
    EXPECT_EQ(nullptr, holder->GetMethod(u"set")(value));
    // The very object that was set comes back, not a copy. The setter itself returns null.
    EXPECT_EQ(value, holder->GetMethod(u"get")(nullptr));
    // Method names respect case, so this lookup yields an empty function.
    EXPECT_FALSE(holder->GetMethod(u"Get"));
  });
}

TEST(ObjectWrapper, ListsItsNamesInOrdinalOrder) {
  // Pages and their services belong to the application thread.
  ovtest::RunOnAppThread([&] {
    ObjectWrapperPtr wrapper = ObjectWrapper::Create();
    wrapper->AddMethod(u"b", [](const VariantPtr&) { return VariantPtr(); });
    wrapper->AddMethod(u"B", [](const VariantPtr&) { return VariantPtr(); });
    wrapper->AddMethod(u"a", [](const VariantPtr&) { return Variant::FromInt(1); });
    // A repeated name replaces the earlier method, unlike services and stubs, where the first one
    // stays.
    wrapper->AddMethod(u"a", [](const VariantPtr&) { return Variant::FromInt(2); });
    wrapper->AddAsyncMethod(u"later", [](const VariantPtr&) {});
    EXPECT_EQ(2, wrapper->GetMethod(u"a")(nullptr)->ToInt32());
    std::vector<std::u16string> names;
    for (const auto& [name, method] : wrapper->methods)
      names.push_back(name);
    // Ordinal order compares code units: B is 0x42, a is 0x61 and b is 0x62, so the capital comes
    // before both small letters.
    EXPECT_EQ((std::vector<std::u16string>{u"B", u"a", u"b"}), names);
    EXPECT_TRUE(wrapper->GetAsyncMethod(u"later"));
    // Plain and asynchronous methods are kept apart, and a name in one set is not found in the
    // other.
    EXPECT_FALSE(wrapper->GetAsyncMethod(u"a"));
    // The list does not have one entry per method: the wrapper has three plain methods and one
    // asynchronous one.
    EXPECT_EQ(2u, wrapper->MakeStubArgumentList().size());
  });
}

TEST(WebPage, KeepsEachFeedOnceAndDropsThemWhenUnloaded) {
  // Pages and their services belong to the application thread.
  ovtest::RunOnAppThread([&] {
    auto page = MakePage(u"http://a.test/");
    ContentFeedPtr feed = std::make_shared<RssContentFeed>(u"http://a.test/Feed.xml");
    page->AddFeed(feed);
    page->AddFeed(feed);
    page->AddFeed(nullptr);
    EXPECT_EQ(1u, page->feeds.size());
    // Feeds are found without regard to case, both in the host and in the path.
    EXPECT_EQ(feed, page->FindFeed(u"HTTP://A.TEST/feed.XML"));
    // The page object lives on after unloading; only its feeds are let go.
    page->NotifyPageUnloaded();
    EXPECT_EQ(nullptr, page->FindFeed(u"http://a.test/Feed.xml"));
  });
}

// GoogleTest makes a new fixture object for each test, so each one starts from its own profile and
// sees no values from another.
class ScriptConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ovtest::RunOnAppThread([this] { profile_.OpenSettings(); });
  }
  ovtest::FreshProfile profile_;
};

TEST_F(ScriptConfigTest, ReadsAndWritesLocalConfigForScript) {
  // The settings belong to the application thread.
  ovtest::RunOnAppThread([&] {
    char buffer[kScriptConfigValueRoom];
    // Filled with a visible character, so a terminator found later must have been written by the
    // call.
    std::memset(buffer, 'x', sizeof buffer);
    GetScriptConfigProperty(nullptr, buffer);
    EXPECT_EQ('\0', buffer[0]);
    // Put back because the call before has already written a terminator there, which would hide a
    // call that writes nothing.
    buffer[0] = 'x';
    GetScriptConfigProperty("", buffer);
    EXPECT_EQ('\0', buffer[0]);
    GetScriptConfigProperty("com.orvella.test.absent", buffer);
    EXPECT_EQ('\0', buffer[0]);

    // The two bytes are the UTF-8 form of one character, which the store below holds as the single
    // UTF-16 unit 00FC.
    SetScriptConfigProperty("com.orvella.test.value", "gr\xc3\xbcn");
    GetScriptConfigProperty("com.orvella.test.value", buffer);
    EXPECT_STREQ("gr\xc3\xbcn", buffer);
    std::u16string stored;
    // Reads the store itself, since a round trip alone would not show in which form the text is
    // kept.
    ASSERT_TRUE(SharedServiceMgr::Instance().localConfig->Get(u"com.orvella.test.value", stored));
    EXPECT_EQ(u"gr\u00fcn", stored);

    SetScriptConfigProperty("com.orvella.test.long", std::string(200, 'a').c_str());
    GetScriptConfigProperty("com.orvella.test.long", buffer);
    // Of the 200 characters 127 remain, because the terminator needs a place in the buffer too.
    EXPECT_EQ(std::string(127, 'a'), std::string(buffer));
    // A null name or a null value makes the call do nothing, so the earlier value must still be
    // readable below.
    SetScriptConfigProperty(nullptr, "ignored");
    SetScriptConfigProperty("com.orvella.test.value", nullptr);
    GetScriptConfigProperty("com.orvella.test.value", buffer);
    EXPECT_STREQ("gr\xc3\xbcn", buffer);
  });
}

// A value longer than the room is cut after its last whole character, so
// the shortened text still converts.
TEST_F(ScriptConfigTest, LongValuesAreCutAtACharacterBoundary) {
  // The settings belong to the application thread.
  ovtest::RunOnAppThread([&] {
    // With 126 bytes in front only one more fits, so a two-byte character here would end at byte
    // 128 and has to go as a whole.
    const std::string a126(126, 'a');
    struct Case {
      const char* name;
      std::string stored;
      std::string read;
    };
    // At most 127 bytes are kept. 125 + 2 is exactly 127 and stays; 126 + 3 and 124 + 4 are too
    // long, so the cut falls back to 126 and 124 bytes.
    const Case cases[] = {
        {"two-byte character across the cut", a126 + "\xc3\xbc" + "tail", a126},
        {"two-byte character ending at the cut", std::string(125, 'a') + "\xc3\xbc" + "tail",
         std::string(125, 'a') + "\xc3\xbc"},
        {"three-byte character across the cut", a126 + "\xe2\x82\xac", a126},
        {"four-byte character across the cut", std::string(124, 'a') + "\xf0\x9f\x98\x80",
         std::string(124, 'a')},
        {"exactly the room", std::string(127, 'a'), std::string(127, 'a')},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      char buffer[kScriptConfigValueRoom];
      SetScriptConfigProperty("com.orvella.test.cut", c.stored.c_str());
      GetScriptConfigProperty("com.orvella.test.cut", buffer);
      EXPECT_EQ(std::string(buffer), c.read);
      EXPECT_EQ(Utf8ToWideString(buffer), Utf8ToWideString(c.read)) << "the text converts";
      // The comparison above would also hold if both conversions came out empty, so that is ruled
      // out separately.
      EXPECT_FALSE(Utf8ToWideString(buffer).empty());
    }
  });
}

}  // namespace
}  // namespace lumetra
