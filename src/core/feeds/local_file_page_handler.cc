/*
 * Hands out a feed the page already holds under its own URL; |feed| is left untouched on failure.
 */
#include "src/core/feeds/local_file_page_handler.h"

#include "src/core/feeds/web_page.h"

namespace lumetra {

bool LocalFilePageHandler::GetFeedForPage(WebPage* page, ContentFeedPtr& feed) {
  if (!page)
    return false;
  ContentFeedPtr found = page->FindFeed(page->url);
  if (!found)
    return false;
  feed = found;
  return true;
}

}  // namespace lumetra
