#pragma once

// One element of a web page as the page handlers see it: the element, its
// tag name, its image source and the link of the nearest anchor around it,
// both resolved against the page and percent-decoded. Works on every kind of
// HTML document (tag names are compared ignoring case).

#include <string>

#include "src/core/app/dom_node.h"
#include "src/core/app/url.h"

namespace lumetra {

struct PageElementInfo {
  PageElementInfo(const DomNodePtr& element, const std::u16string& page_url);

  // The page's URL as text.
  std::u16string GetPageUrlText() const { return page_url.ToString(); }

  DomNodePtr node;
  std::u16string tag_name;
  // Empty when the element has no "src".
  std::u16string source;
  // The element itself or its nearest ancestor named "a"; may be empty.
  DomNodePtr anchor;
  // Empty without an anchor or without its "href".
  std::u16string link;
  Url page_url;
};

}  // namespace lumetra
