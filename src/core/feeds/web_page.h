#pragma once

// The system's view of one browser page: its address, its document, the
// feeds that page handlers found in it, and the bridge between the page's
// own script and the plug-in. Page script registers script objects as named
// services; the plug-in offers native services (ObjectWrapper) that the page
// reaches through stubs its own "stubBuilder" service builds.
//
// Every page gets a number that is never reused in the process; whoever must
// not keep a page alive holds that number and looks the page up with
// FromId, which gives null once the page is gone.
//
// Threading: the application thread only (pages, the page registry and
// everything reached from them, without locks).

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "src/core/app/dom_document.h"
#include "src/core/app/local_read_scope.h"
#include "src/core/app/object_wrapper.h"
#include "src/core/app/signals.h"
#include "src/core/app/variant.h"
#include "src/core/feeds/content_feed.h"
#include "src/core/feeds/web_page_handler.h"

namespace lumetra {

class JavaScriptPageHandler;

// The names of the built-in native services and of the page services the
// system asks pages for.
inline constexpr char16_t kObjectHolderService[] = u"objectHolder";
inline constexpr char16_t kStatsService[] = u"stats";
inline constexpr char16_t kCookieJarService[] = u"cookieJar";
inline constexpr char16_t kExperimentsService[] = u"experiments";
inline constexpr char16_t kStubBuilderService[] = u"stubBuilder";
inline constexpr char16_t kPageHandlerService[] = u"pageHandler";

// A script stub built on one page for one native service.
struct ScriptStubEntry {
  std::weak_ptr<ObjectWrapper> wrapper;
  VariantPtr stub;
};

class WebPage : public has_slots {
 public:
  class Delegate {
   public:
    virtual ~Delegate() = default;
    // The page's launchable state may have changed.
    virtual void LaunchableChanged(WebPage* page) = 0;
  };

  using ServiceCallback = std::function<void(const VariantPtr&)>;

  // Tells the delegate once, as a new page may already be launchable; takes
  // the next page number and makes the page's script page handler.
  WebPage(const std::u16string& url, Delegate* delegate, DomDocumentPtr document);
  ~WebPage() override;
  WebPage(const WebPage&) = delete;
  WebPage& operator=(const WebPage&) = delete;

  // The live page of that number, or null.
  static WebPage* FromId(int32_t id);
  // Every live page, in page-number order.
  static std::vector<WebPage*> GetPages();
  // The lowest-numbered page whose url equals |url| exactly.
  static WebPage* FindByUrl(const std::u16string& url);

  // The page events the browser host fires, in this order.
  void NotifyPageLoaded();
  void NotifyPageReady();
  // Before the page is dropped: the host first, then the page handlers
  // (|handlers|, the registry unless given); empties |feeds|.
  void NotifyPageUnloaded(const PageHandlerList& handlers = GetPageHandlers());

  // The questions of the plug-in's hover and launch handling, answered by
  // the page's script page handler; false once that handler is gone.
  bool GetElementIconRect(const DomNodePtr& element, float rect[4]);
  bool GetFeedUrlForElement(const DomNodePtr& element,
                            std::u16string& feed_url,
                            uint32_t& content_source,
                            std::u16string& item_key);
  // The feed that launching the page as a whole opens.
  bool GetScriptFeedForUrl(std::u16string& feed_url, uint32_t& content_source);

  // The first feed whose URL equals |url| ignoring ASCII case, or empty.
  ContentFeedPtr FindFeed(const std::u16string& url) const;
  // Appends the feed unless this very feed is already there.
  void AddFeed(const ContentFeedPtr& feed);
  // Gives up the page's own reference to its script page handler.
  std::shared_ptr<JavaScriptPageHandler> TakePageHandler();

  // "registerService": the first registration of a name stays; waiting
  // callers are called once, in their order. An empty object registers
  // nothing.
  void RegisterService(const std::u16string& name, const VariantPtr& object);
  // "queryService": a page service of that name, else the stub of the
  // built-in service, else empty.
  VariantPtr GetService(const std::u16string& name);
  // Calls |callback| now with the page service |name|, or once when the page
  // registers it (never for built-in services).
  void WaitForService(const std::u16string& name, ServiceCallback callback);
  void RegisterBuiltInService(const std::u16string& name, const ObjectWrapperPtr& wrapper);
  void RegisterDefaultServices();

  // The wrapper whose stub on this page is |object|, or empty.
  ObjectWrapperPtr FindObjectWrapper(const VariantPtr& object) const;
  VariantPtr FindStub(const ObjectWrapperPtr& wrapper) const;
  // Records the stub unless the wrapper has one; forgets stubs of wrappers
  // that are gone.
  void AddStub(const std::weak_ptr<ObjectWrapper>& wrapper, const VariantPtr& stub);

  // The "objectHolder" service's methods.
  VariantPtr GetHeldObject(const VariantPtr& arguments);
  VariantPtr SetHeldObject(const VariantPtr& arguments);

  std::u16string url;
  DomDocumentPtr document;
  // The local files this page may make the program read: none, unless the
  // browser host knows the page for the person's own file or one of the
  // installation's (LocalReadScope). Never derived from the address alone: a
  // "file:" page reached from the web reads nothing local.
  LocalReadScope localScope;
  Delegate* delegate;  // not owned; may be null
  bool launchable = false;
  int32_t hostValue = 0;
  std::vector<ContentFeedPtr> feeds;
  std::shared_ptr<JavaScriptPageHandler> pageHandler;
  std::weak_ptr<JavaScriptPageHandler> pageHandlerRef;
  std::map<std::u16string, VariantPtr> services;
  std::map<std::u16string, ObjectWrapperPtr> builtInServices;
  std::multimap<std::u16string, ServiceCallback> serviceWaiters;
  std::vector<ScriptStubEntry> stubs;
  VariantPtr heldObject;
  const int32_t pageId;
  bool defaultServicesRegistered = false;
  // Read and written through WebPageHandler::GetContext and SetContext.
  std::map<const WebPageHandler*, std::unique_ptr<WebPageHandler::Context>> handlerContexts;

 private:
  void EnsureDefaultServices();
};

// The page's script face of a native service: the stub recorded on the
// page, or one its "stubBuilder" builds now; empty without a page, a
// builder, or a stub.
VariantPtr GetScriptStub(const ObjectWrapperPtr& wrapper, WebPage* page);

// Makes |object| call |wrapper|'s |method| when it fires |event| (through
// the object's "addEventListener" and the wrapper's stub on |page|).
void SubscribeToScriptEvent(const std::u16string& event,
                            const std::u16string& method,
                            WebPage* page,
                            const VariantPtr& object,
                            const ObjectWrapperPtr& wrapper);

// The room GetScriptConfigProperty fills, terminating NUL included.
inline constexpr size_t kScriptConfigValueRoom = 128;

// Page script's reads and writes of a "LocalConfig" preference. The read
// leaves |buffer| NUL-terminated, with at most kScriptConfigValueRoom - 1
// bytes of the value's UTF-8 form, cut after the last whole character that
// fits. Callers let only trusted pages reach them.
void GetScriptConfigProperty(const char* key, char buffer[kScriptConfigValueRoom]);
void SetScriptConfigProperty(const char* key, const char* value);

// The browser host's share of WebPage::NotifyPageUnloaded: it hides the
// launch button when the button belongs to |page|. Defined by the host.
void NotifyHostPageUnloaded(WebPage* page);

}  // namespace lumetra
