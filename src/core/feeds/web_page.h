#pragma once

// The system's view of one browser page: its address, its document, the
// feeds that page handlers found in it, whether it can be launched as a
// whole, and the per-page state of each page handler. This first form holds
// what the page handlers read and write; the page registry, the page events
// and the script services come with the web page object.
//
// Threading: the application thread only.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "src/core/app/dom_document.h"
#include "src/core/app/signals.h"
#include "src/core/feeds/content_feed.h"
#include "src/core/feeds/web_page_handler.h"

namespace lumetra {

class WebPage : public has_slots {
 public:
  class Delegate {
   public:
    virtual ~Delegate() = default;
    // The page's launchable state may have changed.
    virtual void LaunchableChanged(WebPage* page) = 0;
  };

  // Tells the delegate once, as a new page may already be launchable.
  WebPage(const std::u16string& url, Delegate* delegate, DomDocumentPtr document);
  ~WebPage() override;
  WebPage(const WebPage&) = delete;
  WebPage& operator=(const WebPage&) = delete;

  // The first feed whose URL equals |url| ignoring ASCII case, or empty.
  ContentFeedPtr FindFeed(const std::u16string& url) const;
  // Appends the feed unless this very feed is already there.
  void AddFeed(const ContentFeedPtr& feed);

  std::u16string url;
  DomDocumentPtr document;
  Delegate* delegate;  // not owned; may be null
  bool launchable = false;
  int32_t hostValue = 0;
  std::vector<ContentFeedPtr> feeds;
  // Read and written through WebPageHandler::GetContext and SetContext.
  std::map<const WebPageHandler*, std::unique_ptr<WebPageHandler::Context>> handlerContexts;
};

}  // namespace lumetra
