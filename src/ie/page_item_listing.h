#pragma once

// What the wall would show for the active page, as text: the entry behind
// "orvella-browser --list-items". It waits for the active page's first feed
// to answer and hands one tab-separated line per item (index, title, media
// URL, thumbnail URL, link) to |emit|. When the feed fails, |emit| gets one
// line instead: the feed's URL.
//
// Threading: any thread but the application thread, which does the work.

#include <cstddef>

#include "src/ie/dll_module.h"

enum OrvellaListResult : int {
  kOrvellaListOk = 0,
  kOrvellaListNoPage = 1,      // no page is active
  kOrvellaListNoFeed = 2,      // the page offers no feed and is none itself
  kOrvellaListTimedOut = 3,
  kOrvellaListFeedFailed = 4,  // the feed could not be loaded
  kOrvellaListNotAFeed = 5,    // what the page names as its feed is no RSS or Atom feed
  kOrvellaListNoItems = 6,     // the feed has no item that shows media
};

extern "C" {
__attribute__((visibility("default"))) int OrvellaListActivePageItems(
    void (*emit)(const char* line, void* context), void* context);
}
