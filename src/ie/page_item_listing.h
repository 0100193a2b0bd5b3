#pragma once

// What the wall would show for the active page or for a search, as text:
// the entries behind "orvella-browser --list-items". It waits for the active page's first feed
// to answer and hands one tab-separated line per item (index, title, media
// URL, thumbnail URL, link) to |emit|. When the feed fails, |emit| gets one
// line instead: the feed's URL.
//
// Threading: any thread but the application thread, which does the work.

#include <cstddef>
#include <functional>

#include "src/core/feeds/content_feed.h"
#include "src/ie/dll_module.h"

enum OrvellaListResult : int {
  kOrvellaListOk = 0,
  kOrvellaListNoPage = 1,      // no page is active
  kOrvellaListNoFeed = 2,      // the page offers no feed and is none itself
  kOrvellaListTimedOut = 3,
  kOrvellaListFeedFailed = 4,  // the feed could not be loaded
  kOrvellaListNotAFeed = 5,    // what the page names as its feed is no RSS or Atom feed
  kOrvellaListNoItems = 6,     // the feed has no item that shows media
  // A search only: no provider of that name (the lines are the offered
  // providers' names), or none is the default.
  kOrvellaListNoProvider = 7,
  // A search only: the provider's results are a side-menu category; the
  // line is the category's key, then a tab and the expanded address.
  kOrvellaListLayoutSearch = 8,
  // The provider made no feed (a search), or a script feed gave up; the
  // line says why.
  kOrvellaListRefused = 9,
};

extern "C" {
__attribute__((visibility("default"))) int OrvellaListActivePageItems(
    void (*emit)(const char* line, void* context), void* context);
// What the wall would show for the search of |query| (UTF-8) through the
// provider named |provider| (the offered providers first, then every known
// one; ignoring case), or through the default provider when |provider| is
// null or empty. Brings the plug-in's services up first. The answer and the
// lines are those of OrvellaListActivePageItems, and the search kinds above.
__attribute__((visibility("default"))) int OrvellaListSearchItems(
    const char* provider, const char* query, void (*emit)(const char* line, void* context),
    void* context);
}

namespace lumetra {

// The discovery behind OrvellaListActivePageItems, for the plug-in's own
// callers: the same answer and lines, and |found| (when given) runs on the
// application thread with the feed once it has answered with items.
int FindActivePageFeed(std::function<void(const ContentFeedPtr&)> found,
                       void (*emit)(const char* line, void* context), void* context);

}  // namespace lumetra
