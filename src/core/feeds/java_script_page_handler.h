#pragma once

// Decides who answers the plug-in's questions about one page: the object a
// site script registers as the page service "pageHandler", or, when the page
// has none, the built-in page handlers. This form serves pages without a
// configured site script: the built-in handlers take every page until a
// script object arrives. It holds its page only by number, so it never
// touches a page that is gone.
//
// Threading: the application thread only.

#include <cstdint>
#include <memory>
#include <string>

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
  static std::shared_ptr<JavaScriptPageHandler> Create(const std::u16string& url);
  ~JavaScriptPageHandler() override = default;

  // Records the page number and waits for the page's "pageHandler" service.
  void SetWebPage(int32_t id);
  // Offers the page to the built-in handlers unless a script object serves it.
  void PageLoaded(WebPage* page);
  // The page's "pageHandler" object arrived; only an object is taken.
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

  const std::u16string url;
  bool builtInHandlersEnabled = false;
  VariantPtr scriptObject;
  ObjectWrapperPtr callbackWrapper;
  const bool trustedPage;
  int32_t pageId = 0;

 private:
  explicit JavaScriptPageHandler(const std::u16string& url);
};

}  // namespace lumetra
