#pragma once

// Decides who answers the plug-in's questions about one page: the object a
// site script registers as the page service "pageHandler", or, when the
// service configuration names no site script for the page, the built-in page
// handlers. A configured site script is injected into the page and keeps the
// built-in handlers away from it from the first load on. It holds its page
// only by number, so it never touches a page that is gone; it may outlive
// its page where a script feed or property group holds it, and every live
// handler can be asked for the script feed or property-group handler of a
// URL it accepts.
//
// Threading: the application thread only (handlers, the live-handler list
// and every call into page script).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "src/core/app/dom_node.h"
#include "src/core/app/object_wrapper.h"
#include "src/core/app/signals.h"
#include "src/core/app/variant.h"
#include "src/core/feeds/content_feed.h"

namespace lumetra {

class WebPage;

class JavaScriptPageHandler : public has_slots,
                              public std::enable_shared_from_this<JavaScriptPageHandler> {
 public:
  using HandlerCallback = std::function<void(const std::shared_ptr<JavaScriptPageHandler>&)>;

  // A new handler, appended to the live-handler list.
  static std::shared_ptr<JavaScriptPageHandler> Create(const std::u16string& url);
  // Closes the off-screen page it came from, if it came from one.
  ~JavaScriptPageHandler() override;

  // Records the page number and waits for the page's "pageHandler" service.
  void SetWebPage(int32_t id);
  WebPage* GetWebPage() const;
  // Injects the configured site script of the page's address once, or, when
  // none is configured and no script object serves the page, offers it to
  // the built-in handlers.
  void PageLoaded(WebPage* page);
  // The page's "pageHandler" object arrived; only an object is taken. Runs
  // the waiting callbacks.
  void SetScriptObject(const VariantPtr& value);
  // The script object's "launchableChanged" event: [launchable].
  void OnLaunchableChanged(const VariantPtr& arguments);

  // On entry |rect| holds 0, 0 and the icon's width and height; on true the
  // icon's place relative to the element and its size.
  bool GetElementIconRect(WebPage* page, const DomNodePtr& element, float rect[4]);
  bool GetFeedUrlForElement(WebPage* page,
                            const DomNodePtr& element,
                            std::u16string& feed_url,
                            uint32_t& content_source,
                            std::u16string& item_key);
  ContentFeedPtr GetFeedForPage(WebPage* page);
  bool GetFeedUrlForPage(WebPage* page, std::u16string& feed_url, uint32_t& content_source);

  // The native service that receives the script object's events.
  ObjectWrapperPtr GetCallbackWrapper();

  // The entry of the script object's "elements" whose "element" is
  // |element| (the element's own script object), or empty.
  VariantPtr FindElementEntry(const VariantPtr& element);
  // The script object's "feedForUrl" and "propertyGroupHandlerForUrl"
  // answers for |url|: true with an object only.
  bool FeedForUrl(const std::u16string& url, VariantPtr& out);
  bool PropertyGroupHandlerForUrl(const std::u16string& url, VariantPtr& out);
  // Every URL when the page is trusted; else those the matched site-script
  // pattern matches whole; else none.
  bool AcceptsUrl(const std::string& url) const;

  // The first live handler that accepts |url| and answers it with an object.
  static bool FindHandlerForFeedUrl(const std::u16string& url,
                                    std::shared_ptr<JavaScriptPageHandler>& handler,
                                    VariantPtr& object);
  static bool FindHandlerForPropertyGroupUrl(const std::u16string& url,
                                             std::shared_ptr<JavaScriptPageHandler>& handler,
                                             VariantPtr& object);
  // Loads |url| into an off-screen page and calls |callback| with that
  // page's handler once its script object is there (never, when the page's
  // script never registers one), or at once with an empty handler when the
  // page cannot be loaded. The handler keeps the off-screen page open.
  static void LoadInBackground(const std::u16string& url, HandlerCallback callback);

  const std::u16string url;
  bool builtInHandlersEnabled = false;
  bool siteScriptInjected = false;
  VariantPtr scriptObject;
  ObjectWrapperPtr callbackWrapper;
  // Calls waiting for scriptObject; each holds a reference to this handler.
  std::vector<std::function<void()>> waiters;
  // Whether the page has loaded far enough to tell how it is served: by a
  // site script (whose object may still be on its way) or by the built-in
  // handlers.
  bool HandlingKnown() const { return siteScriptInjected || builtInHandlersEnabled || scriptObject; }
  // Calls waiting until HandlingKnown holds.
  std::vector<std::function<void()>> loadWaiters;
  std::string siteUrlPattern;
  const bool trustedPage;
  int32_t pageId = 0;

 private:
  explicit JavaScriptPageHandler(const std::u16string& url);
  bool CallScriptForUrl(const char16_t* function, const std::u16string& url, VariantPtr& out);
  static bool FindLiveHandler(
      const std::u16string& url,
      bool (JavaScriptPageHandler::*ask)(const std::u16string&, VariantPtr&),
      std::shared_ptr<JavaScriptPageHandler>& handler,
      VariantPtr& object);
};

// The browser host's off-screen pages, defined by the host. The completion
// runs later on the application thread with the loaded page (its page
// events already fired), or with null when it cannot be loaded; the page
// stays open until CloseBackgroundPage is given its number. Closing a
// number that is no off-screen page does nothing.
void CreateBackgroundPage(const std::u16string& url, std::function<void(WebPage*)> done);
void CloseBackgroundPage(int32_t page_id);

}  // namespace lumetra
