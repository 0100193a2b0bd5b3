#pragma once

// What the wall would show for the active page, as text: the entry behind
// "orvella-browser --list-items". It waits for the active page's first feed
// to answer and hands one tab-separated line per item (index, title, media
// URL, thumbnail URL, link) to |emit|.
//
// Threading: any thread but the application thread, which does the work.

#include <cstddef>

#include "src/ie/dll_module.h"

enum OrvellaListResult : int {
  kOrvellaListOk = 0,
  kOrvellaListNoPage = 1,   // no page is active
  kOrvellaListNoFeed = 2,   // the page offers no feed, or its feed gave no items
  kOrvellaListTimedOut = 3,
};

extern "C" {
__attribute__((visibility("default"))) int OrvellaListActivePageItems(
    void (*emit)(const char* line, void* context), void* context);
}
