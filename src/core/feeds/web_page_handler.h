#pragma once

// A page handler recognises one kind of web page among the pages the user
// visits and makes the feeds of that page. The built-in handlers are
// process-wide objects kept in one registry in a fixed order; callers ask
// them in that order and take the first that answers true.
//
// Threading: the registry, the handlers and their per-page contexts are
// used on the application thread only, without locks; the first call of
// GetPageHandlers must come from that thread.

#include <memory>
#include <string>
#include <vector>

#include "src/core/app/dom_document.h"
#include "src/core/feeds/content_feed.h"

namespace lumetra {

struct PageElementInfo;
class WebPage;

class WebPageHandler {
 public:
  // A handler's state on one page; the page owns it and deletes it with
  // itself.
  class Context {
   public:
    virtual ~Context() = default;
  };

  WebPageHandler() = default;
  virtual ~WebPageHandler() = default;
  WebPageHandler(const WebPageHandler&) = delete;
  WebPageHandler& operator=(const WebPageHandler&) = delete;

  // Once per completed page; may mark the page launchable and add feeds.
  virtual void pageLoaded(WebPage* page);
  virtual void pageReady(WebPage* page);
  // Before the page goes; drop whatever is held for it.
  virtual void pageUnloaded(WebPage* page);
  // Whether the element under the pointer is media this handler can show.
  virtual bool CanHandle(WebPage* page, const PageElementInfo& element);
  // Asked only after CanHandle accepted the element.
  virtual bool CreateFeedForElement(WebPage* page, const PageElementInfo& element,
                                    ContentFeedPtr& feed, ContentItemPtr& item);
  // The feed that launching the whole page opens.
  virtual bool GetFeedForPage(WebPage* page, ContentFeedPtr& feed);

  // True when one of the keywords equals |label| ignoring ASCII case.
  bool MatchesKeyword(const std::u16string& label) const;
  // Null when the page holds no context of this handler.
  Context* GetContext(WebPage* page) const;
  // The page owns |context| from now on.
  void SetContext(WebPage* page, std::unique_ptr<Context> context) const;
  // The page-loaded behaviour of the keyword site handlers: a page whose
  // second-level label is one of the keywords becomes launchable.
  void KeywordPageLoaded(WebPage* page);

 protected:
  // Makes the page launchable and tells its delegate; a page that already
  // is launchable is left alone.
  static void MarkLaunchable(WebPage* page);

  // The site labels this handler recognises ("bebo").
  std::vector<std::u16string> keywords;
};

using PageHandlerList = std::vector<std::unique_ptr<WebPageHandler>>;

// The registry, built on first use; the handlers live until the process
// ends.
const PageHandlerList& GetPageHandlers();

// The registry-order questions of the handlers, answered by the first
// handler that says yes. |handlers| is the registry unless given.
WebPageHandler* FindHandlerForElement(WebPage* page, const PageElementInfo& element,
                                      const PageHandlerList& handlers = GetPageHandlers());
// The first handler that accepts the element and gives its feed decides.
bool CreateFeedForElement(WebPage* page, const PageElementInfo& element, ContentFeedPtr& feed,
                          ContentItemPtr& item,
                          const PageHandlerList& handlers = GetPageHandlers());
bool GetFeedForPage(WebPage* page, ContentFeedPtr& feed,
                    const PageHandlerList& handlers = GetPageHandlers());
// Every handler in registry order.
void NotifyPageLoaded(WebPage* page, const PageHandlerList& handlers = GetPageHandlers());
void NotifyPageReady(WebPage* page, const PageHandlerList& handlers = GetPageHandlers());
void NotifyPageUnloaded(WebPage* page, const PageHandlerList& handlers = GetPageHandlers());

DomNodePtr DomDocumentGetElementById(const DomDocumentPtr& document, const std::u16string& id);
DomNodeList DomDocumentGetElementsByTagName(const DomDocumentPtr& document,
                                            const std::u16string& tag_name);

}  // namespace lumetra
