/*
 * Keeps the process's browser pages in a numbered registry and joins each page's script to native
 * services. A page enters the registry in its constructor and leaves it in its destructor, so
 * lookups by number or URL find live pages. Page events go through the script page handler, which
 * also decides whether the built-in handlers hear of ready and unload. Script asks for services by
 * name; a native one is answered with a stub that the page's own builder makes and the page
 * records for later requests. The free functions at the end read and write configuration values.
 */
#include "src/core/feeds/web_page.h"

#include <algorithm>
#include <cstring>

#include "src/core/app/application_thread.h"
#include "src/core/app/preferences.h"
#include "src/core/app/shared_service_mgr.h"
#include "src/core/app/stored_property_group.h"
#include "src/core/app/string_utils.h"
#include "src/core/feeds/cookie_jar.h"
#include "src/core/feeds/java_script_page_handler.h"
#include "src/core/service/pyrrax_config.h"
#include "src/core/service/stats_log.h"

namespace lumetra {

namespace {

struct PageRegistry {
  std::map<int32_t, WebPage*> pages;
  // Numbering starts at 1, so 0 is not the number of a page.
  int32_t nextPageId = 1;
};

PageRegistry& Registry() {
  // Allocated once and not freed, so a page destroyed during process exit can still remove itself.
  static PageRegistry* registry = new PageRegistry;
  return *registry;
}

int32_t TakePageId() {
  return Registry().nextPageId++;
}

// Two weak pointers name the same wrapper (both may have expired).
bool SameWrapper(const std::weak_ptr<ObjectWrapper>& a, const std::weak_ptr<ObjectWrapper>& b) {
  // Compares ownership instead of locked pointers: two expired pointers to different wrappers
  // would both lock to null and look equal.
  return !a.owner_before(b) && !b.owner_before(a);
}

}  // namespace

WebPage::WebPage(const std::u16string& url, Delegate* delegate, DomDocumentPtr document)
    : url(url), document(std::move(document)), delegate(delegate), pageId(TakePageId()) {
  DCHECK_ON_APPLICATION_THREAD();
  // The delegate is called before the page is in the registry and before it has a page handler, so
  // it must work from the pointer it gets; FromId does not find the page yet.
  if (delegate)
    delegate->LaunchableChanged(this);
  Registry().pages[pageId] = this;
  pageHandler = JavaScriptPageHandler::Create(url);
  pageHandlerRef = pageHandler;
  pageHandler->SetWebPage(pageId);
}

WebPage::~WebPage() {
  // The returned pointer is dropped at once, which gives up the page's handler reference while
  // FromId still finds this page.
  TakePageHandler();
  Registry().pages.erase(pageId);
  // Contexts first: they may refer to the page's feeds and documents.
  handlerContexts.clear();
}

WebPage* WebPage::FromId(int32_t id) {
  DCHECK_ON_APPLICATION_THREAD();
  auto& pages = Registry().pages;
  auto it = pages.find(id);
  return it == pages.end() ? nullptr : it->second;
}

std::vector<WebPage*> WebPage::GetPages() {
  DCHECK_ON_APPLICATION_THREAD();
  std::vector<WebPage*> pages;
  for (const auto& [id, page] : Registry().pages)
    pages.push_back(page);
  return pages;
}

WebPage* WebPage::FindByUrl(const std::u16string& page_url) {
  DCHECK_ON_APPLICATION_THREAD();
  for (const auto& [id, page] : Registry().pages) {
    if (page->url == page_url)
      return page;
  }
  return nullptr;
}

void WebPage::NotifyPageLoaded() {
  DCHECK_ON_APPLICATION_THREAD();
  if (auto handler = pageHandlerRef.lock())
    handler->PageLoaded(this);
}

void WebPage::NotifyPageReady() {
  DCHECK_ON_APPLICATION_THREAD();
  auto handler = pageHandlerRef.lock();
  // The qualified call is needed, because inside the class the member of the same name hides the
  // free function.
  if (handler && handler->builtInHandlersEnabled)
    lumetra::NotifyPageReady(this);
}

void WebPage::NotifyPageUnloaded(const PageHandlerList& handlers) {
  DCHECK_ON_APPLICATION_THREAD();
  // The host hides its launch button for the page before any handler lets
  // go of what the button would launch.
  NotifyHostPageUnloaded(this);
  auto handler = pageHandlerRef.lock();
  if (handler && handler->builtInHandlersEnabled)
    lumetra::NotifyPageUnloaded(this, handlers);
  // Cleared last, so handlers can still look through the feeds while they let go. This happens
  // even when the script page handler is gone.
  feeds.clear();
}

bool WebPage::GetElementIconRect(const DomNodePtr& element, float rect[4]) {
  auto handler = pageHandlerRef.lock();
  return handler && handler->GetElementIconRect(this, element, rect);
}

bool WebPage::GetFeedUrlForElement(const DomNodePtr& element,
                                   std::u16string& feed_url,
                                   uint32_t& content_source,
                                   std::u16string& item_key) {
  auto handler = pageHandlerRef.lock();
  return handler &&
         handler->GetFeedUrlForElement(this, element, feed_url, content_source, item_key);
}

bool WebPage::GetScriptFeedForUrl(std::u16string& feed_url, uint32_t& content_source) {
  auto handler = pageHandlerRef.lock();
  return handler && handler->GetFeedUrlForPage(this, feed_url, content_source);
}

ContentFeedPtr WebPage::FindFeed(const std::u16string& feed_url) const {
  for (const ContentFeedPtr& feed : feeds) {
    if (CompareNoCase(feed->GetUrl().c_str(), feed_url.c_str()) == 0)
      return feed;
  }
  return nullptr;
}

void WebPage::AddFeed(const ContentFeedPtr& feed) {
  DCHECK_ON_APPLICATION_THREAD();
  if (feed && std::find(feeds.begin(), feeds.end(), feed) == feeds.end())
    feeds.push_back(feed);
}

std::shared_ptr<JavaScriptPageHandler> WebPage::TakePageHandler() {
  // Leaves pageHandler null but pageHandlerRef untouched, so page events still reach the handler
  // as long as another owner keeps it alive.
  return std::move(pageHandler);
}

void WebPage::EnsureDefaultServices() {
  if (defaultServicesRegistered)
    return;
  // Set before the work, so a nested call returns above instead of registering everything again.
  defaultServicesRegistered = true;
  RegisterDefaultServices();
}

void WebPage::RegisterService(const std::u16string& name, const VariantPtr& object) {
  DCHECK_ON_APPLICATION_THREAD();
  EnsureDefaultServices();
  if (!object || services.count(name))
    return;
  // Stored before the waiters run, so a callback that asks or waits for the same name again is
  // answered at once.
  services[name] = object;
  // Taken out before any is called: a waiter may register or wait again.
  std::vector<ServiceCallback> waiting;
  auto [first, last] = serviceWaiters.equal_range(name);
  for (auto it = first; it != last; ++it)
    waiting.push_back(std::move(it->second));
  serviceWaiters.erase(first, last);
  for (ServiceCallback& callback : waiting)
    callback(object);
}

VariantPtr WebPage::GetService(const std::u16string& name) {
  DCHECK_ON_APPLICATION_THREAD();
  EnsureDefaultServices();
  if (auto it = services.find(name); it != services.end())
    return it->second;
  // GetScriptStub may come back here for the stub builder. That lookup ends in the page's own
  // services, so no built-in service may take the builder's name: without a recorded stub, the two
  // functions would call each other without end.
  if (auto it = builtInServices.find(name); it != builtInServices.end())
    return GetScriptStub(it->second, this);
  return nullptr;
}

void WebPage::WaitForService(const std::u16string& name, ServiceCallback callback) {
  DCHECK_ON_APPLICATION_THREAD();
  if (!callback)
    return;
  if (auto it = services.find(name); it != services.end()) {
    callback(it->second);
    return;
  }
  serviceWaiters.emplace(name, std::move(callback));
}

void WebPage::RegisterBuiltInService(const std::u16string& name, const ObjectWrapperPtr& wrapper) {
  // An empty wrapper adds no service, and emplace keeps the first wrapper registered under a name.
  if (wrapper)
    builtInServices.emplace(name, wrapper);
}

void WebPage::RegisterDefaultServices() {
  // The holder's two methods capture the bare page pointer, so they may be called only while the
  // page lives.
  ObjectWrapperPtr holder = ObjectWrapper::Create();
  holder->AddMethod(u"set",
                    [this](const VariantPtr& arguments) { return SetHeldObject(arguments); });
  holder->AddMethod(u"get",
                    [this](const VariantPtr& arguments) { return GetHeldObject(arguments); });
  RegisterBuiltInService(kObjectHolderService, holder);
  // The holder's stub is the number 0, so asking for it never runs the
  // page's stub builder.
  AddStub(holder, Variant::FromInt(0));

  ObjectWrapperPtr stats;
  SharedStatsLog::Instance().MakeScriptFunctions(url, stats);
  RegisterBuiltInService(kStatsService, stats);

  ObjectWrapperPtr cookies;
  CookieJar::Instance().MakeScriptFunctions(url, cookies);
  RegisterBuiltInService(kCookieJarService, cookies);

  ObjectWrapperPtr experiments;
  PyrraxConfig::Instance().MakeExperimentFunction(experiments);
  RegisterBuiltInService(kExperimentsService, experiments);
}

ObjectWrapperPtr WebPage::FindObjectWrapper(const VariantPtr& object) const {
  for (const ScriptStubEntry& entry : stubs) {
    if (Variant::IsSameObject(entry.stub, object))
      return entry.wrapper.lock();
  }
  return nullptr;
}

VariantPtr WebPage::FindStub(const ObjectWrapperPtr& wrapper) const {
  // Without this test, an empty wrapper would match the first entry whose wrapper has expired,
  // since that also locks to null.
  if (!wrapper)
    return nullptr;
  for (const ScriptStubEntry& entry : stubs) {
    if (entry.wrapper.lock() == wrapper)
      return entry.stub;
  }
  return nullptr;
}

void WebPage::AddStub(const std::weak_ptr<ObjectWrapper>& wrapper, const VariantPtr& stub) {
  bool present = std::any_of(stubs.begin(), stubs.end(), [&](const ScriptStubEntry& entry) {
    return SameWrapper(entry.wrapper, wrapper);
  });
  if (!present)
    stubs.push_back({wrapper, stub});
  // Runs even when nothing was added, so each call clears out dead entries. A wrapper that has
  // already expired is added above and removed again here.
  std::erase_if(stubs, [](const ScriptStubEntry& entry) { return entry.wrapper.expired(); });
}

VariantPtr WebPage::GetHeldObject(const VariantPtr&) {
  return heldObject;
}

VariantPtr WebPage::SetHeldObject(const VariantPtr& arguments) {
  // The arguments are kept whole; a later set replaces them, and get returns null before the
  // first.
  heldObject = arguments;
  return nullptr;
}

VariantPtr GetScriptStub(const ObjectWrapperPtr& wrapper, WebPage* page) {
  if (!page || !wrapper)
    return nullptr;
  // This tests the pointer, not the value, so the object holder's stub, the number 0, counts as
  // found.
  if (VariantPtr stub = page->FindStub(wrapper))
    return stub;
  VariantPtr builder = page->GetService(kStubBuilderService);
  if (!builder)
    return nullptr;
  VariantPtr build = builder->GetProperty(u"buildStub2");
  if (!build)
    return nullptr;
  VariantPtr stub = build->Call(builder, wrapper->MakeStubArgumentList());
  // A failed build is not recorded, so a later request tries again, for example once the page has
  // registered its builder.
  if (!stub)
    return nullptr;
  page->AddStub(wrapper, stub);
  return stub;
}

void SubscribeToScriptEvent(const std::u16string& event,
                            const std::u16string& method,
                            WebPage* page,
                            const VariantPtr& object,
                            const ObjectWrapperPtr& wrapper) {
  if (!object)
    return;
  // Checked before the stub is fetched, so an object that cannot be listened to does not make the
  // page build one.
  VariantPtr listen = object->GetProperty(u"addEventListener");
  if (!listen)
    return;
  VariantPtr stub = GetScriptStub(wrapper, page);
  if (!stub)
    return;
  VariantPtr handler = stub->GetProperty(method);
  listen->Call(object, {Variant::FromString(event), handler});
}

namespace {

StoredPropertyGroup* LocalConfig() {
  // Called before localConfig is read, with its result unused. The group may still be null, which
  // both callers check.
  Preferences::Instance();
  return SharedServiceMgr::Instance().localConfig.get();
}

}  // namespace

void GetScriptConfigProperty(const char* key, char buffer[kScriptConfigValueRoom]) {
  // Written first, so each early return below leaves an empty string.
  buffer[0] = 0;
  if (!key)
    return;
  std::u16string name = Utf8ToWideString(key);
  StoredPropertyGroup* group = name.empty() ? nullptr : LocalConfig();
  std::u16string value;
  if (!group || !group->Get(name, value) || value.empty())
    return;
  std::string text = WideToUtf8String(value);
  size_t size = std::min(text.size(), kScriptConfigValueRoom - 1);
  // A cut inside a character would leave text that no longer converts; the
  // value is shortened to the last whole character instead.
  const auto continues = [&](size_t i) {
    return (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80;
  };
  // text[size] is the first byte left out; if it continues a character, the cut moves back. With
  // 126 ASCII bytes and then a three-byte character, size starts at 127, byte 127 is a
  // continuation, and size drops to 126, where the character begins. Text that fits skips the
  // loop, so text[size] stays in range.
  while (size > 0 && size < text.size() && continues(size))
    --size;
  std::memcpy(buffer, text.data(), size);
  buffer[size] = 0;
}

void SetScriptConfigProperty(const char* key, const char* value) {
  if (!key || !value)
    return;
  // An empty value reads back through GetScriptConfigProperty just like a missing key: as an empty
  // string.
  if (StoredPropertyGroup* group = LocalConfig())
    group->Set(Utf8ToWideString(key), Utf8ToWideString(value), PropertyGroup::kChangeUser);
}

}  // namespace lumetra
