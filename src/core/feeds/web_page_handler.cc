/*
 * Holds the registry of built-in page handlers and puts questions and page events to them in
 * registry order. Questions stop at the first handler that says yes, while events go to each
 * handler in the list. The base class supplies refusing or empty defaults, so a handler overrides
 * just what it supports. State that a handler needs for one page is stored in that page under the
 * handler's address. Handlers for keyword sites share the code that compares a page's domain label
 * with their keywords and marks the page launchable.
 */
#include "src/core/feeds/web_page_handler.h"

#include "src/core/app/application_thread.h"
#include "src/core/app/page_element_info.h"
#include "src/core/app/string_utils.h"
#include "src/core/app/url.h"
#include "src/core/feeds/aol_images_page_handler.h"
#include "src/core/feeds/ask_images_page_handler.h"
#include "src/core/feeds/bebo_page_handler.h"
#include "src/core/feeds/friendster_page_handler.h"
#include "src/core/feeds/hi5_page_handler.h"
#include "src/core/feeds/kodak_page_handler.h"
#include "src/core/feeds/local_file_page_handler.h"
#include "src/core/feeds/orvella_quick_page_handler.h"
#include "src/core/feeds/rss_page_handler.h"
#include "src/core/feeds/web_page.h"

namespace lumetra {

void WebPageHandler::pageLoaded(WebPage*) {}

void WebPageHandler::pageReady(WebPage*) {}

void WebPageHandler::pageUnloaded(WebPage*) {}

bool WebPageHandler::CanHandle(WebPage*, const PageElementInfo&) {
  return false;
}

bool WebPageHandler::CreateFeedForElement(WebPage*, const PageElementInfo&, ContentFeedPtr&,
                                          ContentItemPtr&) {
  return false;
}

bool WebPageHandler::GetFeedForPage(WebPage*, ContentFeedPtr&) {
  return false;
}

// Whole labels are compared, so "Bebo" matches the keyword "bebo" but "bebos" does not. A handler
// without keywords matches nothing.
bool WebPageHandler::MatchesKeyword(const std::u16string& label) const {
  for (const std::u16string& keyword : keywords) {
    if (CompareNoCase(keyword.c_str(), label.c_str()) == 0)
      return true;
  }
  return false;
}

WebPageHandler::Context* WebPageHandler::GetContext(WebPage* page) const {
  DCHECK_ON_APPLICATION_THREAD();
  if (!page)
    return nullptr;
  // Uses find because operator[] would add an empty entry for each handler that merely asks.
  auto it = page->handlerContexts.find(this);
  return it == page->handlerContexts.end() ? nullptr : it->second.get();
}

void WebPageHandler::SetContext(WebPage* page, std::unique_ptr<Context> context) const {
  DCHECK_ON_APPLICATION_THREAD();
  // Replacing a context deletes the former one, so pointers from an earlier GetContext must not be
  // used afterwards. Storing an empty context makes GetContext return null again. Without a page,
  // the context is deleted on return.
  if (page)
    page->handlerContexts[this] = std::move(context);
}

void WebPageHandler::KeywordPageLoaded(WebPage* page) {
  DCHECK_ON_APPLICATION_THREAD();
  if (!page)
    return;
  if (MatchesKeyword(Url(page->url).GetSecondLevelDomain()))
    MarkLaunchable(page);
}

void WebPageHandler::MarkLaunchable(WebPage* page) {
  if (!page || page->launchable)
    return;
  // Set before the call, so the delegate already sees a launchable page and a nested call ends at
  // the test above.
  page->launchable = true;
  if (page->delegate)
    page->delegate->LaunchableChanged(page);
}

const PageHandlerList& GetPageHandlers() {
  DCHECK_ON_APPLICATION_THREAD();
  // Pages key their contexts by handler address, so handlers must stay where they are. Each is
  // allocated separately, and the list is never destroyed.
  static PageHandlerList* handlers = new PageHandlerList;
  if (handlers->empty()) {
    // The order is part of the behaviour: when two handlers accept the same element, the earlier
    // one is asked first.
    handlers->push_back(std::make_unique<AolImagesPageHandler>());
    handlers->push_back(std::make_unique<AskImagesPageHandler>());
    handlers->push_back(std::make_unique<BeboPageHandler>());
    handlers->push_back(std::make_unique<FriendsterPageHandler>());
    handlers->push_back(std::make_unique<Hi5PageHandler>());
    handlers->push_back(std::make_unique<KodakPageHandler>());
    handlers->push_back(std::make_unique<RssPageHandler>());
    handlers->push_back(std::make_unique<OrvellaQuickPageHandler>());
    handlers->push_back(std::make_unique<LocalFilePageHandler>());
  }
  return *handlers;
}

WebPageHandler* FindHandlerForElement(WebPage* page, const PageElementInfo& element,
                                      const PageHandlerList& handlers) {
  for (const auto& handler : handlers) {
    if (handler->CanHandle(page, element))
      return handler.get();
  }
  return nullptr;
}

bool CreateFeedForElement(WebPage* page, const PageElementInfo& element, ContentFeedPtr& feed,
                          ContentItemPtr& item, const PageHandlerList& handlers) {
  for (const auto& handler : handlers) {
    // Acceptance alone does not end the search. If the first handler accepts but makes no feed,
    // and the third accepts and makes one, the third decides; FindHandlerForElement would still
    // name the first.
    if (handler->CanHandle(page, element) &&
        handler->CreateFeedForElement(page, element, feed, item))
      return true;
  }
  return false;
}

bool GetFeedForPage(WebPage* page, ContentFeedPtr& feed, const PageHandlerList& handlers) {
  for (const auto& handler : handlers) {
    if (handler->GetFeedForPage(page, feed))
      return true;
  }
  return false;
}

void NotifyPageLoaded(WebPage* page, const PageHandlerList& handlers) {
  for (const auto& handler : handlers)
    handler->pageLoaded(page);
}

void NotifyPageReady(WebPage* page, const PageHandlerList& handlers) {
  for (const auto& handler : handlers)
    handler->pageReady(page);
}

void NotifyPageUnloaded(WebPage* page, const PageHandlerList& handlers) {
  for (const auto& handler : handlers)
    handler->pageUnloaded(page);
}

DomNodePtr DomDocumentGetElementById(const DomDocumentPtr& document, const std::u16string& id) {
  // A missing document gives a null node here and an empty list below, so callers need no check of
  // their own.
  return document ? document->GetElementById(id) : nullptr;
}

DomNodeList DomDocumentGetElementsByTagName(const DomDocumentPtr& document,
                                            const std::u16string& tag_name) {
  DomNodeList list;
  if (document)
    document->GetElementsByTagName(tag_name, list);
  return list;
}

}  // namespace lumetra
